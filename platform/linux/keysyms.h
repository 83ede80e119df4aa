// Virtual-key codes <-> keysyms, our own table, shared by every Linux
// backend: keysym values are the same numbers in X11 and in xkbcommon, so
// the table holds them as plain numbers and needs neither's headers.
// Injection goes virtual-key -> keysym -> the key of the running keymap that
// makes it; the hooks go key -> keysym -> virtual-key.
#ifndef QUILLIMO_PLATFORM_LINUX_KEYSYMS_H_
#define QUILLIMO_PLATFORM_LINUX_KEYSYMS_H_

#include <span>
#include <string>
#include <vector>

namespace quillimo {

// Xlib's KeySym (xkbcommon's xkb_keysym_t holds the same values).
using KeySym = unsigned long;

// The keysyms the table and its users name, by their X11/xkbcommon names.
namespace keysym {
inline constexpr KeySym kBackSpace = 0xff08;
inline constexpr KeySym kTab = 0xff09;
inline constexpr KeySym kClear = 0xff0b;
inline constexpr KeySym kReturn = 0xff0d;
inline constexpr KeySym kPause = 0xff13;
inline constexpr KeySym kScrollLock = 0xff14;
inline constexpr KeySym kSysReq = 0xff15;
inline constexpr KeySym kEscape = 0xff1b;
inline constexpr KeySym kHome = 0xff50;
inline constexpr KeySym kLeft = 0xff51;
inline constexpr KeySym kUp = 0xff52;
inline constexpr KeySym kRight = 0xff53;
inline constexpr KeySym kDown = 0xff54;
inline constexpr KeySym kPrior = 0xff55;
inline constexpr KeySym kNext = 0xff56;
inline constexpr KeySym kEnd = 0xff57;
inline constexpr KeySym kPrint = 0xff61;
inline constexpr KeySym kInsert = 0xff63;
inline constexpr KeySym kMenu = 0xff67;
inline constexpr KeySym kBreak = 0xff6b;
inline constexpr KeySym kNumLock = 0xff7f;
inline constexpr KeySym kKpSpace = 0xff80;
inline constexpr KeySym kKpEnter = 0xff8d;
inline constexpr KeySym kKpHome = 0xff95;  // to kKpDelete: the keypad without Num Lock
inline constexpr KeySym kKpBegin = 0xff9d;
inline constexpr KeySym kKpDelete = 0xff9f;
inline constexpr KeySym kKpMultiply = 0xffaa;
inline constexpr KeySym kKpAdd = 0xffab;
inline constexpr KeySym kKpSeparator = 0xffac;
inline constexpr KeySym kKpSubtract = 0xffad;
inline constexpr KeySym kKpDecimal = 0xffae;
inline constexpr KeySym kKpDivide = 0xffaf;
inline constexpr KeySym kKp0 = 0xffb0;  // to kKp0 + 9
inline constexpr KeySym kKpEqual = 0xffbd;
inline constexpr KeySym kF1 = 0xffbe;  // to kF1 + 23 (F24)
inline constexpr KeySym kShiftL = 0xffe1;
inline constexpr KeySym kShiftR = 0xffe2;
inline constexpr KeySym kControlL = 0xffe3;
inline constexpr KeySym kControlR = 0xffe4;
inline constexpr KeySym kCapsLock = 0xffe5;
inline constexpr KeySym kMetaL = 0xffe7;
inline constexpr KeySym kMetaR = 0xffe8;
inline constexpr KeySym kAltL = 0xffe9;
inline constexpr KeySym kAltR = 0xffea;
inline constexpr KeySym kSuperL = 0xffeb;
inline constexpr KeySym kSuperR = 0xffec;
inline constexpr KeySym kDelete = 0xffff;
inline constexpr KeySym kIsoLevel3Shift = 0xfe03;  // AltGr
inline constexpr KeySym kIsoLeftTab = 0xfe20;
inline constexpr KeySym kSpace = 0x20;
inline constexpr KeySym kApostrophe = 0x27;
inline constexpr KeySym kComma = 0x2c;
inline constexpr KeySym kMinus = 0x2d;
inline constexpr KeySym kPeriod = 0x2e;
inline constexpr KeySym kSlash = 0x2f;
inline constexpr KeySym k0 = 0x30;  // to k0 + 9
inline constexpr KeySym kSemicolon = 0x3b;
inline constexpr KeySym kLess = 0x3c;
inline constexpr KeySym kEqual = 0x3d;
inline constexpr KeySym kUpperA = 0x41;  // to kUpperA + 25
inline constexpr KeySym kBracketLeft = 0x5b;
inline constexpr KeySym kBackslash = 0x5c;
inline constexpr KeySym kBracketRight = 0x5d;
inline constexpr KeySym kGrave = 0x60;
inline constexpr KeySym kLowerA = 0x61;  // to kLowerA + 25
// The media, browser and application keys (XF86keysym.h's names).
inline constexpr KeySym kCancel = 0xff69;  // what the evdev maps put on the browser's Stop key
inline constexpr KeySym kXf86AudioLowerVolume = 0x1008ff11;
inline constexpr KeySym kXf86AudioMute = 0x1008ff12;
inline constexpr KeySym kXf86AudioRaiseVolume = 0x1008ff13;
inline constexpr KeySym kXf86AudioPlay = 0x1008ff14;
inline constexpr KeySym kXf86AudioStop = 0x1008ff15;
inline constexpr KeySym kXf86AudioPrev = 0x1008ff16;
inline constexpr KeySym kXf86AudioNext = 0x1008ff17;
inline constexpr KeySym kXf86HomePage = 0x1008ff18;
inline constexpr KeySym kXf86Mail = 0x1008ff19;
inline constexpr KeySym kXf86Search = 0x1008ff1b;
inline constexpr KeySym kXf86Calculator = 0x1008ff1d;
inline constexpr KeySym kXf86Back = 0x1008ff26;
inline constexpr KeySym kXf86Forward = 0x1008ff27;
inline constexpr KeySym kXf86Stop = 0x1008ff28;
inline constexpr KeySym kXf86Refresh = 0x1008ff29;
inline constexpr KeySym kXf86Sleep = 0x1008ff2f;
inline constexpr KeySym kXf86Favorites = 0x1008ff30;
inline constexpr KeySym kXf86AudioPause = 0x1008ff31;
inline constexpr KeySym kXf86AudioMedia = 0x1008ff32;
inline constexpr KeySym kXf86MyComputer = 0x1008ff33;
inline constexpr KeySym kXf86Explorer = 0x1008ff5d;
inline constexpr KeySym kXf86Reload = 0x1008ff73;
}  // namespace keysym

// The keysyms that can stand for `vk`, the preferred first (a key the
// keyboard map lacks may be found under the next). Empty for a code without
// a key of ours.
std::span<const KeySym> KeysymsForVirtualKey(int vk);

// The virtual-key code of one keysym, with the side-specific codes 160-165
// for the modifiers, as Windows low-level hooks report them; 0 if none.
int VirtualKeyForKeysym(KeySym keysym);

// The virtual-key code of a key whose keysyms, level by level, are `levels`
// (a row of the keyboard mapping; 0, NoSymbol, for an empty level). Level 0
// decides, except on keypad keys with Num Lock on, where the digit (or
// decimal) keysym of a shifted level names the key, as Windows reports
// VK_NUMPAD0 ... 9 then, and VK_END, VK_HOME ... without Num Lock. 0 if none.
int VirtualKeyForKeysyms(std::span<const KeySym> levels, bool num_lock);

// Every virtual-key code of the table, ascending.
std::vector<int> MappedVirtualKeys();

// One key of the running keyboard map.
struct MapKey {
  int keycode = 0;   // its XKB keycode (the X keycode; the evdev code + 8)
  std::string name;  // its XKB name ("RALT"); empty when unknown
  KeySym first = 0;  // its keysym on the first level of the first group
};

// The key that injects `vk` when the code stands for one physical key that
// the map may not be alone in carrying the keysyms of: for the right Alt
// (165) the key named RALT, when its first keysym is one of 165's. A German
// map has ISO_Level3_Shift (AltGr) both there and on the virtual LVL3 key; a
// US map has Alt_R there and AltGr only on LVL3, which would press a level-3
// shift instead of an Alt. 0 when `vk` has no such key or the map lacks it:
// the first key carrying the preferred keysym is used.
int PhysicalKeycode(int vk, std::span<const MapKey> keys);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_KEYSYMS_H_
