// The status text: what the label `tnumrd` shows, and at the same time the
// run state that the recorder, the playback worker and the hotkeys test and
// change. Thread-safe; no wx inside, so playback and recording can share it.
#ifndef QUILLIMO_STATE_STATUS_TEXT_H_
#define QUILLIMO_STATE_STATUS_TEXT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace quillimo {

inline constexpr const char kStatusReady[] = "ready..";
inline constexpr const char kStatusFinished[] = "finished";
inline constexpr const char kStatusBreaked[] = "breaked";
inline constexpr const char kStatusFailed[] = "failed";
inline constexpr const char kStatusNoScript[] = "script not found, please record first!";
inline constexpr const char kActionsRecorded[] = " actions recorded";
inline constexpr const char kRuning[] = " runing..";

// The tests on a text alone (the busy test of StatusText also counts a
// live worker).
bool is_busy_text(const std::string& text);
bool is_stop_text(const std::string& text);

// A wait on it (Clock::WaitUntil) ends as soon as the stop test holds or the
// window is closing.
class StatusText : public StopSource {
 public:
  StatusText() = default;

  std::string Get() const;
  // Sets the text and wakes a worker waiting on it; then calls the change
  // listener (outside the lock).
  void Set(const std::string& text);
  // How many times "breaked" has been written. A run takes it when it is
  // asked for, so that a stop given before it starts replaying (while a
  // large script is still being read) still ends it.
  uint64_t break_count() const;
  // Sets `text` as Set does, unless "breaked" has been written since
  // `break_mark` was taken or the window is closing; says whether it did.
  bool SetUnlessStoppedSince(uint64_t break_mark, const std::string& text);
  bool IsBusy() const;
  bool IsStop() const;

  // A playback worker exists from its creation until it has ended.
  void set_worker_alive(bool alive);
  // The window is going away: every wait ends, every stop test holds.
  void set_closing();

  // Called after every Set, on the thread that set the text.
  void set_listener(std::function<void(const std::string&)> listener);

  bool StopRequestedLocked() const override;

 private:
  std::string text_ = kStatusReady;
  uint64_t breaks_ = 0;
  bool worker_alive_ = false;
  bool closing_ = false;
  std::function<void(const std::string&)> listener_;
};

// A thread-safe copy of the repeat count `stimes` (0 means without end).
class RepeatCount {
 public:
  int Get() const { return value_.load(); }
  void Set(int value) { value_.store(value); }

 private:
  std::atomic<int> value_{1};
};

}  // namespace quillimo

#endif  // QUILLIMO_STATE_STATUS_TEXT_H_
