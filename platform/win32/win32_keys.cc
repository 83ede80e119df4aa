#include "platform/win32/win32_keys.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quillimo {

bool is_extended_key(uint8_t vk) {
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

}  // namespace quillimo
