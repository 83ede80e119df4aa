#include "platform/wayland/wayland_keymap.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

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
      {186, 59, "semicolon: Shift on the comma key"},
      {219, 17, "bracketleft: AltGr on the 8"},
      {173, 121, "mute"},
  };
  for (const Case& c : de_cases) EXPECT_EQ(de.KeycodeFor(c.vk), c.keycode) << "de: " << c.what;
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
