// Time for replay: a monotonic clock and the one waiting primitive, which
// waits for an absolute deadline and can be cut short by a stop.
#ifndef QUILLIMO_PLATFORM_CLOCK_H_
#define QUILLIMO_PLATFORM_CLOCK_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quillimo {

using Duration = std::chrono::nanoseconds;
// Nanoseconds on the clock's own monotonic time line.
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// The monotonic clock in whole milliseconds, wrapping round after 2^32: on
// Linux the time line the kernel and compositors stamp input events on
// (libstdc++'s steady_clock is CLOCK_MONOTONIC).
inline uint32_t MonotonicMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// A way to wake a wait that does not sleep on the condition variable: a
// clock that waits on an OS timer object (Windows, where condition variable
// timeouts are as coarse as the system tick) registers one while it waits.
class StopWaker {
 public:
  virtual void Wake() = 0;

 protected:
  ~StopWaker() = default;
};

// Something that can end a wait early: the run's status text, or a signal in
// the windowless replay. Whoever changes the state that StopRequested()
// reads does so under mutex() and then calls NotifyStop().
class StopSource {
 public:
  virtual ~StopSource() = default;
  std::mutex& mutex() const { return mutex_; }
  std::condition_variable& condition() const { return condition_; }
  void NotifyStop() const {
    condition_.notify_all();
    std::lock_guard lock(wakers_mutex_);
    for (StopWaker* waker : wakers_) waker->Wake();
  }
  // A waiter checks StopRequestedLocked() and adds its waker under one hold
  // of mutex(), so that a stop requested after the check is sure to wake it;
  // it removes the waker before the waker goes away.
  // REQUIRES (AddWaker): mutex() held.
  void AddWaker(StopWaker* waker) const {
    std::lock_guard lock(wakers_mutex_);
    wakers_.push_back(waker);
  }
  void RemoveWaker(StopWaker* waker) const {
    std::lock_guard lock(wakers_mutex_);
    std::erase(wakers_, waker);
  }
  // REQUIRES: mutex() held.
  virtual bool StopRequestedLocked() const = 0;
  bool StopRequested() const {
    std::lock_guard lock(mutex_);
    return StopRequestedLocked();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable condition_;
  // Its own lock: NotifyStop() may be called with mutex() held or not.
  mutable std::mutex wakers_mutex_;
  mutable std::vector<StopWaker*> wakers_;
};

// Now() and WaitUntil() may be called from any thread, one wait per thread.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Blocks until `deadline` has passed or, if `stop` is given, until it
  // requests a stop, whichever comes first. Returns false when stopped.
  virtual bool WaitUntil(TimePoint deadline, const StopSource* stop) = 0;

  // The precise real clock of this platform. Throws std::runtime_error when
  // the platform refuses the timer it waits on (Windows).
  static std::unique_ptr<Clock> Create();
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_CLOCK_H_
