// The real clock on POSIX: CLOCK_MONOTONIC, waits on absolute deadlines.
#include <time.h>

#include "platform/clock.h"

namespace quillimo {
namespace {

class PosixClock : public Clock {
 public:
  TimePoint Now() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }

  bool WaitUntil(TimePoint deadline, const StopSource* stop) override {
    // The thread sleeps to shortly before the deadline and spins the rest:
    // a sleeping thread is woken up to milliseconds late when its core has
    // gone idle (most of all in a virtual machine), while a spinning one
    // is still running when the deadline comes.
    if (!Sleep(deadline - kSpin, stop)) return false;
    while (Now() < deadline) {
    }
    return true;
  }

 private:
  // What the replay benchmark measured best. It costs 0.5 ms of CPU per
  // wait, however long the pause: 5% of a core at an event every 10 ms.
  static constexpr Duration kSpin = std::chrono::microseconds(500);

  bool Sleep(TimePoint deadline, const StopSource* stop) {
    if (stop == nullptr) {
      timespec ts;
      auto since = deadline.time_since_epoch();
      if (since.count() < 0) return true;
      ts.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      ts.tv_nsec = (since - std::chrono::seconds(ts.tv_sec)).count();
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
      }
      return true;
    }
    // steady_clock is CLOCK_MONOTONIC in libstdc++, and wait_until on it maps
    // to an absolute-time futex wait: as precise as clock_nanosleep, and a
    // NotifyStop() wakes it at once.
    std::unique_lock lock(stop->mutex());
    return !stop->condition().wait_until(lock, deadline,
                                         [stop] { return stop->StopRequestedLocked(); });
  }
};

}  // namespace

std::unique_ptr<Clock> Clock::Create() { return std::make_unique<PosixClock>(); }

}  // namespace quillimo
