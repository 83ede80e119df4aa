#include "platform/wayland/wayland_keymap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <xkbcommon/xkbcommon.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"

namespace quillimo {
namespace {

// Keycodes are XKB's (evdev + 8), on xkeyboard-config's evdev maps.
TEST(WaylandKeymapTest, EachCodeFindsTheKeyThatMakesItOnTheLayout) {
  struct Case {
    int vk;
    int keycode;
    const char* what;
  };
  const WaylandKeymap us = WaylandKeymap::FromNames("us");
  const Case us_cases[] = {
      {'A', 38, "a"},
      {'Z', 52, "z"},
      {'0', 19, "0"},
      {16, 50, "Shift: the left one"},
      {160, 50, "left Shift"},
      {161, 62, "right Shift"},
      {17, 37, "Control"},
      {163, 105, "right Control"},
      {18, 64, "Alt"},
      {165, 108, "right Alt: the RALT key (Alt_R), not the LVL3 key with AltGr"},
      {13, 36, "Return"},
      {32, 65, "space"},
      {112, 67, "F1"},
      {123, 96, "F12"},
      {96, 90, "keypad 0: on its key's second level"},
      {186, 47, "semicolon"},
      {226, 94, "less, the key beside the left Shift"},
      {175, 123, "volume up: XF86AudioRaiseVolume"},
      {179, 172, "play/pause: XF86AudioPlay on KEY_PLAYPAUSE, not on KEY_PLAYCD"},
      {169, 136, "browser stop: Cancel on KEY_STOP"},
      {183, 148, "calculator"},
      {200, 0, "no key of the table"},
      {0, 0, "no key"},
      {-1, 0, "out of range"},
      {256, 0, "out of range"},
  };
  for (const Case& c : us_cases) EXPECT_EQ(us.KeycodeFor(c.vk), c.keycode) << "us: " << c.what;

  const WaylandKeymap de = WaylandKeymap::FromNames("de");
  const Case de_cases[] = {
      {'Z', 29, "z, where a US map has y"},
      {'Y', 52, "y"},
      {165, 108, "right Alt: AltGr on the RALT key"},
      // The codes as Windows' German table has them, not the keys with
      // ";" and "[" on some level (Shift on the comma, AltGr on the 8).
      {186, 34, "VK_OEM_1: the Ü key"},
      {219, 20, "VK_OEM_4: the ß key"},
      {173, 121, "mute"},
  };
  for (const Case& c : de_cases) EXPECT_EQ(de.KeycodeFor(c.vk), c.keycode) << "de: " << c.what;
}

// What each layout-dependent code types, pressed alone, on each layout: the
// key Windows' table of the layout puts it on. A code without a key there
// is said once by the layout's name; non-Latin layouts type their own
// letter of the US key.
TEST(WaylandKeymapTest, LayoutCodesTypeWhatWindowsTypesOnTheSameLayout) {
  struct Case {
    const char* layout;
    const char* name;
    std::vector<std::pair<int, char32_t>> typed;  // 0: no key
  };
  const Case cases[] = {
      {"us", "US", {{186, ';'}, {189, '-'}, {219, '['}, {'Z', 'z'}, {'Y', 'y'}, {222, '\''}}},
      {"de",
       "German",
       {{186, U'ü'},
        {189, '-'},
        {219, U'ß'},
        {'Z', 'z'},
        {'Y', 'y'},
        {192, U'ö'},
        {222, U'ä'},
        {187, '+'},
        {191, '#'},
        {226, '<'},
        {188, ','}}},
      {"fr",
       "French",
       {{186, '$'},
        {189, 0},
        {219, ')'},
        {'Z', 'z'},
        {'Y', 'y'},
        {'A', 'a'},
        {'M', 'm'},
        {188, ','},
        {190, ';'},
        {191, ':'},
        {223, '!'},
        {'1', '&'}}},
      {"ru", "Russian", {{'H', U'р'}, {'I', U'ш'}, {'E', U'у'}, {186, U'ж'}, {'1', '1'}}},
  };
  for (const Case& c : cases) {
    const WaylandKeymap keymap = WaylandKeymap::FromNames(c.layout);
    for (const auto& [vk, ch] : c.typed) {
      const int keycode = keymap.KeycodeFor(vk);
      if (ch == 0) {
        EXPECT_EQ(keycode, 0) << c.layout << " vk " << vk;
        EXPECT_EQ(keymap.MissingKeyMessage(vk), "no key for virtual-key code " +
                                                    std::to_string(vk) + " (" + VirtualKeyName(vk) +
                                                    ") on the layout " + c.name + "; not injected");
        continue;
      }
      ASSERT_NE(keycode, 0) << c.layout << " vk " << vk;
      EXPECT_EQ(xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keymap.KeysymOf(keycode))),
                static_cast<uint32_t>(ch))
          << c.layout << " vk " << vk;
    }
  }
  // A code of no layout key keeps the plain line.
  EXPECT_EQ(WaylandKeymap::FromNames("fr").MissingKeyMessage(200),
            "no key for virtual-key code 200 on this keyboard; not injected");
}

