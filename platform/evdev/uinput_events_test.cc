#include "platform/evdev/uinput_events.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <functional>
#include <string>
#include <vector>

namespace quillimo {
namespace {

std::string Names(const std::vector<EvdevEvent>& events) {
  std::string text;
  for (const EvdevEvent& e : events) text += (text.empty() ? "" : ", ") + EvdevEventName(e);
  return text;
}

std::array<uint16_t, 256> Codes() {
  std::array<uint16_t, 256> codes{};
  codes['A'] = KEY_A;
  codes[161] = KEY_RIGHTSHIFT;
  return codes;
}

const OutputLayout kOne{{{0, 0, 1280, 1024}}};
// Two outputs of unequal height, the second left of the origin.
const OutputLayout kTwo{{{0, 0, 1920, 1080}, {-1280, 200, 1280, 720}}};

TEST(UinputEventsTest, AxesSpanTheLayoutBoxInItsOwnPixels) {
  UinputEvents one(kOne, Codes());
  EXPECT_EQ(one.XRange().minimum, 0);
  EXPECT_EQ(one.XRange().maximum, 1279);
  EXPECT_EQ(one.YRange().maximum, 1023);
  UinputEvents two(kTwo, Codes());
  EXPECT_EQ(two.XRange().minimum, -1280);
  EXPECT_EQ(two.XRange().maximum, 1919);
  EXPECT_EQ(two.YRange().minimum, 0);
  EXPECT_EQ(two.YRange().maximum, 1079);
}

TEST(UinputEventsTest, MovesAreAbsoluteAndClampedOntoAnOutput) {
  struct Case {
    const OutputLayout* layout;
    Point to;
    const char* events;
  };
  const Case cases[] = {
      {&kOne, {100, 150}, "ABS_X 100, ABS_Y 150, SYN_REPORT 0"},
      {&kOne, {5000, -30}, "ABS_X 1279, ABS_Y 0, SYN_REPORT 0"},
      {&kOne, {-7, 99999}, "ABS_X 0, ABS_Y 1023, SYN_REPORT 0"},
      {&kTwo, {-1280, 919}, "ABS_X -1280, ABS_Y 919, SYN_REPORT 0"},
      // The box's corner above the left output is on neither: onto the
      // nearest, the left one's top edge.
      {&kTwo, {-600, 10}, "ABS_X -600, ABS_Y 200, SYN_REPORT 0"},
      {&kTwo, {-3000, 2000}, "ABS_X -1280, ABS_Y 919, SYN_REPORT 0"},
  };
  for (const Case& c : cases) {
    UinputEvents events(*c.layout, Codes());
    events.Move({1, 1});
    EXPECT_EQ(Names(events.Move(c.to)), c.events) << c.to.x << "," << c.to.y;
    EXPECT_EQ(events.cursor(), c.layout->Clamp(c.to));
  }
}

// The kernel drops a value an axis already has, and the axes start at the
// box's corner: a first move there must still be an event.
TEST(UinputEventsTest, AFirstMoveToWhereTheAxesStartStillMoves) {
  UinputEvents one(kOne, Codes());
  EXPECT_EQ(Names(one.Move({-5, -5})), "ABS_X 1, SYN_REPORT 0, ABS_X 0, ABS_Y 0, SYN_REPORT 0");
  EXPECT_EQ(Names(one.Move({0, 0})), "ABS_X 0, ABS_Y 0, SYN_REPORT 0");
  UinputEvents two(kTwo, Codes());
  EXPECT_EQ(Names(two.Move({-1280, 0})), "ABS_X -1280, ABS_Y 200, SYN_REPORT 0");
}

// Each case is a run of mouse_event calls on one translator; the events of
// all of them, in order.
TEST(UinputEventsTest, ButtonsAndWheels) {
  struct Call {
    uint32_t flags;
    int32_t data;
  };
  struct Case {
    const char* what;
    std::vector<Call> calls;
    const char* events;
  };
  const Case cases[] = {
      {"left click",
       {{MOUSEEVENTF_LEFTDOWN, 0}, {MOUSEEVENTF_LEFTUP, 0}},
       "BTN_LEFT 1, SYN_REPORT 0, BTN_LEFT 0, SYN_REPORT 0"},
      // A press and its release in one call are two reports, in bit order.
      {"down and up at once",
       {{MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0}},
       "BTN_LEFT 1, SYN_REPORT 0, BTN_LEFT 0, SYN_REPORT 0"},
      {"right and middle",
       {{MOUSEEVENTF_RIGHTDOWN, 0}, {MOUSEEVENTF_MIDDLEUP, 0}},
       "BTN_RIGHT 1, SYN_REPORT 0, BTN_MIDDLE 0, SYN_REPORT 0"},
      {"side buttons",
       {{MOUSEEVENTF_XDOWN, XBUTTON1}, {MOUSEEVENTF_XUP, XBUTTON1}, {MOUSEEVENTF_XDOWN, XBUTTON2}},
       "BTN_SIDE 1, SYN_REPORT 0, BTN_SIDE 0, SYN_REPORT 0, BTN_EXTRA 1, SYN_REPORT 0"},
      {"side button without a button", {{MOUSEEVENTF_XDOWN, 0}}, ""},
      {"one notch", {{MOUSEEVENTF_WHEEL, 120}}, "REL_WHEEL_HI_RES 120, REL_WHEEL 1, SYN_REPORT 0"},
      {"two notches toward the user",
       {{MOUSEEVENTF_WHEEL, -240}},
       "REL_WHEEL_HI_RES -240, REL_WHEEL -2, SYN_REPORT 0"},
      // Parts of a notch go out as they come; the notch when it is whole.
      {"quarter notches",
       {{MOUSEEVENTF_WHEEL, 30},
        {MOUSEEVENTF_WHEEL, 30},
        {MOUSEEVENTF_WHEEL, 30},
        {MOUSEEVENTF_WHEEL, 30}},
       "REL_WHEEL_HI_RES 30, SYN_REPORT 0, REL_WHEEL_HI_RES 30, SYN_REPORT 0, "
       "REL_WHEEL_HI_RES 30, SYN_REPORT 0, REL_WHEEL_HI_RES 30, REL_WHEEL 1, SYN_REPORT 0"},
      {"back and forth",
       {{MOUSEEVENTF_WHEEL, 60}, {MOUSEEVENTF_WHEEL, -100}, {MOUSEEVENTF_WHEEL, -80}},
       "REL_WHEEL_HI_RES 60, SYN_REPORT 0, REL_WHEEL_HI_RES -100, SYN_REPORT 0, "
       "REL_WHEEL_HI_RES -80, REL_WHEEL -1, SYN_REPORT 0"},
      // The two wheels keep their own parts.
      {"both wheels",
       {{MOUSEEVENTF_HWHEEL, 60}, {MOUSEEVENTF_WHEEL, 60}, {MOUSEEVENTF_HWHEEL, 60}},
       "REL_HWHEEL_HI_RES 60, SYN_REPORT 0, REL_WHEEL_HI_RES 60, SYN_REPORT 0, "
       "REL_HWHEEL_HI_RES 60, REL_HWHEEL 1, SYN_REPORT 0"},
      {"nothing", {{MOUSEEVENTF_WHEEL, 0}}, ""},
      {"a hand-edited amount",
       {{MOUSEEVENTF_WHEEL, 2000000000}},
       "REL_WHEEL_HI_RES 12000, REL_WHEEL 100, SYN_REPORT 0"},
  };
  for (const Case& c : cases) {
    UinputEvents events(kOne, Codes());
    std::vector<EvdevEvent> all;
    for (const Call& call : c.calls) {
      const auto some = events.Mouse(call.flags, static_cast<uint32_t>(call.data));
      all.insert(all.end(), some.begin(), some.end());
    }
    EXPECT_EQ(Names(all), c.events) << c.what;
  }
}

TEST(UinputEventsTest, KeysPressTheirKeyAndCodesWithoutOneNothing) {
  UinputEvents events(kOne, Codes());
  EXPECT_EQ(Names(events.Key(161, false)), "KEY_54 1, SYN_REPORT 0");
  EXPECT_EQ(Names(events.Key('A', true)), "KEY_30 0, SYN_REPORT 0");
  EXPECT_EQ(Names(events.Key('B', false)), "");
}

// The physical key of a scan code, whatever key the code has on the layout;
// a scan code the device has no key for falls back on the code's key.
TEST(UinputEventsTest, AScanCodePressesItsPhysicalKey) {
  struct Case {
    uint8_t vk;
    int scan;
    const char* events;
  };
  const Case cases[] = {
      {'A', 0x11, "KEY_17 1, SYN_REPORT 0"},     // W's place
      {'B', 0xE04D, "KEY_106 1, SYN_REPORT 0"},  // Right, which has no code here
      {'A', 0x4D, "KEY_77 1, SYN_REPORT 0"},     // without the extended block: keypad 6
      {'A', 0xE01D, "KEY_97 1, SYN_REPORT 0"},   // right Ctrl
      {'A', 0, "KEY_30 1, SYN_REPORT 0"},        // none: the code's key
      {'A', 0xE001, "KEY_30 1, SYN_REPORT 0"},   // no such key
      {'B', 0x7F, ""},                           // neither
  };
  UinputEvents events(kOne, Codes());
  for (const Case& c : cases) {
    EXPECT_EQ(Names(events.Key(c.vk, false, c.scan)), c.events) << c.scan;
  }
  EXPECT_EQ(Names(events.Key('A', true, 0x11)), "KEY_17 0, SYN_REPORT 0");
}

TEST(UinputEventsTest, RelativeMotionIsOneReportOfTheAxesThatMove) {
  EXPECT_EQ(Names(UinputEvents::Relative(5, -3)), "REL_X 5, REL_Y -3, SYN_REPORT 0");
  EXPECT_EQ(Names(UinputEvents::Relative(0, 40)), "REL_Y 40, SYN_REPORT 0");
  EXPECT_EQ(Names(UinputEvents::Relative(-1, 0)), "REL_X -1, SYN_REPORT 0");
  EXPECT_EQ(Names(UinputEvents::Relative(0, 0)), "");
}

}  // namespace
}  // namespace quillimo
