#include "platform/input.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>
#include <utility>

#include "platform/win32/win32_keys.h"

namespace quillimo {
namespace {

TEST(Win32KeysTest, ExactlyTheExtendedBlockCarriesTheFlag) {
  // Every code: the ones a keyboard sends with E0, and no other (letters,
  // digits, the keypad, Enter, Shift, Ctrl and Alt without a side, Pause).
  const std::set<int> extended = {VK_CANCEL, VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP,
                                  VK_RIGHT, VK_DOWN, VK_SNAPSHOT, VK_INSERT, VK_DELETE, VK_LWIN,
                                  VK_RWIN, VK_APPS, VK_SLEEP, VK_DIVIDE, VK_NUMLOCK, VK_RCONTROL,
                                  VK_RMENU,
                                  // Browser, volume, media and launch keys.
                                  0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0,
                                  0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
  for (int vk = 0; vk < 256; ++vk) {
    EXPECT_EQ(IsExtendedKey(static_cast<uint8_t>(vk)), extended.count(vk) == 1) << "vk " << vk;
  }
}

// MapVirtualKeyW of a US layout, as far as the cases below ask.
uint32_t UsLayout(uint32_t code, uint32_t map_type) {
  static const std::map<std::pair<uint32_t, uint32_t>, uint32_t> kLayout = {
      {{'A', MAPVK_VK_TO_VSC}, 0x1e},
      {{'A', MAPVK_VK_TO_VSC_EX}, 0x1e},
      {{VK_LEFT, MAPVK_VK_TO_VSC}, 0x4b},
      {{VK_LEFT, MAPVK_VK_TO_VSC_EX}, 0xe04b},
      {{VK_RCONTROL, MAPVK_VK_TO_VSC}, 0x1d},
      {{VK_RCONTROL, MAPVK_VK_TO_VSC_EX}, 0xe01d},
      {{VK_PAUSE, MAPVK_VK_TO_VSC}, 0x45},
      {{VK_PAUSE, MAPVK_VK_TO_VSC_EX}, 0xe11d},
      {{VK_NUMLOCK, MAPVK_VK_TO_VSC}, 0x45},
      {{VK_NUMLOCK, MAPVK_VK_TO_VSC_EX}, 0xe045},
      // A lookup that leaves the prefix out.
      {{VK_DIVIDE, MAPVK_VK_TO_VSC}, 0x35},
      {{VK_DIVIDE, MAPVK_VK_TO_VSC_EX}, 0x35},
  };
  const auto found = kLayout.find({code, map_type});
  return found == kLayout.end() ? 0 : found->second;
}

TEST(Win32KeysTest, KeyInputByCodeOrByPhysicalKey) {
  constexpr uint32_t kUp = KEYEVENTF_KEYUP;
  constexpr uint32_t kExt = KEYEVENTF_EXTENDEDKEY;
  constexpr uint32_t kScan = KEYEVENTF_SCANCODE;
  const struct {
    uint8_t vk;
    uint8_t scan;
    uint32_t flags;
    KeyInput sent;
  } table[] = {
      // By the code: the layout's scan code, the extended flag by the code.
      {'A', 0, 0, {'A', 0x1e, 0}},
      {'A', 0, kUp, {'A', 0x1e, kUp}},
      {VK_LEFT, 0, 0, {VK_LEFT, 0x4b, kExt}},
      {VK_LEFT, 0, kUp, {VK_LEFT, 0x4b, kExt | kUp}},
      {'A', 0x30, 0, {'A', 0x30, 0}},  // a scan code given is kept
      // By the physical key: the scan code given, whatever the layout has.
      {'W', 0x11, kScan, {'W', 0x11, kScan}},
      {'Y', 0x15, kScan | kUp, {'Y', 0x15, kScan | kUp}},
      {VK_RIGHT, 0x4d, kScan | kExt, {VK_RIGHT, 0x4d, kScan | kExt}},
      {VK_RIGHT, 0x4d, kScan | kExt | kUp, {VK_RIGHT, 0x4d, kScan | kExt | kUp}},
      // Scan 0: the key the code has on the layout, E0 from the lookup ...
      {'A', 0, kScan, {'A', 0x1e, kScan}},
      {VK_LEFT, 0, kScan | kUp, {VK_LEFT, 0x4b, kScan | kExt | kUp}},
      {VK_RCONTROL, 0, kScan, {VK_RCONTROL, 0x1d, kScan | kExt}},
      // ... or from the code where the lookup leaves it out.
      {VK_DIVIDE, 0, kScan, {VK_DIVIDE, 0x35, kScan | kExt}},
      // Pause and Num Lock go by their codes (scan 0x45 alone is Num Lock
      // to Windows), the key deciding which.
      {VK_PAUSE, 0x45, kScan, {VK_PAUSE, 0x45, 0}},
      {'A', 0x45, kScan | kUp, {VK_PAUSE, 0x45, kUp}},
      {VK_PAUSE, 0, kScan, {VK_PAUSE, 0x45, 0}},
      {VK_NUMLOCK, 0x45, kScan | kExt, {VK_NUMLOCK, 0x45, kExt}},
      {VK_NUMLOCK, 0, kScan | kUp, {VK_NUMLOCK, 0x45, kExt | kUp}},
      // A code without a key on the layout goes by the code.
      {0xff, 0, kScan, {0xff, 0, 0}},
      {VK_F24, 0, kScan | kUp, {VK_F24, 0, kUp}},
  };
  for (const auto& row : table) {
    const KeyInput sent = KeyInputFor(row.vk, row.scan, row.flags, UsLayout);
    EXPECT_EQ(sent, row.sent) << "vk " << int{row.vk} << " scan " << int{row.scan} << " flags "
                              << row.flags << ": sent vk " << sent.vk << " scan " << sent.scan
                              << " flags " << sent.flags;
  }
}

}  // namespace
}  // namespace quillimo
