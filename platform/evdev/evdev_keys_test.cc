#include "platform/evdev/evdev_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>
#include <string>

#include "platform/keys.h"
#include "platform/linux/keysyms.h"
#include "platform/scan_codes.h"

namespace quillimo {
namespace {

TEST(EvdevKeysTest, KeysByPositionOnAUsKeyboard) {
  struct Case {
    int vk;
    int code;
  };
  const Case cases[] = {
      {'A', KEY_A},          {'Q', KEY_Q},          {'Z', KEY_Z},         {'0', KEY_0},
      {'1', KEY_1},          {'9', KEY_9},          {8, KEY_BACKSPACE},   {9, KEY_TAB},
      {13, KEY_ENTER},       {19, KEY_PAUSE},       {20, KEY_CAPSLOCK},   {27, KEY_ESC},
      {32, KEY_SPACE},       {33, KEY_PAGEUP},      {34, KEY_PAGEDOWN},   {35, KEY_END},
      {36, KEY_HOME},        {37, KEY_LEFT},        {38, KEY_UP},         {39, KEY_RIGHT},
      {40, KEY_DOWN},        {44, KEY_SYSRQ},       {45, KEY_INSERT},     {46, KEY_DELETE},
      {91, KEY_LEFTMETA},    {92, KEY_RIGHTMETA},   {93, KEY_COMPOSE},    {96, KEY_KP0},
      {97, KEY_KP1},         {101, KEY_KP5},        {105, KEY_KP9},       {106, KEY_KPASTERISK},
      {107, KEY_KPPLUS},     {109, KEY_KPMINUS},    {110, KEY_KPDOT},     {111, KEY_KPSLASH},
      {112, KEY_F1},         {121, KEY_F10},        {122, KEY_F11},       {123, KEY_F12},
      {124, KEY_F13},        {135, KEY_F24},        {144, KEY_NUMLOCK},   {145, KEY_SCROLLLOCK},
      {160, KEY_LEFTSHIFT},  {161, KEY_RIGHTSHIFT}, {162, KEY_LEFTCTRL},  {163, KEY_RIGHTCTRL},
      {164, KEY_LEFTALT},    {165, KEY_RIGHTALT},   {186, KEY_SEMICOLON}, {187, KEY_EQUAL},
      {188, KEY_COMMA},      {189, KEY_MINUS},      {190, KEY_DOT},       {191, KEY_SLASH},
      {192, KEY_GRAVE},      {219, KEY_LEFTBRACE},  {220, KEY_BACKSLASH}, {221, KEY_RIGHTBRACE},
      {222, KEY_APOSTROPHE}, {226, KEY_102ND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvdevCodeForVirtualKey(c.vk), c.code) << "vk " << c.vk;
    EXPECT_EQ(VirtualKeyForEvdevCode(c.code), c.vk) << "code " << c.code;
  }
}

// Codes that name no one key press a key but are never reported; keys with
// two names report one.
TEST(EvdevKeysTest, OneWayPairings) {
  EXPECT_EQ(EvdevCodeForVirtualKey(16), KEY_LEFTSHIFT);
  EXPECT_EQ(EvdevCodeForVirtualKey(17), KEY_LEFTCTRL);
  EXPECT_EQ(EvdevCodeForVirtualKey(18), KEY_LEFTALT);
  EXPECT_EQ(EvdevCodeForVirtualKey(12), KEY_KP5);
  EXPECT_EQ(VirtualKeyForEvdevCode(KEY_KPENTER), 13);
  EXPECT_EQ(EvdevCodeForVirtualKey(13), KEY_ENTER);
  // Second keys of the media codes, as the evdev keymaps name them alike.
  struct Case {
    int code;
    int vk;
  };
  const Case second_keys[] = {
      {KEY_CANCEL, 169}, {KEY_PLAYCD, 179}, {KEY_PAUSECD, 179},
      {KEY_PLAY, 179},   {KEY_EMAIL, 180},  {KEY_FILE, 182},
  };
  for (const Case& c : second_keys) EXPECT_EQ(VirtualKeyForEvdevCode(c.code), c.vk) << c.code;
  EXPECT_EQ(EvdevCodeForVirtualKey(169), KEY_STOP);
  EXPECT_EQ(EvdevCodeForVirtualKey(179), KEY_PLAYPAUSE);
  EXPECT_EQ(EvdevCodeForVirtualKey(182), KEY_COMPUTER);
  // A key of its own that Windows has no code for is none of them.
  for (int code : {KEY_CONFIG, KEY_PROG1, KEY_WWW, KEY_EJECTCD}) {
    EXPECT_EQ(VirtualKeyForEvdevCode(code), 0) << code;
  }
  for (int code : {KEY_RESERVED, BTN_LEFT, KEY_MAX, -1, KEY_MICMUTE}) {
    EXPECT_EQ(VirtualKeyForEvdevCode(code), 0) << code;
  }
  for (int vk : {0, 1, 7, 255, 256, -1}) EXPECT_EQ(EvdevCodeForVirtualKey(vk), 0) << vk;
}

// A media, browser or application key is one key in every table: its
// code's name, the keysym X11 and Wayland inject it by, the kernel's key
// uinput presses, and the scan code (E0-prefixed, set 1) Windows reports for
// it, which the physical option stores.
TEST(EvdevKeysTest, MediaKeysAreOneKeyInEveryTable) {
  using namespace keysym;
  struct Case {
    int vk;
    const char* name;
    KeySym keysym;
    int code;
    int scan;
  };
  const Case cases[] = {
      {95, "Sleep", kXf86Sleep, KEY_SLEEP, 0xE05F},
      {166, "Browser_Back", kXf86Back, KEY_BACK, 0xE06A},
      {167, "Browser_Forward", kXf86Forward, KEY_FORWARD, 0xE069},
      {168, "Browser_Refresh", kXf86Reload, KEY_REFRESH, 0xE067},
      {169, "Browser_Stop", kXf86Stop, KEY_STOP, 0xE068},
      {170, "Browser_Search", kXf86Search, KEY_SEARCH, 0xE065},
      {171, "Browser_Favorites", kXf86Favorites, KEY_BOOKMARKS, 0xE066},
      {172, "Browser_Home", kXf86HomePage, KEY_HOMEPAGE, 0xE032},
      {173, "Volume_Mute", kXf86AudioMute, KEY_MUTE, 0xE020},
      {174, "Volume_Down", kXf86AudioLowerVolume, KEY_VOLUMEDOWN, 0xE02E},
      {175, "Volume_Up", kXf86AudioRaiseVolume, KEY_VOLUMEUP, 0xE030},
      {176, "Media_Next_Track", kXf86AudioNext, KEY_NEXTSONG, 0xE019},
      {177, "Media_Prev_Track", kXf86AudioPrev, KEY_PREVIOUSSONG, 0xE010},
      {178, "Media_Stop", kXf86AudioStop, KEY_STOPCD, 0xE024},
      {179, "Media_Play_Pause", kXf86AudioPlay, KEY_PLAYPAUSE, 0xE022},
      {180, "Launch_Mail", kXf86Mail, KEY_MAIL, 0xE06C},
      {181, "Launch_Media_Select", kXf86AudioMedia, KEY_MEDIA, 0xE06D},
      {182, "Launch_App1", kXf86MyComputer, KEY_COMPUTER, 0xE06B},
      {183, "Launch_App2", kXf86Calculator, KEY_CALC, 0xE021},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VirtualKeyName(c.vk), c.name);
    const auto syms = KeysymsForVirtualKey(c.vk);
    ASSERT_FALSE(syms.empty());
    EXPECT_EQ(syms.front(), c.keysym);
    EXPECT_EQ(VirtualKeyForKeysym(c.keysym), c.vk);
    EXPECT_EQ(EvdevCodeForVirtualKey(c.vk), c.code);
    EXPECT_EQ(VirtualKeyForEvdevCode(c.code), c.vk);
    EXPECT_EQ(ScanFromEvdevCode(c.code), c.scan);
    EXPECT_EQ(EvdevCodeFromScan(c.scan), c.code);
    // Without the extended block it is another key, or none.
    EXPECT_NE(EvdevCodeFromScan(c.scan & 0xFF), c.code);
  }
  // The codes around them that Windows leaves without a key.
  for (int vk : {94, 184, 185}) {
    EXPECT_EQ(VirtualKeyName(vk), "VK_" + std::to_string(vk));
    EXPECT_EQ(EvdevCodeForVirtualKey(vk), 0) << vk;
  }
}

// Every code with a key comes back as itself (but for the one-way ones) and
// presses a key our device can send; no two codes share a key.
TEST(EvdevKeysTest, EveryMappedCodeRoundTripsOnASendableKey) {
  const std::set<int> one_way = {12, 16, 17, 18};
  std::set<int> keys;
  const auto mapped = EvdevMappedVirtualKeys();
  for (int vk : mapped) {
    const int code = EvdevCodeForVirtualKey(vk);
    EXPECT_GE(code, kFirstEvdevKey) << vk;
    EXPECT_LE(code, kLastEvdevKey) << vk;
    if (one_way.count(vk)) continue;
    EXPECT_EQ(VirtualKeyForEvdevCode(code), vk) << vk;
    EXPECT_TRUE(keys.insert(code).second) << "vk " << vk << " shares key " << code;
  }
}

// The keys by position and the keysym table know the same codes: none that
// another Linux backend types is lost here, and none is typed only here.
TEST(EvdevKeysTest, TheSameCodesAsTheKeysymTable) {
  EXPECT_EQ(EvdevMappedVirtualKeys(), MappedVirtualKeys());
}

}  // namespace
}  // namespace quillimo
