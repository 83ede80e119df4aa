// The Windows clocks, each waiting primitive by name, for the benchmark and
// the tests that compare them; Clock::Create() picks the best one available.
#ifndef QUILLIMO_PLATFORM_WIN32_WIN32_CLOCK_H_
#define QUILLIMO_PLATFORM_WIN32_WIN32_CLOCK_H_

#include <memory>

#include "platform/clock.h"

namespace quillimo {

enum class WaitPrimitive {
  // A waitable timer made with CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  // (Windows 10 1803 and later): precise without touching the system tick.
  kHighResolutionTimer,
  // A plain waitable timer with the system tick raised to 1 ms by
  // timeBeginPeriod(1) for the clock's lifetime, where the flag is refused.
  kPeriodTimer,
  // Sleep() for the whole milliseconds left, as a naive player does; for
  // comparison only.
  kSleep,
};

// A clock on QueryPerformanceCounter that waits with `primitive`. Returns
// null when this system refuses the primitive.
std::unique_ptr<Clock> NewWin32Clock(WaitPrimitive primitive);

// The primitive Clock::Create() uses here: the high-resolution timer, or
// the period timer where the former is refused.
WaitPrimitive BestWaitPrimitive();

// "high-resolution timer", "timeBeginPeriod(1) timer", "Sleep".
const char* WaitPrimitiveName(WaitPrimitive primitive);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WIN32_WIN32_CLOCK_H_
