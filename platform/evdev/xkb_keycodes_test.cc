#include "platform/evdev/xkb_keycodes.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <stdexcept>
#include <tuple>

#include "platform/evdev/evdev_keys.h"
#include "platform/linux/keysyms.h"

namespace quillimo {
namespace {

// The injection table every Linux backend shares, as the chooser hands it in.
std::vector<uint32_t> Keysyms(int vk) {
  const auto syms = KeysymsForVirtualKey(vk);
  return std::vector<uint32_t>(syms.begin(), syms.end());
}

// The keymap a compositor with this layout hands its clients.
std::string KeymapText(const char* layout) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap != nullptr) {
    char* s = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = s;
    free(s);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

TEST(XkbKeycodesTest, EachCodeTakesTheKeyThatMakesItOnTheSessionsLayout) {
  struct Case {
    const char* layout;
    int vk;
    int code;
  };
  const Case cases[] = {
      {"us", 'Z', KEY_Z},
      {"us", 'Y', KEY_Y},
      {"us", 191, KEY_SLASH},
      {"us", 13, KEY_ENTER},
      {"us", 160, KEY_LEFTSHIFT},
      // The right Alt key is Alt_R on a US map, AltGr on a German one: the
      // key itself either way, not the map's level-3 key that no keyboard has.
      {"us", 165, KEY_RIGHTALT},
      {"de", 165, KEY_RIGHTALT},
      {"de", 'Z', KEY_Y},
      {"de", 'Y', KEY_Z},
      // VK_OEM_2 is "#" on German, as Windows' table has it: not the 7,
      // which has "/" shifted.
      {"de", 191, KEY_BACKSLASH},
      {"fr", 'A', KEY_Q},
      {"fr", 'Q', KEY_A},
      // The media keys, on any layout.
      {"us", 175, KEY_VOLUMEUP},
      {"de", 173, KEY_MUTE},
      {"fr", 179, KEY_PLAYPAUSE},
      {"us", 168, KEY_REFRESH},
      {"us", 169, KEY_STOP},
      {"us", 180, KEY_MAIL},
      {"us", 182, KEY_COMPUTER},
      {"us", 250, 0},
      {"us", 200, 0},
  };
  std::map<std::string, std::array<uint16_t, 256>> maps;
  for (const Case& c : cases) {
    if (!maps.count(c.layout)) {
      const std::string text = KeymapText(c.layout);
      ASSERT_FALSE(text.empty()) << "no XKB data for " << c.layout << " (xkb-data)";
      maps[c.layout] = EvdevCodesForKeymap(text, Keysyms);
    }
    EXPECT_EQ(maps[c.layout][c.vk], c.code) << c.layout << " vk " << c.vk;
  }
}

// Without a keymap the codes go by position, which is what a US map gives.
TEST(XkbKeycodesTest, ByPositionIsTheUsMap) {
  const auto us = EvdevCodesForKeymap(KeymapText("us"), Keysyms);
  const auto position = EvdevCodesByPosition();
  const int vks[] = {'A', 'Q', 'Y', 'Z', '7', 13, 160, 165, 191};
  for (int vk : vks) {
    EXPECT_EQ(position[vk], us[vk]) << "vk " << vk;
  }
}

int VkForLevels(const std::vector<uint32_t>& levels) {
  const std::vector<KeySym> syms(levels.begin(), levels.end());
  return VirtualKeyForKeysyms(syms, true);
}

TEST(XkbKeycodesTest, EachKeyReportsTheCodeItMakesOnTheSessionsLayout) {
  struct Case {
    const char* layout;
    int code;
    int vk;
  };
  const Case cases[] = {
      {"us", KEY_Z, 'Z'},         {"us", KEY_Y, 'Y'},         {"de", KEY_Z, 'Y'},
      {"de", KEY_Y, 'Z'},         {"fr", KEY_Q, 'A'},         {"fr", KEY_A, 'Q'},
      {"us", KEY_LEFTSHIFT, 160}, {"us", KEY_RIGHTCTRL, 163}, {"us", KEY_RIGHTALT, 165},
      {"de", KEY_RIGHTALT, 165},  {"us", KEY_KP7, 103},       {"us", KEY_F12, 123},
      {"us", KEY_ENTER, 13},      {"us", 0x2ff, 0},           {"us", KEY_VOLUMEDOWN, 174},
      {"de", KEY_NEXTSONG, 176},  {"us", KEY_FILE, 182},      {"us", KEY_CONFIG, 0},
  };
  std::map<std::string, std::vector<int>> tables;
  for (const Case& c : cases) {
    if (!tables.count(c.layout))
      tables[c.layout] = VirtualKeysForKeymap(KeymapText(c.layout), VkForLevels);
    EXPECT_EQ(tables[c.layout].at(c.code), c.vk) << c.layout << " code " << c.code;
  }
}

// The letter, digit and punctuation codes both ways on each layout, as
// Windows' layout tables place them; a code the layout has no key for is
// none, and a non-Latin layout has the letters at their US places.
TEST(XkbKeycodesTest, LayoutCodesAreTheKeysWindowsPutsThemOnBothWays) {
  struct Case {
    const char* layout;
    const char* name;                          // for messages
    std::vector<std::pair<int, int>> vk_code;  // both ways; code 0: no key
  };
  const Case cases[] = {
      {"us",
       "US",
       {{186, KEY_SEMICOLON},
        {189, KEY_MINUS},
        {219, KEY_LEFTBRACE},
        {'Z', KEY_Z},
        {226, KEY_102ND}}},
      {"de",
       "German",
       {{186, KEY_LEFTBRACE},
        {192, KEY_SEMICOLON},
        {222, KEY_APOSTROPHE},
        {219, KEY_MINUS},
        {221, KEY_EQUAL},
        {187, KEY_RIGHTBRACE},
        {191, KEY_BACKSLASH},
        {220, KEY_GRAVE},
        {189, KEY_SLASH},
        {226, KEY_102ND},
        {'Z', KEY_Y},
        {'Y', KEY_Z}}},
      {"fr",
       "French",
       {{186, KEY_RIGHTBRACE},
        {219, KEY_MINUS},
        {189, 0},
        {'A', KEY_Q},
        {'M', KEY_SEMICOLON},
        {188, KEY_M},
        {223, KEY_SLASH},
        {'1', KEY_1}}},
      {"ru", "Russian", {{'H', KEY_H}, {'I', KEY_I}, {186, KEY_SEMICOLON}, {188, KEY_COMMA}}},
  };
  for (const Case& c : cases) {
    const std::string text = KeymapText(c.layout);
    ASSERT_FALSE(text.empty()) << "no XKB data for " << c.layout;
    std::string name;
    const auto codes = EvdevCodesForKeymap(text, Keysyms, &name);
    EXPECT_EQ(name, c.name);
    const std::vector<int> vks = VirtualKeysForKeymap(text, VkForLevels);
    for (const auto& [vk, code] : c.vk_code) {
      EXPECT_EQ(codes[vk], code) << c.layout << " vk " << vk;
      if (code != 0) {
        EXPECT_EQ(vks.at(code), vk) << c.layout << " code " << code;
      }
    }
  }
}

// The hooks' two tables: the keypad's digits with Num Lock, its navigation
// codes without; the navigation block itself is the same in both.
TEST(XkbKeycodesTest, TheKeypadReportsByNumLock) {
  const std::string text = KeymapText("de");
  const std::vector<int> on = VirtualKeysForKeymap(text, VkForLevels);
  const std::vector<int> off = VirtualKeysForKeymap(text, [](const std::vector<uint32_t>& levels) {
    const std::vector<KeySym> syms(levels.begin(), levels.end());
    return VirtualKeyForKeysyms(syms, false);
  });
  const std::tuple<int, int, int> cases[] = {
      {KEY_KP1, 97, 35},    {KEY_KP7, 103, 36}, {KEY_KP5, 101, 12},     {KEY_KP0, 96, 45},
      {KEY_KPDOT, 110, 46}, {KEY_END, 35, 35},  {KEY_KPPLUS, 107, 107},
  };
  for (const auto& [code, with, without] : cases) {
    EXPECT_EQ(on.at(code), with) << "code " << code;
    EXPECT_EQ(off.at(code), without) << "code " << code;
  }
}

// A media key is the same key whether a backend goes by the session's
// keymap or by position without one, both ways.
TEST(XkbKeycodesTest, MediaKeysAreTheSameKeysByKeymapAndByPosition) {
  const std::string us = KeymapText("us");
  const auto codes = EvdevCodesForKeymap(us, Keysyms);
  const auto vks = VirtualKeysForKeymap(us, VkForLevels);
  std::vector<int> media = {95};
  for (int vk = 166; vk <= 183; ++vk) media.push_back(vk);
  for (int vk : media) {
    EXPECT_NE(codes[vk], 0) << "vk " << vk;
    EXPECT_EQ(codes[vk], EvdevCodeForVirtualKey(vk)) << "vk " << vk;
  }
  int seen = 0;
  for (int code = 0; code <= kLastEvdevKey; ++code) {
    const int vk = vks.at(code);
    if (vk != 95 && (vk < 166 || vk > 183)) continue;
    ++seen;
    EXPECT_EQ(VirtualKeyForEvdevCode(code), vk) << "code " << code;
  }
  EXPECT_GE(seen, static_cast<int>(media.size()));
}

TEST(XkbKeycodesTest, AKeymapThatDoesNotCompileIsAnError) {
  EXPECT_THROW(EvdevCodesForKeymap("xkb_keymap { nonsense", Keysyms), std::runtime_error);
  EXPECT_THROW(VirtualKeysForKeymap("", VkForLevels), std::runtime_error);
}

}  // namespace
}  // namespace quillimo