// The keypad's digit codes type their digits whatever Num Lock is: locked
// for the press when it is off, nothing added when it is on. The
// navigation codes are the navigation block's keys either way.
TEST(WaylandKeymapTest, KeypadDigitsAreTypedWithNumLockLockedForTheirPress) {
  constexpr int kKp1 = 87, kKp7 = 79, kNumLock = 77, kShiftL = 50, kEnd = 115;
  for (const char* layout : {"us", "de"}) {
    WaylandKeymap keymap = WaylandKeymap::FromNames(layout);
    ASSERT_NE(keymap.NumLockMask(), 0u) << layout;
    EXPECT_EQ(keymap.KeycodeFor(97), kKp1) << layout;
    EXPECT_EQ(keymap.KeycodeFor(103), kKp7) << layout;
    EXPECT_EQ(keymap.KeycodeFor(35), kEnd) << layout;
    EXPECT_EQ(keymap.KeysymOf(kKp1), 0xff9cu) << layout << ": KP_End without Num Lock";

    keymap.Update(kShiftL, true);
    const std::optional<KeyModifiers> press = keymap.PressModifiers(97);
    ASSERT_TRUE(press.has_value()) << layout;
    EXPECT_EQ(press->depressed, keymap.Modifiers().depressed) << "Shift stays held";
    EXPECT_EQ(press->locked, keymap.NumLockMask());
    keymap.Update(kShiftL, false);
    const KeyModifiers with = *keymap.PressModifiers(103);
    EXPECT_EQ(keymap.KeysymWith(kKp1, with), keysym::kKp0 + 1) << layout;
    EXPECT_EQ(keymap.KeysymWith(kKp7, with), keysym::kKp0 + 7) << layout;
    EXPECT_FALSE(keymap.PressModifiers(35)) << "End is no keypad digit";
    EXPECT_FALSE(keymap.PressModifiers('1'));
    EXPECT_TRUE(keymap.PressModifiers(110) || keymap.KeycodeFor(110) == 0) << layout;

    // Num Lock locked by its own key: nothing to add, and the keys type digits.
    keymap.Update(kNumLock, true);
    keymap.Update(kNumLock, false);
    EXPECT_EQ(keymap.Modifiers().locked, keymap.NumLockMask());
    EXPECT_FALSE(keymap.PressModifiers(97)) << layout;
    EXPECT_EQ(keymap.KeysymOf(kKp1), keysym::kKp0 + 1) << layout;
  }
}

// A physical key is the same key on every layout; one the keymap lacks is
// none.
TEST(WaylandKeymapTest, AScanCodeIsItsPhysicalKeyOnAnyLayout) {
  struct Case {
    int scan;
    int keycode;
    const char* what;
  };
  const Case cases[] = {
      {0x11, 25, "W's place"},
      {0x15, 29, "Y on a US keyboard, Z on a German one"},
      {0xE04D, 114, "Right"},
      {0x4D, 85, "keypad 6: the same scan code outside the extended block"},
      {0xE038, 108, "right Alt"},
      {0x76, 202, "F24"},
      {0, 0, "none"},
      {0x7F, 0, "no key has it"},
  };
  for (const char* layout : {"us", "de"}) {
    const WaylandKeymap keymap = WaylandKeymap::FromNames(layout);
    for (const Case& c : cases) {
      EXPECT_EQ(keymap.KeycodeForScan(c.scan), c.keycode) << layout << ": " << c.what;
    }
  }
}

