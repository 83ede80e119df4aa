#include "playback/guardian.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillimo
