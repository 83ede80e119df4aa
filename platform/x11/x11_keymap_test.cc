#include "platform/x11/x11_keymap.h"

#include <X11/XF86keysym.h>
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

// The media, browser and application keys, each by the keysyms that may
// stand for it (the evdev maps' own first), and back from each.
TEST(X11KeymapTest, MediaKeysMapBothWays) {
  struct Case {
    int vk;
    std::vector<KeySym> keysyms;
  };
  const Case cases[] = {
      {95, {XF86XK_Sleep}},
      {166, {XF86XK_Back}},
      {167, {XF86XK_Forward}},
      {168, {XF86XK_Reload, XF86XK_Refresh}},
      {169, {XF86XK_Stop, XK_Cancel}},
      {170, {XF86XK_Search}},
      {171, {XF86XK_Favorites}},
      {172, {XF86XK_HomePage}},
      {173, {XF86XK_AudioMute}},
      {174, {XF86XK_AudioLowerVolume}},
      {175, {XF86XK_AudioRaiseVolume}},
      {176, {XF86XK_AudioNext}},
      {177, {XF86XK_AudioPrev}},
      {178, {XF86XK_AudioStop}},
      {179, {XF86XK_AudioPlay, XF86XK_AudioPause}},
      {180, {XF86XK_Mail}},
      {181, {XF86XK_AudioMedia}},
      {182, {XF86XK_MyComputer, XF86XK_Explorer}},
      {183, {XF86XK_Calculator}},
  };
  for (const Case& c : cases) {
    const auto syms = KeysymsForVirtualKey(c.vk);
    EXPECT_EQ(std::vector<KeySym>(syms.begin(), syms.end()), c.keysyms) << "vk " << c.vk;
    for (KeySym ks : c.keysyms) {
      EXPECT_EQ(VirtualKeyForKeysym(ks), c.vk) << "keysym 0x" << std::hex << ks;
    }
  }
}

