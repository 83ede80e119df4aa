#include "playback/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fake/fake_platform.h"
#include "tests/unit/test_support.h"

namespace quillimo {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using std::chrono::milliseconds;

class RunTest : public testing::Test {
 protected:
  std::string Write(const std::string& text, const std::string& name = "0314_0905.txt") {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  RunHost Host() {
    return RunHost{status, count, input, clock, [this](bool shown) { tstop.push_back(shown); }};
  }
  // One run, on this thread; returns the status texts it wrote.
  std::vector<std::string> Run(const std::string& path) {
    std::vector<std::string> seen;
    status.set_listener([&](const std::string& t) { seen.push_back(t); });
    ThreadClass worker(Host(), path);
    EXPECT_TRUE(status.IsBusy());
    worker.run();
    status.set_listener(nullptr);
    EXPECT_FALSE(status.IsBusy());
    return seen;
  }
  void At(int ms, std::function<void()> f) {
    clock.At(clock.start() + milliseconds(ms), std::move(f));
  }
  size_t Presses() const {
    size_t n = 0;
    for (const auto& c : input.calls()) n += c.ends_with(" down");
    return n;
  }

  ScopedTempDir temp_;
  fs::path dir_ = temp_.path();
  RunState status;
  RepeatCount count;
  FakeClock clock;
  FakeInput input{&clock};
  std::vector<bool> tstop;
};

// A 100 ms pass pressing and releasing A.
constexpr char kTap[] = R"([["EK", "key down", [65, "A"], 50], ["EK", "key up", [65, "A"], 50]])";

TEST_F(RunTest, RepeatCounts) {
  const std::string path = Write(kTap);
  for (int times : {1, 3}) {
    input.clear();
    count.Set(times);
    EXPECT_EQ(Run(path), (std::vector<std::string>{"0314_0905.txt runing..", "finished"}));
    EXPECT_EQ(Presses(), static_cast<size_t>(times));
  }
  EXPECT_EQ(tstop, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RunTest, ProgressFollowsThePassesAtTheRunsSpeed) {
  // Two 100 ms passes at double speed: 50 ms each.
  count.Set(2);
  struct Seen {
    int pass;
    double share;
    Duration spent;
    std::optional<Duration> left;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    const RunProgress p = status.progress(clock.Now());
    EXPECT_EQ(p.passes, 2);
    EXPECT_EQ(p.entries, 2u);
    seen.push_back({p.pass, p.pass_share, p.spent, p.left});
  };
  At(10, look);
  At(60, look);
  ThreadClass worker(Host(), Write(kTap), PlaySettings{.options = {}, .speed = 2});
  worker.run();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].pass, 1);
  EXPECT_DOUBLE_EQ(seen[0].share, 0.2);
  EXPECT_EQ(seen[0].spent, milliseconds(10));
  EXPECT_EQ(seen[0].left, Duration(milliseconds(90)));
  EXPECT_EQ(seen[1].pass, 2);
  EXPECT_EQ(seen[1].spent, milliseconds(60));
  EXPECT_EQ(seen[1].left, Duration(milliseconds(40)));
  // Endless: no time left to tell, the passes still counted.
  count.Set(0);
  seen.clear();
  At(static_cast<int>(clock.ElapsedMs()) + 120, [&] {
    const RunProgress p = status.progress(clock.Now());
    EXPECT_EQ(p.pass, 3);
    EXPECT_FALSE(p.left.has_value());
    status.RequestStop();
  });
  ThreadClass endless(Host(), Write(kTap), PlaySettings{.options = {}, .speed = 2});
  endless.run();
}

TEST_F(RunTest, CountZeroRunsUntilStopped) {
  count.Set(0);
  At(1020, [&] { status.RequestStop(); });
  EXPECT_EQ(Run(Write(kTap)),
            (std::vector<std::string>{"0314_0905.txt runing..", "breaked", "finished"}));
  // Passes of 100 ms; the press due at 1050 ms is after the stop at 1020 ms.
  EXPECT_EQ(Presses(), 10u);
}

TEST_F(RunTest, CountReadAfreshAtEveryTest) {
  // 0 -> 3 during an endless run: three more passes after the change.
  count.Set(0);
  At(250, [&] { count.Set(3); });  // during the third pass
  Run(Write(kTap));
  EXPECT_EQ(Presses(), 3u + 3u);
  // Lowered to the passes already made: ends after the current pass.
  input.clear();
  count.Set(5);
  At(clock.ElapsedMs() + 250, [&] { count.Set(2); });
  Run(Write(kTap));
  EXPECT_EQ(Presses(), 3u);
}

TEST_F(RunTest, StopDuringAPauseSkipsTheNextEntryAndReleases) {
  count.Set(1);
  At(3000, [&] { status.RequestStop(); });
  Run(Write(R"([["EK", "key down", [160, "Lshift"], 10], ["EM", "mouse left down", [5, 6], 10],
                ["EK", "key down", [65, "A"], 5000], ["EK", "key up", [65, "A"], 10]])"));
  // Ended at the stop, not at the end of the five-second pause.
  EXPECT_EQ(input.timed_calls(),
            (Calls{"10ms keybd_event 16 down", "20ms SetCursorPos 5 6", "20ms mouse_event 0x0002",
                   "3000ms mouse_event 0x0004", "3000ms keybd_event 16 up"}));
  EXPECT_EQ(status.Get(), "finished");
}

TEST_F(RunTest, AStopGivenWhileTheScriptIsReadEndsTheRun) {
  // A stop from before the request is history; one after it (the worker is
  // still reading a large script) ends the run before anything is replayed.
  const std::string path = Write(kTap);
  for (const char* before : {"breaked", "finished"}) {
    if (before == std::string("breaked")) {
      status.RequestStop();
    } else {
      status.EndRun(before);
    }
    ThreadClass worker(Host(), path);
    worker.run();
    EXPECT_EQ(Presses(), 1u) << before;
    input.clear();
  }
  std::vector<std::string> seen;
  ThreadClass worker(Host(), path);
  status.RequestStop();
  status.set_listener([&](const std::string& t) { seen.push_back(t); });
  worker.run();
  status.set_listener(nullptr);
  EXPECT_EQ(input.calls(), Calls{});
  EXPECT_EQ(seen, (std::vector<std::string>{"finished"}));
  EXPECT_FALSE(status.IsBusy());
  EXPECT_TRUE(tstop.empty() || !tstop.back());
}

TEST_F(RunTest, ARunThatRunsOutLetsGoOfWhatItHolds) {
  // Ends with Shift, the left button and A down: two passes, and only after
  // the last are they let go, last pressed first. Control is released by
  // the script without a press of its own (the user's key): nothing more.
  count.Set(2);
  Run(Write(R"([["EK", "key up", [17], 10], ["EK", "key down", [160], 10],
                ["EM", "mouse left down", [5, 6], 10], ["EK", "key down", [65], 10]])"));
  const Calls pass = {"keybd_event 17 up", "keybd_event 16 down", "SetCursorPos 5 6",
                      "mouse_event 0x0002", "keybd_event 65 down"};
  Calls expected = pass;
  expected.insert(expected.end(), pass.begin(), pass.end());
  expected.insert(expected.end(), {"keybd_event 65 up", "mouse_event 0x0004", "keybd_event 16 up"});
  EXPECT_EQ(input.calls(), expected);
  EXPECT_EQ(status.Get(), "finished");
}

TEST_F(RunTest, EmptyScript) {
  const std::string path = Write("[]");
  count.Set(2);
  EXPECT_EQ(Run(path).back(), "finished");
  EXPECT_EQ(clock.ElapsedMs(), 0);
  count.Set(0);
  At(5000, [&] { status.RequestStop(); });
  EXPECT_EQ(Run(path).back(), "finished");
  EXPECT_EQ(clock.ElapsedMs(), 5000);
}

TEST_F(RunTest, FailuresShowFailedAndReportOnBothStreams) {
  struct Case {
    std::string path;
    size_t presses;
    const char* what;
  } cases[] = {
      {Write(
           R"([["EK", "key down", [66], 10], ["EK", "key up", [66], 10], ["EK", "key down", "x", 10]])",
           "bad.txt"),
       1, "bad.txt: entry 3"},
      {(dir_ / "deleted.txt").string(), 0, "deleted.txt"},
      {Write("[1, 2", "broken.txt"), 0, "broken.txt: line 1"},
  };
  for (const Case& c : cases) {
    input.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Run(c.path);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.Get(), "failed") << c.path;
    EXPECT_EQ(out, "run error\n");
    EXPECT_NE(err.find(c.what), std::string::npos) << err;
    EXPECT_EQ(Presses(), c.presses) << c.path;
  }
}

