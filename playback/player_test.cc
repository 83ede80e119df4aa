#include "playback/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "platform/stop_hooks.h"

namespace quillimo {
namespace {

using Calls = std::vector<std::string>;
using std::chrono::milliseconds;

class PlayerTest : public testing::Test {
 protected:
  Script Load(const std::string& json) { return ParseScript(json, "p.txt"); }
  FakeClock clock;
  FakeInput input{&clock};
};

TEST_F(PlayerTest, PausesComeFirstAndFractionalDelaysAreHonoured) {
  Player player(input, clock, nullptr);
  EXPECT_TRUE(player.PlayPass(Load(R"([["EK", "key down", [65, "A"], 1000],
      ["XX", "nothing", [], 500], ["EK", "key up", [65, "A"], 250.5]])")));
  EXPECT_EQ(input.timed_calls(),
            (Calls{"1000ms keybd_event 65 down", "1750.5ms keybd_event 65 up"}));
}

TEST_F(PlayerTest, InjectionCostDoesNotPileUp) {
  // Every injection takes 3 ms of (virtual) time; the schedule absorbs it.
  input.set_on_call([this](const std::string&) { clock.Advance(milliseconds(3)); });
  std::string json = "[";
  for (int i = 0; i < 100; ++i)
    json += std::string(i ? "," : "") + R"(["EK", "key down", [65, "A"], 10])";
  json += "]";
  Player player(input, clock, nullptr);
  EXPECT_TRUE(player.PlayPass(Load(json)));
  const Calls timed = input.timed_calls();
  ASSERT_EQ(timed.size(), 100u);
  EXPECT_EQ(timed.front(), "10ms keybd_event 65 down");
  EXPECT_EQ(timed.back(), "1000ms keybd_event 65 down");
}

TEST_F(PlayerTest, AStallStartsTheScheduleAfreshInsteadOfBursting) {
  // The second injection stalls the machine for 100 ms.
  int n = 0;
  input.set_on_call([&](const std::string&) {
    if (++n == 1) clock.Advance(milliseconds(100));
  });
  Player player(input, clock, nullptr);
  EXPECT_TRUE(player.PlayPass(Load(R"([["EK", "key down", [65], 10], ["EK", "key up", [65], 10],
      ["EK", "key down", [66], 10], ["EK", "key up", [66], 10]])")));
  // Entry 2 was due at 20 ms but the stall ran to 110 ms: it goes at once,
  // and the rest keep their spacing from there.
  EXPECT_EQ(input.timed_calls(), (Calls{"10ms keybd_event 65 down", "110ms keybd_event 65 up",
                                        "120ms keybd_event 66 down", "130ms keybd_event 66 up"}));
}

TEST_F(PlayerTest, NegativeDelaysWaitNothing) {
  Player player(input, clock, nullptr);
  EXPECT_TRUE(player.PlayPass(Load(R"([["EK", "key down", [65], 100], ["EK", "key up", [65], -50],
      ["EK", "key down", [66], 10]])")));
  EXPECT_EQ(input.timed_calls(), (Calls{"100ms keybd_event 65 down", "100ms keybd_event 65 up",
                                        "110ms keybd_event 66 down"}));
}

TEST_F(PlayerTest, StopDuringAPauseEndsItAtOnceAndSkipsTheEntry) {
  FakeStop stop;
  clock.At(clock.start() + milliseconds(1200), [&] { stop.Stop(); });
  Player player(input, clock, &stop);
  EXPECT_FALSE(
      player.PlayPass(Load(R"([["EK", "key down", [65], 1000], ["EK", "key up", [65], 5000]])")));
  EXPECT_EQ(input.timed_calls(), (Calls{"1000ms keybd_event 65 down"}));
  EXPECT_EQ(clock.ElapsedMs(), 1200);
  player.ReleaseHeld();
  EXPECT_EQ(input.calls().back(), "keybd_event 65 up");
}

TEST_F(PlayerTest, FaultyEntryFailsAfterTheEntriesBeforeIt) {
  Player player(input, clock, nullptr);
  const Script script =
      Load(R"([["EK", "key down", [160], 10], ["EM", "mouse left down", [5, 5], 10],
      ["EM", "mouse left up", ["x", 5], 10], ["EK", "key up", [160], 10]])");
  EXPECT_THROW(player.PlayPass(script), ScriptError);
  EXPECT_EQ(clock.ElapsedMs(), 30);  // its pause was waited: the fault is in its data
  player.ReleaseHeld();
  // Released in reverse order of pressing.
  EXPECT_EQ(input.calls(), (Calls{"keybd_event 16 down", "SetCursorPos 5 5", "mouse_event 0x0002",
                                  "mouse_event 0x0004", "keybd_event 16 up"}));
}

TEST_F(PlayerTest, BadDelayFailsBeforeThePause) {
  Player player(input, clock, nullptr);
  EXPECT_THROW(
      player.PlayPass(Load(R"([["EK", "key down", [65], 10], ["EK", "key up", [65], "9"]])")),
      ScriptError);
  EXPECT_EQ(clock.ElapsedMs(), 10);
}

TEST_F(PlayerTest, SpeedDividesThePausesOnTheSameSchedule) {
  const std::string script = R"([["EK", "key down", [65], 1000], ["EK", "key up", [65], 500],
                                 ["EK", "key down", [66], 8]])";
  for (auto [speed, expected] :
       {std::pair{4.0, Calls{"250ms keybd_event 65 down", "375ms keybd_event 65 up",
                             "377ms keybd_event 66 down"}},
        std::pair{0.25, Calls{"4000ms keybd_event 65 down", "6000ms keybd_event 65 up",
                              "6032ms keybd_event 66 down"}}}) {
    FakeClock c;
    FakeInput in{&c};
    // Every injection takes 1 ms: at any speed the schedule absorbs it.
    in.set_on_call([&c](const std::string&) { c.Advance(milliseconds(1)); });
    Player player(in, c, nullptr, {{}, speed});
    EXPECT_TRUE(player.PlayPass(Load(script)));
    EXPECT_EQ(in.timed_calls(), expected) << speed;
  }
}

TEST_F(PlayerTest, AHoldFloorKeepsEachKeyDownAndThePausesAfterItShrink) {
  // A tap of 5 ms, B 10 ms after it and held 100 ms, then C tapped after
  // 40 ms and held 50 ms; the floor is 30 ms.
  const std::string script = R"([["EK", "key down", [65], 0], ["EK", "key up", [65], 5],
      ["EK", "key down", [66], 10], ["EK", "key up", [66], 100],
      ["EK", "key down", [67], 40], ["EK", "key up", [67], 50]])";
  struct Case {
    double speed, floor;
    Calls expected;
  };
  const Case cases[] = {
      // A's release waits to 30 ms; B, due at 15, goes at once, and the
      // schedule holds from there (no restart as after a stall).
      {1,
       30,
       {"0ms keybd_event 65 down", "30ms keybd_event 65 up", "30ms keybd_event 66 down",
        "115ms keybd_event 66 up", "155ms keybd_event 67 down", "205ms keybd_event 67 up"}},
      // At 4x the pauses are a quarter, the floor is not.
      {4,
       30,
       {"0ms keybd_event 65 down", "30ms keybd_event 65 up", "30ms keybd_event 66 down",
        "60ms keybd_event 66 up", "60ms keybd_event 67 down", "90ms keybd_event 67 up"}},
      // Without one, as written.
      {1,
       0,
       {"0ms keybd_event 65 down", "5ms keybd_event 65 up", "15ms keybd_event 66 down",
        "115ms keybd_event 66 up", "155ms keybd_event 67 down", "205ms keybd_event 67 up"}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    FakeInput in{&clock};
    Player player(in, clock, nullptr, {.options = {}, .speed = c.speed, .hold_floor_ms = c.floor});
    EXPECT_TRUE(player.PlayPass(Load(script)));
    EXPECT_EQ(in.timed_calls(), c.expected) << c.speed << " " << c.floor;
  }
}

TEST_F(PlayerTest, AStopWhileAKeyIsHeldItsFloorEndsThePass) {
  FakeStop stop;
  clock.At(clock.start() + milliseconds(10), [&] { stop.Stop(); });
  Player player(input, clock, &stop, {.options = {}, .speed = 1, .hold_floor_ms = 30});
  EXPECT_FALSE(
      player.PlayPass(Load(R"([["EK", "key down", [65], 0], ["EK", "key up", [65], 5]])")));
  EXPECT_EQ(clock.ElapsedMs(), 10);
  // Let go of by the run's end, as after any stop.
  player.ReleaseHeld();
  EXPECT_EQ(input.timed_calls(), (Calls{"0ms keybd_event 65 down", "10ms keybd_event 65 up"}));
}

TEST(HeldInputsTest, AKeyPressedByItsScanCodeIsLetGoByIt) {
  FakeInput target;
  HeldInputs held(target);
  held.keybd_event(90, 0x15, KEYEVENTF_SCANCODE, 0);
  held.keybd_event(38, 0x48, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY, 0);
  held.keybd_event(38, 0x48, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
  held.ReleaseAll();
  EXPECT_EQ(target.calls().back(), "keybd_event 90 up scan 0x15");
  EXPECT_TRUE(held.empty());
}

TEST(HeldInputsTest, ReleasesOnlyWhatIsStillHeldLastFirst) {
  FakeInput input;
  HeldInputs held(input);
  held.keybd_event(16, 0, 0, 0);
  held.mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
  held.keybd_event(65, 0, 0, 0);
  held.keybd_event(65, 0, 0, 0);  // auto-repeat: still one key
  held.keybd_event(65, 0, KEYEVENTF_KEYUP, 0);
  held.mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  held.mouse_event(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2, 0);
  held.mouse_event(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON1, 0);
  held.mouse_event(MOUSEEVENTF_XUP, 0, 0, XBUTTON1, 0);
  held.mouse_event(MOUSEEVENTF_MIDDLEDOWN, 0, 0, 0, 0);
  input.clear();
  held.ReleaseAll();
  EXPECT_EQ(input.calls(),
            (Calls{"mouse_event 0x0040", "mouse_event 0x0100 2", "mouse_event 0x0004",
                   "mouse_event 0x0010", "keybd_event 16 up"}));
  EXPECT_TRUE(held.empty());
}

// Ctrl+Z: what every run holds is let go of before the process stops, from
// the signal's thread. Continued, a run goes on; what it then releases of
// that was let go of already, and what it holds at its end is let go once.
TEST(HeldInputsTest, LetGoForAStopAndNeverReleasedTwice) {
  FakeInput input, other;
  HeldInputs run(input), second(other);
  run.keybd_event(160, 0, 0, 0);
  run.mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  run.mouse_event(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON1, 0);
  run.keybd_event(65, 0x1e, KEYEVENTF_SCANCODE, 0);
  second.keybd_event(66, 0, 0, 0);
  input.clear();
  other.clear();
  RunBeforeStop();
  EXPECT_EQ(input.calls(), (Calls{"keybd_event 65 up scan 0x1e", "mouse_event 0x0100 1",
                                  "mouse_event 0x0004", "keybd_event 160 up"}));
  EXPECT_EQ(other.calls(), (Calls{"keybd_event 66 up"}));
  EXPECT_TRUE(run.empty());
  input.clear();
  // Continued: the script goes on.
  run.keybd_event(65, 0x1e, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP, 0);  // let go of already
  run.keybd_event(160, 0, 0, 0);                                       // pressed again
  run.mouse_event(MOUSEEVENTF_XUP, 0, 0, XBUTTON2, 0);                 // not the one let go of
  run.mouse_event(MOUSEEVENTF_XUP, 0, 0, XBUTTON1, 0);                 // let go of already
  run.mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);                     // let go of already
  run.mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);  // a release of its own, as ever
  run.mouse_event(MOUSEEVENTF_WHEEL, 0, 0, 120, 0);
  run.ReleaseAll();
  EXPECT_EQ(input.calls(),
            (Calls{"keybd_event 160 down", "mouse_event 0x0100 2", "mouse_event 0x0004",
                   "mouse_event 0x0800 120", "keybd_event 160 up"}));
  EXPECT_TRUE(run.empty());
}

