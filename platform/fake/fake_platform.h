// The fake backend: records every injected call, owns a virtual clock and
// lets a test feed hook events by hand, so tests assert on exactly what
// would have reached the desktop and never sleep.
#ifndef QUILLIMO_PLATFORM_FAKE_FAKE_PLATFORM_H_
#define QUILLIMO_PLATFORM_FAKE_FAKE_PLATFORM_H_

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/input.h"

namespace quillimo {

// A stop a test requests by hand (as the stop hotkey or a signal would).
class FakeStop : public StopSource {
 public:
  bool StopRequestedLocked() const override { return stopped_; }
  void Stop() {
    {
      std::lock_guard lock(mutex());
      stopped_ = true;
    }
    NotifyStop();
  }

 private:
  bool stopped_ = false;
};

// Virtual time starts at 1000 s and moves only when something waits or a test
// advances it. Actions scheduled with At() run when time reaches them, which
// is how a test makes something happen "during a pause".
class FakeClock : public Clock {
 public:
  TimePoint Now() override;
  bool WaitUntil(TimePoint deadline, const StopSource* stop) override;

  void Advance(Duration d);
  // Runs `action` when virtual time reaches `when` (during a wait).
  void At(TimePoint when, std::function<void()> action);
  // Milliseconds since the clock's start, for readable test expectations.
  double ElapsedMs();
  TimePoint start() const { return kStart; }

  static constexpr TimePoint kStart = TimePoint(std::chrono::seconds(1000));

 private:
  std::recursive_mutex mutex_;
  TimePoint now_ = kStart;
  std::multimap<TimePoint, std::function<void()>> actions_;
};

// Logs calls as "SetCursorPos 300 300", "mouse_event 0x0002" (with its data
// when that is not 0: "mouse_event 0x0800 -120"),
// "keybd_event 16 down" / "keybd_event 16 up". With a clock, each line can
// also be read with the virtual time it happened at ("1250ms ...").
class FakeInput : public InputServices {
 public:
  explicit FakeInput(FakeClock* clock = nullptr) : clock_(clock) {}

  void SetCursorPos(int x, int y) override;
  Point GetCursorPos() override;
  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override;
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override;
  // What TakeRefusal() answers, once.
  void set_refusal(std::string reason) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(reason);
  }
  std::string TakeRefusal() override {
    std::lock_guard lock(mutex_);
    return std::exchange(refusal_, std::string());
  }
  // As Windows by default (165 folds onto 18); as X11 after
  // set_distinguishes_right_alt(true).
  bool DistinguishesRightAlt() const override { return distinguishes_right_alt_; }
  void set_distinguishes_right_alt(bool on) { distinguishes_right_alt_ = on; }

  std::vector<std::string> calls() const;
  std::vector<std::string> timed_calls() const;
  void clear();
  // Where GetCursorPos says the cursor is (SetCursorPos moves it too).
  void set_cursor(Point p);
  // Called after every logged call (a test can react to an injection).
  void set_on_call(std::function<void(const std::string&)> f) { on_call_ = std::move(f); }

 private:
  void Log(std::string line);

  FakeClock* clock_;
  mutable std::mutex mutex_;
  Point cursor_;
  bool distinguishes_right_alt_ = false;
  std::vector<std::string> calls_;
  std::vector<std::string> timed_;
  std::function<void(const std::string&)> on_call_;
  std::string refusal_;
};

// Hook events fed by a test. Feed() puts an event "in flight", as an event
// source on another thread would; it reaches the callbacks through the
// dispatcher (or at once when there is none), or at the latest at Sync().
class FakeHookFacility : public HookFacility {
 public:
  explicit FakeHookFacility(Dispatcher dispatch = nullptr) : dispatch_(std::move(dispatch)) {}
  ~FakeHookFacility() override;

  std::unique_ptr<HookSet> NewHookSet() override;
  // Returns the time of the last event fed, or what set_now_ms() said.
  uint32_t Sync() override;

  // Queues the event and asks the dispatcher to deliver it.
  void Feed(HookEvent event);
  // Queues the event without asking the dispatcher: it stays in flight
  // until Sync() (an event the GUI thread has not been told about yet).
  void FeedInFlight(HookEvent event);
  int sync_calls() const { return sync_calls_; }
  void set_now_ms(uint32_t now) { now_ms_ = now; }
  std::string Notice() const override { return notice_; }
  void set_notice(std::string notice) { notice_ = std::move(notice); }
  // Known, as a pointer owner's, once a set has hooked the mouse.
  std::vector<std::string> PointersNotSeen() const override {
    const bool hooked = std::any_of(sets_.sets().begin(), sets_.sets().end(),
                                    [](const HookSet* s) { return s->mouse_hooked(); });
    return hooked ? pointers_not_seen_ : std::vector<std::string>{};
  }
  void set_pointers_not_seen(std::vector<std::string> names) {
    pointers_not_seen_ = std::move(names);
  }
  // Whether a set has the mouse hooked and wants its relative motion.
  bool wants_relative_anywhere() const {
    return std::any_of(sets_.sets().begin(), sets_.sets().end(),
                       [](const HookSet* s) { return s->mouse_hooked() && s->wants_relative(); });
  }

  // Convenience makers.
  static HookEvent Mouse(const std::string& name, uint32_t time_ms);
  static HookEvent Key(const std::string& name, int vk, uint32_t time_ms);

 private:
  class Set;
  void DeliverPending();

  Dispatcher dispatch_;
  std::deque<HookEvent> pending_;
  HookSetList sets_;
  int sync_calls_ = 0;
  uint32_t now_ms_ = 0;
  std::string notice_;
  std::vector<std::string> pointers_not_seen_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_FAKE_FAKE_PLATFORM_H_
