#include "state/status_text.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillimo {
namespace {

TEST(StatusTextTest, BusyAndStopTests) {
  struct Case {
    const char* text;
    bool busy, stop;
  } cases[] = {
      {"ready..", false, false},
      {"0 actions recorded", true, false},
      {"12 actions recorded", true, false},
      {"0314_0905.txt runing..", true, false},
      {"script not found, please record first!", false, false},  // "record", not "recorded"
      {"breaked", false, true},
      {"finished", false, true},
      {"failed", false, false},
      {"runing_notes.txt", true, false},  // anywhere, also inside a file name
      {"Finished", false, false},
      {"finished ", false, false},  // whole-text test
      {"Runing", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_busy_text(c.text), c.busy) << c.text;
    EXPECT_EQ(is_stop_text(c.text), c.stop) << c.text;
    StatusText status;
    status.Set(c.text);
    EXPECT_EQ(status.IsBusy(), c.busy) << c.text;
    EXPECT_EQ(status.IsStop(), c.stop) << c.text;
  }
}

TEST(StatusTextTest, StartsReadyAndALiveWorkerIsBusy) {
  StatusText status;
  EXPECT_EQ(status.Get(), "ready..");
  EXPECT_FALSE(status.IsBusy());
  status.set_worker_alive(true);
  EXPECT_TRUE(status.IsBusy());
  status.set_worker_alive(false);
  EXPECT_FALSE(status.IsBusy());
}

TEST(StatusTextTest, ListenerSeesEveryWrite) {
  StatusText status;
  std::vector<std::string> seen;
  status.set_listener([&](const std::string& t) { seen.push_back(t); });
  status.Set("1 actions recorded");
  status.Set("finished");
  EXPECT_EQ(seen, (std::vector<std::string>{"1 actions recorded", "finished"}));
}

TEST(StatusTextTest, RealWaitEndsWhenTheStopIsWritten) {
  // The one test here on the real clock: a wake-up is a thread matter.
  StatusText status;
  status.Set("x runing..");
  auto clock = Clock::Create();
  const TimePoint start = clock->Now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status.Set("breaked");
  });
  EXPECT_FALSE(clock->WaitUntil(start + std::chrono::seconds(30), &status));
  stopper.join();
  EXPECT_LT(clock->Now() - start, std::chrono::seconds(10));  // not the 30 s deadline
  status.Set("ready..");
  status.set_closing();
  EXPECT_TRUE(status.StopRequested());
}

}  // namespace
}  // namespace quillimo
