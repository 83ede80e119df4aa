#include "platform/evdev/evdev_hook_events.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "platform/evdev/evdev_keys.h"

namespace quillimo {
namespace {

// A hook event as one line: "key down 65 A", "mouse wheel -120",
// "mouse left down", "mouse move relative 3,-2", "+injected" at the end for
// a replay's.
std::string Line(const HookEvent& e) {
  std::string line = e.message_name;
  if (e.is_key) line += " " + std::to_string(e.key_code) + " " + e.key_name;
  if (e.wheel_delta != 0) line += " " + std::to_string(e.wheel_delta);
  if (e.message_name == kMouseMoveRelative) {
    line += " " + std::to_string(e.dx) + "," + std::to_string(e.dy);
  }
  if (e.injected) line += " +injected";
  return line;
}

constexpr EvdevEvent Syn() { return {EV_SYN, SYN_REPORT, 0}; }

std::vector<int> UsTable() {
  std::vector<int> table(KEY_MAX + 1, 0);
  for (int code = 0; code <= KEY_MAX; ++code) table[code] = VirtualKeyForEvdevCode(code);
  return table;
}

TEST(EvdevTranslatorTest, EventsBecomeTheHooksMessagesFrameByFrame) {
  struct Case {
    const char* what;
    EvdevDeviceTraits traits;
    std::vector<EvdevEvent> events;
    std::vector<std::string> expected;
  };
  const std::vector<int> table = UsTable();
  const Case cases[] = {
      {"keys, with a repeat and the side-specific modifiers",
       {},
       {{EV_KEY, KEY_LEFTSHIFT, 1},
        Syn(),
        {EV_KEY, KEY_A, 1},
        Syn(),
        {EV_KEY, KEY_A, 2},
        Syn(),
        {EV_KEY, KEY_A, 0},
        {EV_KEY, KEY_LEFTSHIFT, 0},
        Syn(),
        {EV_KEY, KEY_RIGHTALT, 1},
        Syn()},
       {"key down 160 Lshift", "key down 65 A", "key down 65 A", "key up 65 A", "key up 160 Lshift",
        "key down 165 Rmenu"}},
      {"a key with no virtual-key code still comes, as code 0",
       {},
       {{EV_KEY, KEY_PROG1, 1}, Syn()},
       {"key down 0 VK_0"}},
      {"every button; a motion in the same frame comes first, once",
       {},
       {{EV_REL, REL_X, 3},
        {EV_REL, REL_Y, -2},
        {EV_KEY, BTN_LEFT, 1},
        Syn(),
        {EV_KEY, BTN_LEFT, 0},
        Syn(),
        {EV_KEY, BTN_RIGHT, 1},
        {EV_KEY, BTN_RIGHT, 0},
        Syn(),
        {EV_KEY, BTN_MIDDLE, 1},
        {EV_KEY, BTN_MIDDLE, 0},
        {EV_KEY, BTN_SIDE, 1},
        {EV_KEY, BTN_SIDE, 0},
        {EV_KEY, BTN_EXTRA, 1},
        {EV_KEY, BTN_EXTRA, 0},
        Syn(),
        {EV_KEY, BTN_BACK, 1},
        {EV_KEY, BTN_FORWARD, 0},
        Syn()},
       {"mouse move relative 3,-2", "mouse move", "mouse left down", "mouse left up",
        "mouse right down", "mouse right up", "mouse middle down", "mouse middle up",
        "mouse x1 down", "mouse x1 up", "mouse x2 down", "mouse x2 up", "mouse x1 down",
        "mouse x2 up"}},
      {"a wheel of whole notches: 120 a notch, positive away and to the right",
       {},
       {{EV_REL, REL_WHEEL, -1},
        Syn(),
        {EV_REL, REL_WHEEL, 2},
        Syn(),
        {EV_REL, REL_HWHEEL, 1},
        Syn(),
        {EV_REL, REL_WHEEL_HI_RES, 60},
        Syn()},
       {"mouse wheel -120", "mouse wheel 240", "mouse hwheel 120"}},
      {"a high-resolution wheel: its parts, and its notches not twice",
       {.hires_wheel = true, .hires_hwheel = true},
       {{EV_REL, REL_WHEEL_HI_RES, 30},
        Syn(),
        {EV_REL, REL_WHEEL_HI_RES, 90},
        {EV_REL, REL_WHEEL, 1},
        Syn(),
        {EV_REL, REL_HWHEEL_HI_RES, -120},
        {EV_REL, REL_HWHEEL, -1},
        Syn()},
       {"mouse wheel 30", "mouse wheel 90", "mouse hwheel -120"}},
      {"absolute motion (a tablet, our own device) moves too, once a frame",
       {.injected = true},
       {{EV_ABS, ABS_X, 100}, {EV_ABS, ABS_Y, 150}, Syn(), {EV_KEY, BTN_LEFT, 1}, Syn()},
       {"mouse move +injected", "mouse left down +injected"}},
      {"what is no event of ours: joystick and touch buttons, zero motion, a button's 2",
       {},
       {{EV_KEY, BTN_TOUCH, 1},
        {EV_KEY, BTN_TRIGGER, 1},
        {EV_REL, REL_X, 0},
        Syn(),
        {EV_KEY, BTN_LEFT, 2},
        {EV_MSC, MSC_SCAN, 30},
        {EV_LED, LED_CAPSL, 1},
        Syn()},
       {}},
      {"a frame the kernel dropped part of goes whole, up to its end",
       {},
       {{EV_KEY, KEY_A, 1},
        {EV_SYN, SYN_DROPPED, 0},
        {EV_KEY, KEY_B, 1},
        Syn(),
        {EV_KEY, KEY_C, 1},
        Syn()},
       {"key down 67 C"}},
      {"nothing comes before its frame ends", {}, {{EV_KEY, KEY_A, 1}, {EV_REL, REL_X, 1}}, {}},
      {"relative motion: summed over the frame, before the frame's one move; an axis alone",
       {},
       {{EV_REL, REL_X, 4},
        {EV_REL, REL_Y, 1},
        {EV_REL, REL_X, 3},
        {EV_KEY, BTN_LEFT, 1},
        {EV_REL, REL_Y, -6},
        Syn(),
        {EV_REL, REL_Y, -1},
        Syn()},
       {"mouse move relative 7,-5", "mouse move", "mouse left down", "mouse move relative 0,-1",
        "mouse move"}},
      {"motion that comes back within its frame moves, but not relatively",
       {},
       {{EV_REL, REL_X, 5}, {EV_REL, REL_X, -5}, Syn()},
       {"mouse move"}},
      {"absolute motion is no relative motion; a wheel is neither",
       {},
       {{EV_ABS, ABS_X, 10}, Syn(), {EV_REL, REL_WHEEL, 1}, {EV_REL, REL_DIAL, 3}, Syn()},
       {"mouse move", "mouse wheel 120"}},
      {"a dropped frame loses its relative motion too",
       {},
       {{EV_REL, REL_X, 9}, {EV_SYN, SYN_DROPPED, 0}, Syn(), {EV_REL, REL_X, 2}, Syn()},
       {"mouse move relative 2,0", "mouse move"}},
  };
  for (const Case& c : cases) {
    EvdevTranslator translator(c.traits, table);
    std::vector<HookEvent> out;
    uint32_t ms = 1000;
    for (const EvdevEvent& e : c.events) translator.Feed(e, ms++, &out);
    std::vector<std::string> lines;
    for (const HookEvent& e : out) lines.push_back(Line(e));
    EXPECT_EQ(lines, c.expected) << c.what;
  }
}

// The key's physical identity comes with it, whatever the table says.
TEST(EvdevTranslatorTest, KeysCarryTheirScanCodes) {
  std::vector<int> table(KEY_MAX + 1, 0);
  table[KEY_Z] = 'Y';  // a German map
  EvdevTranslator translator({}, table);
  std::vector<HookEvent> out;
  for (uint16_t code : {KEY_Z, KEY_RIGHT, KEY_RIGHTCTRL, KEY_PROG1}) {
    translator.Feed({EV_KEY, code, 1}, 1, &out);
    translator.Feed({EV_KEY, code, 0}, 2, &out);
  }
  translator.Feed(Syn(), 2, &out);
  std::vector<int> scans;
  for (const HookEvent& e : out) scans.push_back(e.scan);
  EXPECT_EQ(scans, (std::vector<int>{0x2C, 0x2C, 0xE04D, 0xE04D, 0xE01D, 0xE01D, 0, 0}));
  EXPECT_EQ(out[0].key_code, 'Y');
}

TEST(EvdevTranslatorTest, EachEventKeepsItsOwnTimeAndTheTableIsReadAtEveryKey) {
  std::vector<int> table(KEY_MAX + 1, 0);
  table[KEY_Z] = 'Z';
  EvdevTranslator translator({}, table);
  std::vector<HookEvent> out;
  translator.Feed({EV_KEY, KEY_Z, 1}, 500, &out);
  translator.Feed({EV_KEY, KEY_Z, 0}, 520, &out);
  translator.Feed(Syn(), 520, &out);
  // A new keymap (a German one puts Y where the US map has Z).
  table[KEY_Z] = 'Y';
  translator.Feed({EV_KEY, KEY_Z, 1}, 4294967295u, &out);
  translator.Feed(Syn(), 4294967295u, &out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].time_ms, 500u);
  EXPECT_EQ(out[1].time_ms, 520u);
  EXPECT_EQ(out[2].key_code, 'Y');
  EXPECT_EQ(out[2].time_ms, 4294967295u);
}

// The keypad reports what it typed: its digits with Num Lock on, the
// navigation codes with it off, as Windows reports them. A keyboard with
// the LED follows the LED (the compositor sets it); one without, its own
// Num Lock key.
TEST(EvdevTranslatorTest, TheKeypadReportsDigitsOrNavigationByNumLock) {
  std::vector<int> on = UsTable(), off(KEY_MAX + 1, 0);
  for (int code = 0; code <= KEY_MAX; ++code)
    off[code] = VirtualKeyForEvdevCodeWithoutNumLock(code);
  struct Case {
    const char* what;
    EvdevDeviceTraits traits;
    std::vector<EvdevEvent> events;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"LED off at open, then on",
       {.num_lock_led = true},
       {{EV_KEY, KEY_KP1, 1},
        {EV_KEY, KEY_KP7, 1},
        {EV_KEY, KEY_KPDOT, 1},
        Syn(),
        {EV_LED, LED_NUML, 1},
        Syn(),
        {EV_KEY, KEY_KP1, 1},
        {EV_KEY, KEY_KP7, 1},
        {EV_KEY, KEY_KPDOT, 1},
        Syn()},
       {"key down 35 End", "key down 36 Home", "key down 46 Delete", "key down 97 Numpad1",
        "key down 103 Numpad7", "key down 110 Decimal"}},
      {"LED on at open; the Num Lock key alone does not decide, the LED it lights does",
       {.num_lock_led = true, .num_lock = true},
       {{EV_KEY, KEY_KP5, 1},
        {EV_KEY, KEY_NUMLOCK, 1},
        {EV_KEY, KEY_NUMLOCK, 0},
        Syn(),
        {EV_KEY, KEY_KP5, 1},
        Syn(),
        {EV_LED, LED_NUML, 0},
        Syn(),
        {EV_KEY, KEY_KP5, 1},
        Syn()},
       {"key down 101 Numpad5", "key down 144 Numlock", "key up 144 Numlock",
        "key down 101 Numpad5", "key down 12 Clear"}},
      {"no LED: each press of Num Lock toggles it, a repeat does not",
       {},
       {{EV_KEY, KEY_KP0, 1},
        {EV_KEY, KEY_NUMLOCK, 1},
        {EV_KEY, KEY_NUMLOCK, 2},
        {EV_KEY, KEY_NUMLOCK, 0},
        {EV_KEY, KEY_KP0, 1},
        {EV_LED, LED_NUML, 0},
        {EV_KEY, KEY_NUMLOCK, 1},
        {EV_KEY, KEY_KP9, 1},
        Syn()},
       {"key down 45 Insert", "key down 144 Numlock", "key down 144 Numlock", "key up 144 Numlock",
        "key down 96 Numpad0", "key down 144 Numlock", "key down 33 Prior"}},
      {"keys off the keypad are the same either way",
       {},
       {{EV_KEY, KEY_END, 1},
        {EV_KEY, KEY_A, 1},
        {EV_KEY, KEY_KPENTER, 1},
        {EV_KEY, KEY_KPPLUS, 1},
        Syn()},
       {"key down 35 End", "key down 65 A", "key down 13 Return", "key down 107 Add"}},
  };
  for (const Case& c : cases) {
    EvdevTranslator translator(c.traits, on, off);
    std::vector<HookEvent> out;
    for (const EvdevEvent& e : c.events) translator.Feed(e, 1, &out);
    std::vector<std::string> lines;
    for (const HookEvent& e : out) lines.push_back(Line(e));
    EXPECT_EQ(lines, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quillimo
