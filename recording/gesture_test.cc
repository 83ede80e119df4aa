#include "recording/gesture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/hooks.h"

namespace quillimo {
namespace {

// "L+ L-" is a left click, "R+"/"R-" the right button, "K164+" a key press
// (virtual-key code 164), "K164-" its release, "M" a move, "W" a wheel step;
// "@3000" after a token gives its delay (100 ms otherwise); a click token
// ending in "^" is on the window's frame (at kOnFrame).
constexpr int kOnFrame = 7;

std::vector<ScriptEntry> Parse(const std::string& text) {
  std::vector<ScriptEntry> record;
  std::istringstream in(text);
  for (std::string token; in >> token;) {
    ScriptEntry e;
    e.delay = 100;
    if (const size_t at = token.find('@'); at != std::string::npos) {
      e.delay = std::stoll(token.substr(at + 1));
      token.resize(at);
    }
    e.a = e.b = 300;
    if (token.back() == '^') {
      token.pop_back();
      e.a = e.b = kOnFrame;
    }
    const char way = token.back();
    if (token[0] == 'K') {
      e.kind = "EK";
      e.a = std::stoll(token.substr(1, token.size() - 2));
      e.message = way == '+' ? kKeyDown : kKeyUp;
    } else {
      e.kind = "EM";
      if (token == "M") e.message = kMouseMove;
      if (token == "W") e.message = kMouseWheel;
      if (token[0] == 'L') e.message = way == '+' ? kMouseLeftDown : kMouseLeftUp;
      if (token[0] == 'R') e.message = way == '+' ? kMouseRightDown : kMouseRightUp;
    }
    record.push_back(e);
  }
  return record;
}

TEST(GestureTest, TheLastGestureAndNothingBeforeIt) {
  struct Case {
    const char* record;
    size_t gesture;  // entries at the end that are the gesture
    const char* why;
  } cases[] = {
      {"", 0, "empty"},
      {"L+ L-", 2, "a click on the button"},
      {"K81+ K81- L+ L-", 2, "the key typed before the click stays"},
      {"L+ L- L+ L-", 2, "only the last of two clicks"},
      {"K32+ K32-", 2, "Space on the button"},
      {"L+ L- K13+", 1, "Enter, released after the hooks were off"},
      {"K81+ K81- K164+ K115+", 2, "Alt+F4, both still down"},
      {"K164+ K115+ K115-", 3, "Alt+F4, F4 released first"},
      {"K164+ K164+@30 K164+@30 K115+", 4, "Alt auto-repeated before F4"},
      {"K160+ L+ L-", 3, "Shift pressed right before the click, still held"},
      {"L+ K160+ K160- L-", 4, "a key pressed and released during the click"},
      {"K160+ K81+ K81- L+ L-", 2, "a key typed after Shift went down ends the reach back"},
      {"K81+ K81- M M L+ L-", 2, "moves before the click stay"},
      {"L+ L- M", 3, "a move after the click goes with it"},
      {"W L+ L-", 2, "a wheel step before the click stays"},
      {"K160+@0 L+@6000 L-", 2, "Shift held for longer than a gesture lasts"},
      {"L-@0 K81+ K81-", 2, "a release whose press came before the recording"},
      {"R+ R- L+ L-", 2, "a right click before the last click is not part of it"},
  };
  for (const Case& c : cases) {
    const std::vector<ScriptEntry> record = Parse(c.record);
    EXPECT_EQ(record.size() - LastGestureStart(record), c.gesture) << c.why << ": " << c.record;
  }
}

TEST(GestureTest, OnlyAltF4AndClicksOnTheFrameCloseAWindow) {
  const FrameTest on_frame = [](int x, int y) { return x == kOnFrame && y == kOnFrame; };
  struct Case {
    const char* record;
    bool closes;
    const char* why;
  } cases[] = {
      {"", false, "no input at all"},
      {"K81+ K81- K164+ K115+", true, "Alt+F4"},
      {"K165+ K115+ K115-", true, "right Alt+F4"},
      {"K18+ K115+", true, "Alt+F4 with the side-neutral Alt"},
      {"K81+ K81- K164+", true, "Alt just pressed: Alt+F4 whose F4 a window manager took"},
      {"K164+ K164-", false, "Alt pressed and let go before the close"},
      {"K164+ K81+", false, "Alt+Q held as the close comes from outside"},
      {"K81+ K81- L+^ L-^", true, "the title bar's close button"},
      {"K81+ K81-", false, "the user's last key, the close sent by another program"},
      {"K115+ K115-", false, "F4 alone"},
      {"K162+ K115+", false, "Ctrl+F4"},
      {"K81+ K81- L+ L-", false, "a click elsewhere, the close came from outside"},
      {"L+^ L-^ K81+ K81-", false, "typed after a click on the frame"},
  };
  for (const Case& c : cases) {
    const std::vector<ScriptEntry> record = Parse(c.record);
    EXPECT_EQ(ClosesWindow(record, LastGestureStart(record), on_frame), c.closes)
        << c.why << ": " << c.record;
  }
  // Without a frame to ask about, no click closes a window.
  const std::vector<ScriptEntry> click = Parse("L+^ L-^");
  EXPECT_FALSE(ClosesWindow(click, 0, nullptr));
}

TEST(GestureTest, AHeldReleaseNeverReachesBackPastTheSpanLimit) {
  // A key held down through minutes of input, released last: the walk looks
  // for its press but gives up at the span limit instead of taking it all.
  std::string text = "K87+@0";
  for (int i = 0; i < 100; ++i) text += " L+@1000 L-@100";
  text += " K87-@100";
  const std::vector<ScriptEntry> record = Parse(text);
  const size_t start = LastGestureStart(record);
  EXPECT_GT(start, record.size() - 12) << "the gesture took " << record.size() - start;
}

}  // namespace
}  // namespace quillimo
