#include "platform/win32/win32_keys.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <set>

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
    EXPECT_EQ(is_extended_key(static_cast<uint8_t>(vk)), extended.count(vk) == 1) << "vk " << vk;
  }
}

}  // namespace
}  // namespace quillimo
