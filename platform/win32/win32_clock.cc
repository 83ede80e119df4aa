// The real clock on Windows: QueryPerformanceCounter, and waits on a
// waitable timer armed for the time left to an absolute deadline. A stop
// wakes the wait through an event the StopSource sets (see StopWaker): the
// condition variable's own timeouts are only as fine as the system tick.
#include "platform/win32/win32_clock.h"

#include <windows.h>
// timeBeginPeriod; needs windows.h first.
#include <mmsystem.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

// Windows 10 1803 and later; not in every mingw-w64 header set.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace quillimo {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("clock: ") + what + " (error " +
                           std::to_string(GetLastError()) + ")");
}

TimePoint QpcNow() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  // In two parts, so that a counter of months at 10 MHz does not overflow.
  const int64_t seconds = counter.QuadPart / frequency;
  const int64_t rest = counter.QuadPart % frequency;
  return TimePoint(Duration(seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency));
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }
  ~Handle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

class EventWaker : public StopWaker {
 public:
  explicit EventWaker(HANDLE event) : event_(event) {}
  void Wake() override { SetEvent(event_); }

 private:
  HANDLE event_;
};

// What one wait needs: the timer (null for the Sleep primitive) and the
// event a stop sets.
struct WaitObjects {
  Handle timer;
  Handle wake;
};

class Win32Clock : public Clock {
 public:
  Win32Clock(WaitPrimitive primitive, WaitObjects objects)
      : primitive_(primitive), objects_(std::move(objects)) {
    if (primitive_ == WaitPrimitive::kPeriodTimer) timeBeginPeriod(1);
  }
  ~Win32Clock() override {
    if (primitive_ == WaitPrimitive::kPeriodTimer) timeEndPeriod(1);
  }

  // False when the primitive is refused here.
  static bool MakeObjects(WaitPrimitive primitive, WaitObjects* objects) {
    if (primitive != WaitPrimitive::kSleep) {
      const DWORD flags = primitive == WaitPrimitive::kHighResolutionTimer
                              ? CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
                              : 0;
      objects->timer = Handle(CreateWaitableTimerExW(nullptr, nullptr, flags, TIMER_ALL_ACCESS));
      if (!objects->timer) return false;
    }
    objects->wake = Handle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return static_cast<bool>(objects->wake);
  }

  TimePoint Now() override { return QpcNow(); }

  bool WaitUntil(TimePoint deadline, const StopSource* stop) override {
    // The clock's own objects serve one wait at a time; a second thread
    // waiting at the same time makes its own.
    std::unique_lock busy(objects_mutex_, std::try_to_lock);
    if (busy.owns_lock()) return Wait(objects_, deadline, stop);
    WaitObjects own;
    if (!MakeObjects(primitive_, &own)) Fail("cannot create a timer");
    return Wait(own, deadline, stop);
  }

 private:
  bool Wait(WaitObjects& objects, TimePoint deadline, const StopSource* stop) {
    if (stop == nullptr) {
      WaitFor(objects, deadline, nullptr);
      return true;
    }
    std::unique_lock lock(stop->mutex());
    if (stop->StopRequestedLocked()) return false;
    ResetEvent(objects.wake.get());
    EventWaker waker(objects.wake.get());
    stop->AddWaker(&waker);
    lock.unlock();
    // NotifyStop() also wakes us for changes that are no stop (any new
    // status text): those only send us back to waiting.
    while (!WaitFor(objects, deadline, objects.wake.get()) && !stop->StopRequested()) {
    }
    lock.lock();
    stop->RemoveWaker(&waker);
    return !stop->StopRequestedLocked();
  }

  // Returns true once `deadline` has passed, false when `wake` was set first.
  bool WaitFor(WaitObjects& objects, TimePoint deadline, HANDLE wake) {
    for (;;) {
      const Duration left = deadline - QpcNow();
      if (left.count() <= 0) return true;
      DWORD result;
      if (objects.timer) {
        // Relative (negative) due times run on the monotonic interrupt
        // time; absolute ones would be wall-clock time. Rounded up, in
        // 100 ns units, so that the timer never fires early on purpose.
        LARGE_INTEGER due;
        due.QuadPart = -((left.count() + 99) / 100);
        if (!SetWaitableTimer(objects.timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
          Fail("cannot arm the timer");
        }
        const HANDLE handles[2] = {objects.timer.get(), wake};
        result = WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE, INFINITE);
        if (result == WAIT_OBJECT_0 + 1) CancelWaitableTimer(objects.timer.get());
      } else {
        const int64_t ms = (left.count() + 999'999) / 1'000'000;
        const DWORD timeout = ms > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(ms);
        if (wake == nullptr) {
          Sleep(timeout);
          continue;
        }
        result = WaitForSingleObject(wake, timeout);
        if (result == WAIT_TIMEOUT) continue;
        if (result == WAIT_OBJECT_0) result = WAIT_OBJECT_0 + 1;
      }
      if (result == WAIT_OBJECT_0 + 1) return false;
      if (result != WAIT_OBJECT_0) Fail("the wait failed");
      // The timer fired; the loop checks that the deadline has really
      // passed, as timer and performance counter may disagree slightly.
    }
  }

  const WaitPrimitive primitive_;
  std::mutex objects_mutex_;
  WaitObjects objects_;
};

}  // namespace

std::unique_ptr<Clock> NewWin32Clock(WaitPrimitive primitive) {
  WaitObjects objects;
  if (!Win32Clock::MakeObjects(primitive, &objects)) return nullptr;
  return std::make_unique<Win32Clock>(primitive, std::move(objects));
}

WaitPrimitive BestWaitPrimitive() {
  static const WaitPrimitive best = [] {
    const HANDLE probe = CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (probe == nullptr) return WaitPrimitive::kPeriodTimer;
    CloseHandle(probe);
    return WaitPrimitive::kHighResolutionTimer;
  }();
  return best;
}

const char* WaitPrimitiveName(WaitPrimitive primitive) {
  switch (primitive) {
    case WaitPrimitive::kHighResolutionTimer:
      return "high-resolution timer";
    case WaitPrimitive::kPeriodTimer:
      return "timeBeginPeriod(1) timer";
    case WaitPrimitive::kSleep:
      return "Sleep";
  }
  return "?";
}

std::unique_ptr<Clock> Clock::Create() {
  auto clock = NewWin32Clock(BestWaitPrimitive());
  if (!clock) Fail("cannot create a timer");
  return clock;
}

}  // namespace quillimo
