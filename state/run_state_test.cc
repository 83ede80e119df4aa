#include "state/run_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillimo {
namespace {

using std::chrono::milliseconds;

TEST(RunStateTest, TextTestsAndNotesThatLookLikeThem) {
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
    EXPECT_EQ(IsBusyText(c.text), c.busy) << c.text;
    EXPECT_EQ(IsStopText(c.text), c.stop) << c.text;
    // A note is shown as it is and changes no phase: a problem that names a
    // folder "recorded" leaves the session idle, not wedged busy.
    RunState state;
    state.Set(c.text);
    EXPECT_EQ(state.Get(), c.text);
    EXPECT_EQ(state.phase(), RunPhase::kIdle);
    EXPECT_FALSE(state.IsBusy()) << c.text;
    EXPECT_FALSE(state.IsStop()) << c.text;
  }
}

TEST(RunStateTest, TransitionsRenderTheStatusTexts) {
  RunState state;
  std::vector<std::string> seen;
  state.set_listener([&](const std::string& t) { seen.push_back(t); });
  EXPECT_EQ(state.Get(), "ready..");

  state.Recording(0);
  EXPECT_EQ(state.phase(), RunPhase::kRecording);
  EXPECT_TRUE(state.IsBusy());
  state.Recording(12, "; 3 entries not in the journal yet (full)");
  EXPECT_EQ(state.Get(), "12 actions recorded; 3 entries not in the journal yet (full)");
  state.EndRecording("finished");
  EXPECT_EQ(state.phase(), RunPhase::kIdle);
  EXPECT_FALSE(state.IsBusy());
  EXPECT_FALSE(state.IsStop());  // a saved recording stops nothing

  const TimePoint t0{};
  state.BeginRun();
  EXPECT_EQ(state.Get(), "finished");  // unchanged while the script is read
  EXPECT_TRUE(state.IsBusy());
  ASSERT_TRUE(state.StartPlaying(state.break_count(), "0314_0905.txt", 3, milliseconds(300), t0));
  EXPECT_EQ(state.Get(), "0314_0905.txt runing..");
  EXPECT_EQ(state.phase(), RunPhase::kPlaying);
  EXPECT_FALSE(state.IsStop());
  state.RequestStop();
  EXPECT_EQ(state.Get(), "breaked");
  EXPECT_EQ(state.phase(), RunPhase::kStopping);
  EXPECT_TRUE(state.StopRequested());
  state.EndRun("finished");
  EXPECT_TRUE(state.IsBusy());  // until the worker is gone
  state.WorkerEnded();
  EXPECT_FALSE(state.IsBusy());
  EXPECT_EQ(state.phase(), RunPhase::kIdle);

  // The stop key while nothing plays: shown, and counted (for a run whose
  // script is still being read), but nothing is playing to stop.
  const uint64_t stops = state.break_count();
  state.RequestStop();
  EXPECT_EQ(state.phase(), RunPhase::kIdle);
  EXPECT_EQ(state.break_count(), stops + 1);
  EXPECT_FALSE(state.IsStop());
  state.Set("ready..");

  EXPECT_EQ(seen, (std::vector<std::string>{"0 actions recorded",
                                            "12 actions recorded; 3 entries not in the journal "
                                            "yet (full)",
                                            "finished", "0314_0905.txt runing..", "breaked",
                                            "finished", "breaked", "ready.."}));
}

TEST(RunStateTest, AStopDuringTheReadOrAClosingSessionKeepsTheRunFromStarting) {
  RunState state;
  const uint64_t mark = state.break_count();
  state.BeginRun();
  state.RequestStop();
  EXPECT_FALSE(state.StartPlaying(mark, "x", 1, milliseconds(1), TimePoint{}));
  EXPECT_EQ(state.Get(), "breaked");

  RunState closing;
  closing.BeginRun();
  closing.set_closing();
  EXPECT_FALSE(closing.StartPlaying(closing.break_count(), "x", 1, milliseconds(1), TimePoint{}));
  EXPECT_TRUE(closing.StopRequested());
}

TEST(RunStateTest, Progress) {
  const TimePoint t0{};
  struct Case {
    const char* name;
    int passes;       // 0: endless
    int pass;         // under way
    milliseconds in;  // into that pass
    double share;
    std::optional<milliseconds> left;
  } cases[] = {
      {"first pass of three, a quarter in", 3, 1, milliseconds(100), 0.25, milliseconds(1100)},
      {"last pass, done", 3, 3, milliseconds(400), 1.0, milliseconds(0)},
      {"late beyond the pass's length", 2, 2, milliseconds(900), 1.0, milliseconds(0)},
      {"endless: no time left", 0, 7, milliseconds(200), 0.5, std::nullopt},
  };
  for (const Case& c : cases) {
    RunState state;
    state.BeginRun();
    ASSERT_TRUE(state.StartPlaying(0, "s", 4, milliseconds(400), t0));
    const TimePoint pass_start = t0 + milliseconds(400) * (c.pass - 1);
    state.BeginPass(c.pass, c.passes, pass_start);
    const RunProgress p = state.progress(pass_start + c.in);
    EXPECT_EQ(p.pass, c.pass) << c.name;
    EXPECT_EQ(p.passes, c.passes) << c.name;
    EXPECT_EQ(p.entries, 4u) << c.name;
    EXPECT_DOUBLE_EQ(p.pass_share, c.share) << c.name;
    EXPECT_EQ(p.spent, pass_start + c.in - t0) << c.name;
    ASSERT_EQ(p.left.has_value(), c.left.has_value()) << c.name;
    if (c.left) {
      EXPECT_EQ(*p.left, *c.left) << c.name;
    }
  }
  // A script without pauses: the share is by entries.
  RunState state;
  state.BeginRun();
  ASSERT_TRUE(state.StartPlaying(0, "s", 4, Duration::zero(), t0));
  state.BeginPass(1, 1, t0);
  state.EntriesPlayed(3);
  EXPECT_DOUBLE_EQ(state.progress(t0).pass_share, 0.75);
  // Before the first pass there is nothing to count.
  RunState reading;
  reading.BeginRun();
  EXPECT_EQ(reading.progress(t0).pass, 0);
}

TEST(RunStateTest, RealWaitEndsWhenTheStopIsAskedFor) {
  // The one test here on the real clock: a wake-up is a thread matter.
  RunState state;
  state.BeginRun();
  ASSERT_TRUE(state.StartPlaying(0, "x", 1, milliseconds(1), TimePoint{}));
  auto clock = Clock::Create();
  const TimePoint start = clock->Now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(milliseconds(20));
    state.RequestStop();
  });
  EXPECT_FALSE(clock->WaitUntil(start + std::chrono::seconds(30), &state));
  stopper.join();
  EXPECT_LT(clock->Now() - start, std::chrono::seconds(10));  // not the 30 s deadline
}

}  // namespace
}  // namespace quillimo
