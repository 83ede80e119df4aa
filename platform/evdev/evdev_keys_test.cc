#include "platform/evdev/evdev_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>

#include "platform/keysyms.h"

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
  for (int code : {KEY_RESERVED, BTN_LEFT, KEY_MAX, -1, KEY_MICMUTE}) {
    EXPECT_EQ(VirtualKeyForEvdevCode(code), 0) << code;
  }
  for (int vk : {0, 1, 7, 255, 256, -1}) EXPECT_EQ(EvdevCodeForVirtualKey(vk), 0) << vk;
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