TEST(HeldInputsTest, AStopFromAnotherThreadWhileARunInjects) {
  FakeInput input;
  {
    HeldInputs run(input);
    std::atomic<bool> done = false;
    std::thread stopper([&] {
      while (!done) RunBeforeStop();
    });
    for (int i = 0; i < 3000; ++i) {
      run.keybd_event(65, 0, 0, 0);
      run.mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
      run.keybd_event(65, 0, KEYEVENTF_KEYUP, 0);
      run.mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
    run.keybd_event(65, 0, 0, 0);
    done = true;
    stopper.join();
    run.ReleaseAll();
  }
  // Each release goes with a press of its own, and nothing stays down.
  std::map<std::string, bool> down;
  for (const std::string& call : input.calls()) {
    const bool press = call == "keybd_event 65 down" || call == "mouse_event 0x0002";
    const std::string what = call.starts_with("keybd") ? "A" : "left";
    ASSERT_NE(down[what], press) << call << " twice";
    down[what] = press;
  }
  EXPECT_EQ(down, (std::map<std::string, bool>{{"A", false}, {"left", false}}));
}

// The player's wrapper must answer as the backend does, or a right Alt
// would be pressed as the left one on X11; and what it lets go of at the end
// must be the key it pressed, not the folded one.
TEST_F(PlayerTest, ARightAltHeldAtTheEndIsLetGoAsTheKeyPressed) {
  const char* script = R"([["EK", "key down", [162, "Lcontrol"], 0],
      ["EK", "key down", [165, "Rmenu"], 0], ["EK", "key down", [81, "Q"], 0],
      ["EK", "key up", [81, "Q"], 0]])";
  for (bool apart : {false, true}) {
    input.clear();
    input.set_distinguishes_right_alt(apart);
    Player player(input, clock, nullptr);
    EXPECT_TRUE(player.PlayPass(Load(script)));
    player.ReleaseHeld();
    const std::string alt = apart ? "165" : "18";
    EXPECT_EQ(input.calls(),
              (Calls{"keybd_event 17 down", "keybd_event " + alt + " down", "keybd_event 81 down",
                     "keybd_event 81 up", "keybd_event " + alt + " up", "keybd_event 17 up"}))
        << (apart ? "apart" : "folded");
  }
}

}  // namespace
}  // namespace quillimo
