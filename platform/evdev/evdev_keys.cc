#include "platform/evdev/evdev_keys.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

namespace quillimo {

namespace {

enum class Way { kBoth, kToEvdev, kToVirtualKey };

struct Row {
  int vk;
  int code;
  Way way = Way::kBoth;
};

// One row a pairing; by virtual-key code.
// clang-format off
constexpr Row kRows[] = {
    {8, KEY_BACKSPACE},
    {9, KEY_TAB},
    // Windows reports the keypad 5 without Num Lock as Clear; it names the
    // key by its digit here, as the X11 hooks do.
    {12, KEY_KP5, Way::kToEvdev},
    {13, KEY_ENTER},
    {13, KEY_KPENTER, Way::kToVirtualKey},
    {16, KEY_LEFTSHIFT, Way::kToEvdev},
    {17, KEY_LEFTCTRL, Way::kToEvdev},
    {18, KEY_LEFTALT, Way::kToEvdev},
    {19, KEY_PAUSE},
    {20, KEY_CAPSLOCK},
    {27, KEY_ESC},
    {32, KEY_SPACE},
    {33, KEY_PAGEUP},
    {34, KEY_PAGEDOWN},
    {35, KEY_END},
    {36, KEY_HOME},
    {37, KEY_LEFT},
    {38, KEY_UP},
    {39, KEY_RIGHT},
    {40, KEY_DOWN},
    {44, KEY_SYSRQ},
    {45, KEY_INSERT},
    {46, KEY_DELETE},
    {'0', KEY_0}, {'1', KEY_1}, {'2', KEY_2}, {'3', KEY_3}, {'4', KEY_4},
    {'5', KEY_5}, {'6', KEY_6}, {'7', KEY_7}, {'8', KEY_8}, {'9', KEY_9},
    {'A', KEY_A}, {'B', KEY_B}, {'C', KEY_C}, {'D', KEY_D}, {'E', KEY_E},
    {'F', KEY_F}, {'G', KEY_G}, {'H', KEY_H}, {'I', KEY_I}, {'J', KEY_J},
    {'K', KEY_K}, {'L', KEY_L}, {'M', KEY_M}, {'N', KEY_N}, {'O', KEY_O},
    {'P', KEY_P}, {'Q', KEY_Q}, {'R', KEY_R}, {'S', KEY_S}, {'T', KEY_T},
    {'U', KEY_U}, {'V', KEY_V}, {'W', KEY_W}, {'X', KEY_X}, {'Y', KEY_Y},
    {'Z', KEY_Z},
    {91, KEY_LEFTMETA},
    {92, KEY_RIGHTMETA},
    {93, KEY_COMPOSE},  // the Menu key
    {95, KEY_SLEEP},
    {96, KEY_KP0}, {97, KEY_KP1}, {98, KEY_KP2}, {99, KEY_KP3}, {100, KEY_KP4},
    {101, KEY_KP5}, {102, KEY_KP6}, {103, KEY_KP7}, {104, KEY_KP8}, {105, KEY_KP9},
    {106, KEY_KPASTERISK},
    {107, KEY_KPPLUS},
    {108, KEY_KPCOMMA},
    {109, KEY_KPMINUS},
    {110, KEY_KPDOT},
    {111, KEY_KPSLASH},
    {112, KEY_F1}, {113, KEY_F2}, {114, KEY_F3}, {115, KEY_F4}, {116, KEY_F5},
    {117, KEY_F6}, {118, KEY_F7}, {119, KEY_F8}, {120, KEY_F9}, {121, KEY_F10},
    {122, KEY_F11}, {123, KEY_F12}, {124, KEY_F13}, {125, KEY_F14}, {126, KEY_F15},
    {127, KEY_F16}, {128, KEY_F17}, {129, KEY_F18}, {130, KEY_F19}, {131, KEY_F20},
    {132, KEY_F21}, {133, KEY_F22}, {134, KEY_F23}, {135, KEY_F24},
    {144, KEY_NUMLOCK},
    {145, KEY_SCROLLLOCK},
    {160, KEY_LEFTSHIFT},
    {161, KEY_RIGHTSHIFT},
    {162, KEY_LEFTCTRL},
    {163, KEY_RIGHTCTRL},
    {164, KEY_LEFTALT},
    {165, KEY_RIGHTALT},
    // The media, browser and application keys. The one-way keys are those
    // that xkeyboard-config's evdev maps give the same keysym as the code's
    // own key (a USB keyboard's My Computer key is KEY_FILE, a PS/2 one's
    // KEY_COMPUTER), so that a key reports here what it reports on X11.
    {166, KEY_BACK},
    {167, KEY_FORWARD},
    {168, KEY_REFRESH},
    {169, KEY_STOP},
    {169, KEY_CANCEL, Way::kToVirtualKey},
    {170, KEY_SEARCH},
    {171, KEY_BOOKMARKS},
    {172, KEY_HOMEPAGE},
    {173, KEY_MUTE},
    {174, KEY_VOLUMEDOWN},
    {175, KEY_VOLUMEUP},
    {176, KEY_NEXTSONG},
    {177, KEY_PREVIOUSSONG},
    {178, KEY_STOPCD},
    {179, KEY_PLAYPAUSE},
    {179, KEY_PLAYCD, Way::kToVirtualKey},
    {179, KEY_PAUSECD, Way::kToVirtualKey},
    {179, KEY_PLAY, Way::kToVirtualKey},
    {180, KEY_MAIL},
    {180, KEY_EMAIL, Way::kToVirtualKey},
    {181, KEY_MEDIA},
    {182, KEY_COMPUTER},
    {182, KEY_FILE, Way::kToVirtualKey},
    {183, KEY_CALC},
    {186, KEY_SEMICOLON},
    {187, KEY_EQUAL},
    {188, KEY_COMMA},
    {189, KEY_MINUS},
    {190, KEY_DOT},
    {191, KEY_SLASH},
    {192, KEY_GRAVE},
    {219, KEY_LEFTBRACE},
    {220, KEY_BACKSLASH},
    {221, KEY_RIGHTBRACE},
    {222, KEY_APOSTROPHE},
    {226, KEY_102ND},  // the key between left Shift and Z on ISO keyboards
};
// clang-format on

static_assert(KEY_MICMUTE == kLastEvdevKey && KEY_ESC == kFirstEvdevKey);

struct Tables {
  std::array<int, 256> to_evdev{};
  std::array<int, kLastEvdevKey + 1> to_vk{};
};

const Tables& MakeTables() {
  static const Tables tables = [] {
    Tables t;
    for (const Row& row : kRows) {
      if (row.way != Way::kToVirtualKey) t.to_evdev[row.vk] = row.code;
      if (row.way != Way::kToEvdev) t.to_vk[row.code] = row.vk;
    }
    return t;
  }();
  return tables;
}

}  // namespace

int EvdevCodeForVirtualKey(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return MakeTables().to_evdev[vk];
}

int VirtualKeyForEvdevCode(int code) {
  if (code < 0 || code > kLastEvdevKey) return 0;
  return MakeTables().to_vk[code];
}

int VirtualKeyForEvdevCodeWithoutNumLock(int code) {
  switch (code) {
    case KEY_KP0:
      return 45;  // Insert
    case KEY_KP1:
      return 35;  // End
    case KEY_KP2:
      return 40;  // Down
    case KEY_KP3:
      return 34;  // Page Down
    case KEY_KP4:
      return 37;  // Left
    case KEY_KP5:
      return 12;  // Clear
    case KEY_KP6:
      return 39;  // Right
    case KEY_KP7:
      return 36;  // Home
    case KEY_KP8:
      return 38;  // Up
    case KEY_KP9:
      return 33;  // Page Up
    case KEY_KPDOT:
      return 46;  // Delete
    default:
      return VirtualKeyForEvdevCode(code);
  }
}

std::vector<int> EvdevMappedVirtualKeys() {
  std::vector<int> codes;
  for (int vk = 0; vk < 256; ++vk) {
    if (EvdevCodeForVirtualKey(vk) != 0) codes.push_back(vk);
  }
  return codes;
}

}  // namespace quillimo
