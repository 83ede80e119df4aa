// input.h comes first: windows.h defines the flag names it declares as
// macros, which would rewrite its declarations.
#include "platform/input.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/scan_codes.h"
#include "platform/win32/win32_keys.h"

namespace quillimo {

bool IsExtendedKey(uint8_t vk) {
  // Windows' list of the keys with the extended-key flag (right Ctrl and
  // Alt, the six keys and the arrows beside the keypad, Num Lock, Break,
  // Print Screen, keypad divide), with the keys that came after it with E0
  // scan codes: the Windows and menu keys, and the browser, media and
  // launch keys.
  switch (vk) {
    case VK_CANCEL:  // Break (Ctrl+Pause)
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_SNAPSHOT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_SLEEP:
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_RCONTROL:
    case VK_RMENU:
      return true;
    default:
      return vk >= VK_BROWSER_BACK && vk <= VK_LAUNCH_APP2;
  }
}

KeyInput KeyInputFor(uint8_t vk, uint8_t scan, uint32_t flags,
                     uint32_t (*map_virtual_key)(uint32_t code, uint32_t map_type)) {
  const uint32_t up = flags & KEYEVENTF_KEYUP;
  int physical = 0;  // scan-code form
  if (flags & KEYEVENTF_SCANCODE) {
    if (scan != 0) {
      physical = scan | ((flags & KEYEVENTF_EXTENDEDKEY) ? kExtendedScan : 0);
    } else if (const uint32_t found = map_virtual_key(vk, MAPVK_VK_TO_VSC_EX); found & 0xff) {
      // E0 or E1 in the high byte. The keys of the extended block are in it
      // on every layout; wine's lookup leaves the E0 out for most of them.
      const uint32_t prefix = (found >> 8) & 0xff;
      physical = static_cast<int>(found & 0xff);
      if (prefix == 0xE1) {
        physical = 0x45;  // Pause, E1 1D 45
      } else if (prefix == 0xE0 || IsExtendedKey(vk)) {
        physical |= kExtendedScan;
      }
    }
  }
  if (physical == 0) {
    // As a keyboard sends the key: with its scan code and, in the extended
    // block, the extended flag. Without them Windows takes an arrow for the
    // keypad's 4 and a program reading scan codes sees no key at all.
    // (A code asked for by its physical key that has none on this layout
    // goes this way too.)
    if (flags & KEYEVENTF_SCANCODE) flags &= ~(KEYEVENTF_SCANCODE | KEYEVENTF_EXTENDEDKEY);
    if (scan == 0) scan = static_cast<uint8_t>(map_virtual_key(vk, MAPVK_VK_TO_VSC));
    if (IsExtendedKey(vk)) flags |= KEYEVENTF_EXTENDEDKEY;
    return {vk, scan, flags};
  }
  // Scan code 0x45 alone is Num Lock to Windows' layouts (which report it
  // extended) and Pause is E1 1D 45, which no flag expresses: these two go
  // by their codes, with the scan code and flag a keyboard's have.
  if (physical == 0x45) return {VK_PAUSE, 0x45, up};
  if (physical == (kExtendedScan | 0x45)) {
    return {VK_NUMLOCK, 0x45, static_cast<uint32_t>(KEYEVENTF_EXTENDEDKEY) | up};
  }
  return {vk, static_cast<uint16_t>(physical & 0xff),
          KEYEVENTF_SCANCODE | ((physical & kExtendedScan) ? KEYEVENTF_EXTENDEDKEY : 0) | up};
}

}  // namespace quillimo