TEST(X11KeymapTest, CodesWithoutKeyHaveNoKeysym) {
  for (int vk : {0, 1, 7, 10, 21, 47, 58, 64, 94, 136, 146, 159, 184, 185, 200, 255, 256, -1}) {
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
      {{XK_KP_Delete, XK_KP_Separator}, 110, 46},  // German's keypad point
      {{XK_KP_Separator, XK_KP_Separator}, 108, 108},
      {{XK_KP_Add, XK_KP_Add}, 107, 107},
      {{XK_KP_Enter}, 13, 13},
      {{XK_Clear}, 12, 12},
      {{XK_KP_Begin}, 12, 12},
      {{0, XK_a}, 0, 0},
      {{XF86XK_AudioMute}, 173, 173},
      // The keys of the evdev maps whose keysym is a second one of its code.
      {{XF86XK_Reload}, 168, 168},
      {{XK_Cancel}, 169, 169},
      {{XF86XK_AudioPlay, XF86XK_AudioPause}, 179, 179},
      {{XF86XK_AudioPause}, 179, 179},
      {{XF86XK_Explorer}, 182, 182},
      // F13 on those maps, and a Tools key: not Windows' media select.
      {{XF86XK_Tools}, 0, 0},
      {{XF86XK_AudioMicMute}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    const KeySym first = c.levels.empty() ? 0 : c.levels[0];
    EXPECT_EQ(VirtualKeyForKeysyms(c.levels, true), c.vk) << "0x" << std::hex << first;
    EXPECT_EQ(VirtualKeyForKeysyms(c.levels, false), c.vk_without) << "0x" << std::hex << first;
  }
}

// A server's map in miniature: a few keys by XKB name and keycode (Xvfb's
// evdev ones), with their keysyms in the group in use.
std::vector<X11Key> MiniMap(bool german, bool named = true) {
  const char* block = german ? "^1234567890\xdf\xb4qwertzuiop\xfc+#asdfghjkl\xf6\xe4yxcvbnm,.-<"
                             : "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./<";
  const char* names[] = {"TLDE", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07",
                         "AE08", "AE09", "AE10", "AE11", "AE12", "AD01", "AD02", "AD03",
                         "AD04", "AD05", "AD06", "AD07", "AD08", "AD09", "AD10", "AD11",
                         "AD12", "BKSL", "AC01", "AC02", "AC03", "AC04", "AC05", "AC06",
                         "AC07", "AC08", "AC09", "AC10", "AC11", "AB01", "AB02", "AB03",
                         "AB04", "AB05", "AB06", "AB07", "AB08", "AB09", "AB10", "LSGT"};
  const int keycodes[] = {49, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26,
                          27, 28, 29, 30, 31, 32, 33, 34, 35, 51, 38, 39, 40, 41, 42, 43,
                          44, 45, 46, 47, 48, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 94};
  std::vector<X11Key> keys;
  for (int i = 0; i < 48; ++i) {
    keys.push_back(
        {keycodes[i], named ? names[i] : "", {static_cast<unsigned char>(block[i]), XK_A}});
  }
  keys.push_back({87, named ? "KP1" : "", {XK_KP_End, XK_KP_1}});
  keys.push_back({115, named ? "END" : "", {XK_End}});
  keys.push_back(
      {108, named ? "RALT" : "", {static_cast<KeySym>(german ? XK_ISO_Level3_Shift : XK_Alt_R)}});
  return keys;
}

TEST(X11KeymapTest, LettersAndPunctuationGoByWindowsTableForTheLayoutInUse) {
  const X11KeyboardMap us(MiniMap(false), "English (US)");
  const X11KeyboardMap de(MiniMap(true), "German");
  EXPECT_EQ(us.LayoutName(), "US");
  EXPECT_EQ(de.LayoutName(), "German");
  struct Case {
    int vk, us_keycode, de_keycode;
  } cases[] = {
      {186, 47, 34},  // VK_OEM_1: ";" on US, the Ü key on German
      {189, 20, 61},  // VK_OEM_MINUS
      {219, 34, 20},  // VK_OEM_4: "[", "ß"
      {'Z', 52, 29},   {'Y', 29, 52}, {'7', 16, 16}, {35, 115, 115},  // End: by keysym
      {97, 87, 87},                                                   // the keypad's 1
      {165, 108, 108}, {124, 0, 0},                                   // F13: no key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(us.KeycodeFor(c.vk), c.us_keycode) << "us vk " << c.vk;
    EXPECT_EQ(de.KeycodeFor(c.vk), c.de_keycode) << "de vk " << c.vk;
    for (bool num_lock : {false, true}) {
      if (c.us_keycode != 0 && c.vk != 97 && c.vk != 165) {
        EXPECT_EQ(us.VirtualKeys(num_lock)[c.us_keycode], c.vk) << "us key " << c.us_keycode;
        EXPECT_EQ(de.VirtualKeys(num_lock)[c.de_keycode], c.vk) << "de key " << c.de_keycode;
      }
    }
  }
  EXPECT_EQ(de.VirtualKeys(true)[87], 97);
  EXPECT_EQ(de.VirtualKeys(false)[87], 35);
}

TEST(X11KeymapTest, WithoutKeyNamesEveryCodeGoesByKeysym) {
  const X11KeyboardMap de(MiniMap(true, false), "German");
  EXPECT_EQ(de.KeycodeFor('Z'), 29);
  EXPECT_EQ(de.KeycodeFor(189), 61);       // the key with "-"
  EXPECT_EQ(de.KeycodeFor(186), 0);        // no ";" unshifted
  EXPECT_EQ(de.VirtualKeys(true)[34], 0);  // Ü: no code by keysym
  EXPECT_EQ(de.VirtualKeys(true)[29], 'Z');
}

}  // namespace
}  // namespace quillimo
