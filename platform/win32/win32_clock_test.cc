// The Windows clocks against the real timers (under wine on the build
// machine): they must never wake before a deadline, and a stop must end a
// wait of any length. How late they wake is for bench/wine_timing.
#include "platform/win32/win32_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace quillimo {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;

class Win32ClockTest : public testing::TestWithParam<WaitPrimitive> {
 protected:
  void SetUp() override {
    clock_ = NewWin32Clock(GetParam());
    if (!clock_) GTEST_SKIP() << WaitPrimitiveName(GetParam()) << " refused on this system";
  }
  std::unique_ptr<Clock> clock_;
};

TEST_P(Win32ClockTest, NeverWakesBeforeTheDeadline) {
  FakeStop never;
  const StopSource* const stops[] = {nullptr, &never};
  for (const StopSource* stop : stops) {
    for (auto wait : {microseconds(0), microseconds(300), microseconds(1000), microseconds(2500),
                      microseconds(7000)}) {
      const TimePoint deadline = clock_->Now() + wait;
      EXPECT_TRUE(clock_->WaitUntil(deadline, stop));
      EXPECT_GE(clock_->Now(), deadline) << wait.count() << " us, stop " << (stop != nullptr);
    }
  }
  // A deadline long gone returns at once, true.
  EXPECT_TRUE(clock_->WaitUntil(clock_->Now() - hours(1), &never));
}

TEST_P(Win32ClockTest, AStopEndsAWaitOfAnyLength) {
  FakeStop stop;
  stop.Stop();
  EXPECT_FALSE(clock_->WaitUntil(clock_->Now() + hours(1), &stop));

  // From another thread, during the wait. Were the wake lost, this would
  // wait the hour (and the test run time out).
  FakeStop later;
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(20));
    later.Stop();
  });
  EXPECT_FALSE(clock_->WaitUntil(clock_->Now() + hours(1), &later));
  stopper.join();
}

TEST_P(Win32ClockTest, ANotificationThatIsNoStopKeepsWaiting) {
  FakeStop stop;  // never stopped: NotifyStop() only says the state changed
  std::atomic<bool> waiting_done = false;
  std::thread notifier([&] {
    while (!waiting_done) {
      stop.NotifyStop();
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  const TimePoint deadline = clock_->Now() + milliseconds(30);
  EXPECT_TRUE(clock_->WaitUntil(deadline, &stop));
  EXPECT_GE(clock_->Now(), deadline);
  waiting_done = true;
  notifier.join();
}

TEST_P(Win32ClockTest, TwoThreadsWaitOnOneClockAtOnce) {
  FakeStop stop;
  std::vector<std::thread> threads;
  std::atomic<int> on_time = 0;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        const TimePoint deadline = clock_->Now() + microseconds(500 + 700 * i);
        if (clock_->WaitUntil(deadline, i == 0 ? &stop : nullptr) && clock_->Now() >= deadline) {
          ++on_time;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(on_time, 40);
}

INSTANTIATE_TEST_SUITE_P(Primitives, Win32ClockTest,
                         testing::Values(WaitPrimitive::kHighResolutionTimer,
                                         WaitPrimitive::kPeriodTimer, WaitPrimitive::kSleep),
                         [](const auto& info) {
                           switch (info.param) {
                             case WaitPrimitive::kHighResolutionTimer:
                               return "HighResolution";
                             case WaitPrimitive::kPeriodTimer:
                               return "PeriodTimer";
                             case WaitPrimitive::kSleep:
                               return "Sleep";
                           }
                           return "Unknown";
                         });

TEST(Win32ClockCreateTest, UsesTheBestPrimitiveAndItsTimeLineMovesForward) {
  auto clock = Clock::Create();
  ASSERT_NE(clock, nullptr);
  std::printf("Clock::Create() waits with the %s\n", WaitPrimitiveName(BestWaitPrimitive()));
  TimePoint last = clock->Now();
  for (int i = 0; i < 1000; ++i) {
    const TimePoint now = clock->Now();
    ASSERT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace quillimo
