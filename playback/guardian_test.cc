#include "playback/guardian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace quillimo {
namespace {

// A run wired to a guardian as through the pipe: each line told is kept
// with how many calls had reached the target by then.
class GuardianTest : public testing::Test {
 protected:
  FakeClock clock;
  FakeInput target{&clock};
  GuardianState guardian;
  std::vector<std::string> told;
  GuardedInput run{
      target, [this](std::string_view line) {
        told.push_back(std::string(line) + " after " + std::to_string(target.calls().size()));
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        guardian.Feed(text);
      }};
  // What the guardian lets go of, in order.
  std::vector<std::string> Released() {
    FakeInput after(&clock);
    guardian.ReleaseAll(after);
    return after.calls();
  }
};

TEST_F(GuardianTest, LearnsWhatARunHoldsAndLetsGoOfItLastFirst) {
  run.keybd_event(160, 0, 0, 0);  // Shift
  run.keybd_event(65, 0, 0, 0);
  run.keybd_event(65, 0, 0, 0);  // auto-repeat: still one key to let go of
  run.mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  run.mouse_event(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2, 0);
  run.keybd_event(65, 0, KEYEVENTF_KEYUP, 0);
  run.SetCursorPos(5, 6);  // neither pressed nor released
  // Told before a press reaches the target and after a release has.
  EXPECT_EQ(told, (std::vector<std::string>{"+k 160\n after 0", "+k 65\n after 1",
                                            "+k 65\n after 2", "+b 4 0\n after 3",
                                            "+b 256 2\n after 4", "-k 65\n after 6"}));
  EXPECT_EQ(Released(), (std::vector<std::string>{"mouse_event 0x0100 2", "mouse_event 0x0004",
                                                  "keybd_event 160 up"}));
  EXPECT_TRUE(guardian.empty());
}

TEST_F(GuardianTest, APhysicalKeyIsLetGoAsTheKeyPressed) {
  run.keybd_event(87, 0x11, KEYEVENTF_SCANCODE, 0);
  run.keybd_event(39, 0x4d, KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY, 0);
  run.keybd_event(65, 0x1e, KEYEVENTF_SCANCODE, 0);
  run.keybd_event(65, 0x1e, KEYEVENTF_SCANCODE | KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(told, (std::vector<std::string>{"+k 87 17 8\n after 0", "+k 39 77 9\n after 1",
                                            "+k 65 30 8\n after 2", "-k 65\n after 4"}));
  EXPECT_EQ(Released(), (std::vector<std::string>{"keybd_event 39 up scan 0x4d ext",
                                                  "keybd_event 87 up scan 0x11"}));
}

TEST_F(GuardianTest, LinesItDoesNotKnowChangeNothing) {
  for (const char* line :
       {"", "+", "+k", "+k x", "*k 65", "+q 65", "+b 4", "-k 66", "+k 65 30", "+k 65 30 x"}) {
    guardian.Feed(line);
  }
  EXPECT_TRUE(guardian.empty());
  guardian.Feed("+k 65");
  guardian.Feed("-k 65");
  EXPECT_TRUE(guardian.empty());
}

// The guardian's lines come from whoever writes to its input
// (`printf '+b 2 0\n' | quillimo --guardian`): what it lets go of must be
// releases, whatever it was told.
TEST_F(GuardianTest, HostileLinesNeverMakeItPressTurnAWheelOrMove) {
  const struct {
    const char* line;
    std::vector<std::string> released;
  } cases[] = {
      {"+b 2 0", {}},        // the left button's press flag
      {"+b 8 0", {}},        // the right's
      {"+b 32 0", {}},       // the middle's
      {"+b 128 1", {}},      // a side button's
      {"+b 2048 120", {}},   // the wheel
      {"+b 4096 -120", {}},  // the horizontal wheel
      {"+b 1 0", {}},        // a move
      {"+b 6 0", {}},        // a press with a release
      {"+b 32772 0", {}},    // a release with another flag
      {"+b 4 7", {}},        // data for a button that has none
      {"+b 256 0", {}},      // no side button
      {"+b 256 3", {}},      // both side buttons
      {"+b 4 0 0", {}},      // more than a button line has
      {"+b  4 0", {}},       // not as GuardedInput writes it
      {"+k 321", {}},        // no virtual-key code
      {"+k -1", {}},         //
      {"+k 65 300 8", {}},   // no scan code
      {"+k 65 30 2", {}},    // KEYEVENTF_KEYUP among a physical key's flags
      {"+k 65 30 4", {}},    // KEYEVENTF_UNICODE
      {"+k 65 30 8 1", {}},  // more than a key line has
      {"+k 65 ", {}},        //
      {"+k 65x", {}},        //
      {"-k 65 30 8", {}},    // a release says only its key
      {"+k 65", {"keybd_event 65 up"}},
      {"+k 65 30 8", {"keybd_event 65 up scan 0x1e"}},
      {"+b 4 0", {"mouse_event 0x0004"}},
      {"+b 16 0", {"mouse_event 0x0010"}},
      {"+b 64 0", {"mouse_event 0x0040"}},
      {"+b 256 1", {"mouse_event 0x0100 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    guardian.Feed(c.line);
    EXPECT_EQ(Released(), c.released);
  }
}

// Every single flag and pair of flags, with the data a wheel or side button
// would take: what comes out is a button's release flag alone, or nothing.
TEST_F(GuardianTest, WhateverTheFlagsOnlyAButtonsReleaseComesOut) {
  const std::vector<std::string> releases = {"mouse_event 0x0004", "mouse_event 0x0010",
                                             "mouse_event 0x0040", "mouse_event 0x0100 1",
                                             "mouse_event 0x0100 2"};
  int released = 0;
  for (uint32_t a = 0; a < 16; ++a) {
    for (uint32_t b = a; b < 16; ++b) {
      for (const char* data : {"0", "1", "2", "120", "4294967176"}) {
        const std::string line =
            "+b " + std::to_string((1u << a) | (1u << b)) + " " + std::string(data);
        guardian.Feed(line);
        for (const std::string& call : Released()) {
          EXPECT_NE(std::find(releases.begin(), releases.end(), call), releases.end())
              << line << " let go with " << call;
          ++released;
        }
      }
    }
  }
  EXPECT_EQ(released, 5);  // the four release flags, the side one with either button
}

}  // namespace
}  // namespace quillimo