TEST_F(RunTest, StartRequests) {
  Playback playback(Host());
  int asked = 0;
  auto path_of = [&](std::string path) {
    return [&asked, path] {
      ++asked;
      return path;
    };
  };
  // A run's worker alive, then a recording.
  status.BeginRun();
  ASSERT_TRUE(status.StartPlaying(status.break_count(), "x.txt", 1, Duration{}, TimePoint{}));
  playback.start_playback(path_of("whatever"));
  EXPECT_EQ(status.Get(), "x.txt runing..");
  status.EndRun("finished");
  status.WorkerEnded();
  status.Recording(3);
  playback.start_playback(path_of("whatever"));
  EXPECT_EQ(status.Get(), "3 actions recorded");
  EXPECT_EQ(asked, 0);
  status.EndRecording("ready..");
  playback.start_playback(path_of(""));
  EXPECT_EQ(status.Get(), "script not found, please record first!");
  EXPECT_FALSE(status.IsBusy());

  // A real worker thread (on the virtual clock): busy from its creation.
  count.Set(0);
  playback.start_playback(path_of(Write(kTap)));
  EXPECT_TRUE(status.IsBusy());
  playback.start_playback(path_of("second"));  // refused while the first runs
  EXPECT_EQ(asked, 2);
  playback.Shutdown();  // the window closes: the endless run ends and is joined
  EXPECT_FALSE(status.IsBusy());
  EXPECT_EQ(status.Get(), "finished");
}

}  // namespace
}  // namespace quillimo