// The state follows the keys, so the modifiers sent with them make Shift+a
// an "A" and AltGr+q an "@" on a German map.
TEST(WaylandKeymapTest, ModifiersFollowTheKeys) {
  constexpr int kShiftL = 50, kA = 38, kQ = 24, kRalt = 108, kCapsLock = 66;
  WaylandKeymap us = WaylandKeymap::FromNames("us");
  EXPECT_EQ(us.Modifiers(), KeyModifiers{});
  const KeyModifiers shifted = us.Update(kShiftL, true);
  EXPECT_NE(shifted.depressed, 0u);
  EXPECT_EQ(shifted.locked, 0u);
  EXPECT_EQ(us.KeysymOf(kA), keysym::kUpperA);
  EXPECT_EQ(us.Update(kShiftL, false), KeyModifiers{});
  EXPECT_EQ(us.KeysymOf(kA), keysym::kLowerA);
  // Caps Lock locks on its press and stays after its release.
  us.Update(kCapsLock, true);
  const KeyModifiers locked = us.Update(kCapsLock, false);
  EXPECT_EQ(locked.depressed, 0u);
  EXPECT_NE(locked.locked, 0u);
  EXPECT_EQ(us.KeysymOf(kA), keysym::kUpperA);
  us.Update(kCapsLock, true);
  EXPECT_EQ(us.Update(kCapsLock, false), KeyModifiers{});

  WaylandKeymap de = WaylandKeymap::FromNames("de");
  EXPECT_EQ(de.KeysymOf(kQ), keysym::kLowerA + ('q' - 'a'));
  EXPECT_NE(de.Update(kRalt, true).depressed, 0u);
  EXPECT_EQ(de.KeysymOf(kQ), KeySym{'@'});
  de.Update(kRalt, false);
  EXPECT_EQ(de.KeysymOf(kQ), keysym::kLowerA + ('q' - 'a'));
}

// What the compositor hands over (text with a NUL at its end) and what the
// virtual keyboard uploads (Text()) are the same map.
TEST(WaylandKeymapTest, TextRoundTripsAndBadTextIsRefused) {
  const std::string text = WaylandKeymap::FromNames("de").Text();
  ASSERT_NE(text.find("xkb_keymap"), std::string::npos);
  const WaylandKeymap back = WaylandKeymap::FromText(text + std::string(1, '\0') + "junk");
  EXPECT_EQ(back.KeycodeFor('Z'), 29);
  EXPECT_EQ(back.KeycodeFor(165), 108);
  EXPECT_THROW(WaylandKeymap::FromText("xkb_keymap { oops"), std::runtime_error);
  EXPECT_THROW(WaylandKeymap::FromText(""), std::runtime_error);
  EXPECT_THROW(WaylandKeymap::FromNames("no-such-layout"), std::runtime_error);
}

// Without a seat keyboard the default names apply, which XKB_DEFAULT_LAYOUT
// changes, as the message for that case says.
TEST(WaylandKeymapTest, DefaultNamesFollowTheEnvironment) {
  const char* before = getenv("XKB_DEFAULT_LAYOUT");
  const std::string saved = before != nullptr ? before : "";
  setenv("XKB_DEFAULT_LAYOUT", "de", 1);
  const WaylandKeymap de = WaylandKeymap::FromNames();
  if (before != nullptr) {
    setenv("XKB_DEFAULT_LAYOUT", saved.c_str(), 1);
  } else {
    unsetenv("XKB_DEFAULT_LAYOUT");
  }
  EXPECT_EQ(de.KeycodeFor('Z'), 29);
  EXPECT_EQ(de.LayoutName(), "German");
}

}  // namespace
}  // namespace quillimo
