#include "platform/x11/x11_keymap.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

namespace quillimo {
namespace {

KeySym First(int vk) {
  auto syms = KeysymsForVirtualKey(vk);
  return syms.empty() ? 0 : syms.front();
}

TEST(X11KeymapTest, InjectionTableSpotChecks) {
  struct Case {
    int vk;
    KeySym keysym;
  };
  const Case cases[] = {
      {'A', XK_a},          {'Z', XK_z},           {'0', XK_0},
      {'9', XK_9},          {112, XK_F1},          {123, XK_F12},
      {135, XK_F24},        {16, XK_Shift_L},      {17, XK_Control_L},
      {18, XK_Alt_L},       {161, XK_Shift_R},     {163, XK_Control_R},
      {164, XK_Alt_L},      {91, XK_Super_L},      {92, XK_Super_R},
      {93, XK_Menu},        {8, XK_BackSpace},     {12, XK_Clear},
      {13, XK_Return},      {19, XK_Pause},        {20, XK_Caps_Lock},
      {33, XK_Prior},       {34, XK_Next},         {37, XK_Left},
      {40, XK_Down},        {44, XK_Print},        {46, XK_Delete},
      {144, XK_Num_Lock},   {145, XK_Scroll_Lock}, {96, XK_KP_0},
      {105, XK_KP_9},       {106, XK_KP_Multiply}, {108, XK_KP_Separator},
      {110, XK_KP_Decimal}, {111, XK_KP_Divide},   {186, XK_semicolon},
      {187, XK_equal},      {192, XK_grave},       {219, XK_bracketleft},
      {222, XK_apostrophe}, {226, XK_less},
  };
  for (const Case& c : cases) EXPECT_EQ(First(c.vk), c.keysym) << "vk " << c.vk;
  // Clear falls back to the numpad 5 of maps without a Clear key.
  auto clear = KeysymsForVirtualKey(12);
  ASSERT_EQ(clear.size(), 2u);
  EXPECT_EQ(clear[1], static_cast<KeySym>(XK_KP_Begin));
}

// The right Alt presses the map's right Alt key as it is: AltGr where the
// layout puts it there, else an Alt; only the left Alt stays plain.
TEST(X11KeymapTest, RightAltIsAltGrWhereTheMapHasIt) {
  auto right = KeysymsForVirtualKey(165);
  EXPECT_EQ(std::vector<KeySym>(right.begin(), right.end()),
            (std::vector<KeySym>{XK_ISO_Level3_Shift, XK_Alt_R, XK_Alt_L}));

  // Keys of Xvfb's evdev maps, by layout.
  const MapKey lvl3{92, "LVL3", XK_ISO_Level3_Shift};
  const MapKey lalt{64, "LALT", XK_Alt_L};
  const MapKey menu{135, "MENU", XK_Menu};
  struct Case {
    const char* map;
    std::vector<MapKey> keys;
    int vk;
    int keycode;
  };
  const Case cases[] = {
      {"de: AltGr on both keys", {lalt, lvl3, {108, "RALT", XK_ISO_Level3_Shift}}, 165, 108},
      {"us: Alt_R on the key, AltGr only on LVL3", {lalt, lvl3, {108, "RALT", XK_Alt_R}}, 165, 108},
      {"RALT made Alt_L", {lvl3, {108, "RALT", XK_Alt_L}}, 165, 108},
      // The key is something else now: the keysym order decides.
      {"RALT as Compose", {lalt, lvl3, {108, "RALT", XK_Multi_key}}, 165, 0},
      {"no names (no XKB)", {{92, "", XK_ISO_Level3_Shift}, {108, "", XK_Alt_R}}, 165, 0},
      {"no keys", {}, 165, 0},
      {"the left Alt is found by keysym", {lalt, {108, "RALT", XK_Alt_R}}, 164, 0},
      {"nor the menu key", {menu}, 93, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PhysicalKeycode(c.vk, c.keys), c.keycode) << c.map;
}

TEST(X11KeymapTest, CodesWithoutKeyHaveNoKeysym) {
  for (int vk : {0, 1, 7, 10, 21, 47, 58, 64, 94, 136, 146, 159, 166, 185, 200, 255, 256, -1}) {
    EXPECT_TRUE(KeysymsForVirtualKey(vk).empty()) << "vk " << vk;
  }
}

// What the hooks report for a key must be the code that injects that key
// again, so a recording replays the keys it saw.
TEST(X11KeymapTest, EveryKeysymMapsBackToItsCode) {
  for (int vk : MappedVirtualKeys()) {
    auto syms = KeysymsForVirtualKey(vk);
    ASSERT_FALSE(syms.empty());
    int expected = vk;
    // The generic modifiers come back side-specific (the left key).
    if (vk == 16) expected = 160;
    if (vk == 17) expected = 162;
    if (vk == 18) expected = 164;
    EXPECT_EQ(VirtualKeyForKeysym(syms.front()), expected) << "vk " << vk;
  }
}

TEST(X11KeymapTest, ModifiersReportSideSpecificCodes) {
  EXPECT_EQ(VirtualKeyForKeysym(XK_Shift_L), 160);
  EXPECT_EQ(VirtualKeyForKeysym(XK_Shift_R), 161);
  EXPECT_EQ(VirtualKeyForKeysym(XK_Control_L), 162);
  EXPECT_EQ(VirtualKeyForKeysym(XK_Control_R), 163);
  EXPECT_EQ(VirtualKeyForKeysym(XK_Alt_L), 164);
  EXPECT_EQ(VirtualKeyForKeysym(XK_Alt_R), 165);
  EXPECT_EQ(VirtualKeyForKeysym(XK_ISO_Level3_Shift), 165);
}

TEST(X11KeymapTest, KeyboardMapRowsDecideByLevelZeroExceptOnTheKeypadWithNumLock) {
  struct Case {
    std::vector<KeySym> levels;
    int vk;          // with Num Lock on
    int vk_without;  // and off
  };
  const Case cases[] = {
      {{XK_a, XK_A}, 'A', 'A'},
      {{XK_1, XK_exclam}, '1', '1'},
      {{XK_comma, XK_less}, 188, 188},
      {{XK_less, XK_greater, XK_bar}, 226, 226},
      {{XK_Shift_R}, 161, 161},
      // The keypad types digits with Num Lock, and is the navigation block
      // without: VK_INSERT, VK_END ... as Windows reports them.
      {{XK_KP_Insert, XK_KP_0}, 96, 45},
      {{XK_KP_End, XK_KP_1}, 97, 35},
      {{XK_KP_Down, XK_KP_2}, 98, 40},
      {{XK_KP_Next, XK_KP_3}, 99, 34},
      {{XK_KP_Left, XK_KP_4}, 100, 37},
      {{XK_KP_Begin, XK_KP_5}, 101, 12},
      {{XK_KP_Right, XK_KP_6}, 102, 39},
      {{XK_KP_Home, XK_KP_7}, 103, 36},
      {{XK_KP_Up, XK_KP_8}, 104, 38},
      {{XK_KP_Prior, XK_KP_9}, 105, 33},
      {{XK_KP_Delete, XK_KP_Decimal}, 110, 46},
      {{XK_KP_Delete, XK_KP_Separator}, 108, 46},
      {{XK_KP_Add, XK_KP_Add}, 107, 107},
      {{XK_KP_Enter}, 13, 13},
      {{XK_Clear}, 12, 12},
      {{XK_KP_Begin}, 12, 12},
      {{0, XK_a}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    const KeySym first = c.levels.empty() ? 0 : c.levels[0];
    EXPECT_EQ(VirtualKeyForKeysyms(c.levels, true), c.vk) << "0x" << std::hex << first;
    EXPECT_EQ(VirtualKeyForKeysyms(c.levels, false), c.vk_without) << "0x" << std::hex << first;
  }
}

}  // namespace
}  // namespace quillimo
