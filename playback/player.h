// Plays script passes on a drift-free schedule and remembers what it holds
// pressed, so that every run, however it ends, can let go of it.
#ifndef QUILLIMO_PLAYBACK_PLAYER_H_
#define QUILLIMO_PLAYBACK_PLAYER_H_

#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/stop_hooks.h"
#include "playback/replay.h"
#include "script/script.h"
#include "state/run_state.h"

namespace quillimo {

// Passes input on and tracks keys and buttons pressed but not yet released.
// The target's DistinguishesRightAlt answers for it: a right Alt pressed
// through it is let go as the same key.
// Its calls may come from two threads (a run's worker, and the thread that
// lets go before the process is stopped): one at a time reaches the target.
class HeldInputs : public ForwardingInput {
 public:
  explicit HeldInputs(InputServices& target);
  ~HeldInputs() override;

  void SetCursorPos(int x, int y) override;
  Point GetCursorPos() override;
  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override;
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override;

  // Releases everything still held, the last pressed first.
  void ReleaseAll();
  bool empty() const;

 private:
  struct Held {
    bool is_key;
    uint32_t code;      // virtual-key code, or the MOUSEEVENTF_ release flag
    uint32_t data = 0;  // which side button
    // A key pressed by its physical identity is let go as that key (on
    // another layout its code names another key).
    uint8_t scan = 0;
    uint32_t key_flags = 0;  // KEYEVENTF_SCANCODE, KEYEVENTF_EXTENDEDKEY
    bool operator==(const Held& o) const {
      return is_key == o.is_key && code == o.code && data == o.data;
    }
  };
  void Press(Held h);
  void Release(Held h);
  // Whether `h` was let go of for a stop and not pressed since (its release
  // is then not injected again); forgets it.
  bool LetGoAlready(Held h);
  void ReleaseAllLocked();

  mutable std::mutex mutex_;
  std::vector<Held> held_;
  std::vector<Held> let_go_;  // released for a stop, not pressed since
  // Before the process is stopped (Ctrl+Z), from the thread that stops it,
  // everything held is let go, the last pressed first: a key held by a
  // stopped process stays down and repeats. A release that the run then
  // makes of what was let go so is not made a second time. Last, so that it
  // is taken out before the rest goes.
  StopHook stop_hook_;
};

// How passes replay: what beyond the plain entries, and how fast.
struct PlaySettings {
  ReplayOptions options;
  double speed = 1;  // pauses divided by it; > 0
  // Each key is held at least this long before its release, at any speed
  // (games that poll miss a shorter tap); the pauses after it shrink to
  // keep the schedule. 0: released when the script says.
  double hold_floor_ms = 0;
};

// How long the physical option holds each key at least.
inline constexpr double kHoldFloorMs = 30;

// `settings` with the physical option on or off: keys by their scan codes,
// relative motion, and the hold floor.
inline PlaySettings PhysicalPlaySettings(bool physical, PlaySettings settings) {
  settings.options.physical = physical;
  settings.hold_floor_ms = physical ? kHoldFloorMs : 0;
  return settings;
}

// How long one pass of `script` pauses in all at `speed`.
Duration PassLength(const Script& script, double speed);

// Plays entries against absolute deadlines: the pause before an entry ends at
// the previous entry's scheduled time plus this entry's delay, so the time
// spent injecting never piles up over a long script.
class Player {
 public:
  // A run that falls further behind than this (the machine stalled) starts
  // its schedule afresh instead of firing the backlog in a burst.
  static constexpr Duration kMaxLag = std::chrono::milliseconds(20);
  // Pauses beyond this (about 24.8 days) are cut to it.
  static constexpr double kMaxDelayMs = 2147483647.0;

  // Playback speeds a user can choose; pauses are divided by the factor.
  static constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4};

  // `stop` may be null (nothing stops the passes but a failure).
  Player(InputServices& input, Clock& clock, const StopSource* stop, PlaySettings settings = {});

  // One pass over the script: for each entry, its pause, then the stop test,
  // then the entry. Returns false when a stop cut the pass short. Throws
  // ScriptError from a faulty entry; entries before it stay replayed.
  bool PlayPass(const Script& script);
  // Lets go of every key and button the passes pressed and did not release.
  void ReleaseHeld() { held_.ReleaseAll(); }
  // Where each entry played is counted (a run's progress); may be null.
  void set_progress(RunState* progress) { progress_ = progress; }

 private:
  bool Pause(double delay_ms);
  // Waits until the key of `entry`, a release, has been held the floor.
  bool HoldFloor(const ReplayEntry& entry);

  HeldInputs held_;
  Clock& clock_;
  const StopSource* stop_;
  RunState* progress_ = nullptr;
  PlaySettings settings_;
  bool anchored_ = false;
  TimePoint scheduled_;  // when the previous entry was due
  // With a floor: when each key was last pressed, and when the last release
  // the floor held back went (the schedule is late by design until then).
  std::optional<TimePoint> pressed_at_[256];
  TimePoint held_back_until_{};
};

}  // namespace quillimo

#endif  // QUILLIMO_PLAYBACK_PLAYER_H_
