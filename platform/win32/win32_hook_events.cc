#include "platform/win32/win32_hook_events.h"

// keys.h names the virtual-key codes itself (the macros would rewrite it).
#define NOVIRTUALKEYCODES
#include <windows.h>

#include "platform/keys.h"
#include "platform/scan_codes.h"

namespace quillimo {

std::optional<HookEvent> MouseHookEvent(uint32_t message, uint32_t mouse_data, uint32_t flags,
                                        uint32_t time_ms) {
  const bool x1 = HIWORD(mouse_data) == XBUTTON1;
  const bool x2 = HIWORD(mouse_data) == XBUTTON2;
  const char* name = nullptr;
  switch (message) {
    case WM_MOUSEMOVE:
      name = kMouseMove;
      break;
    case WM_LBUTTONDOWN:
      name = kMouseLeftDown;
      break;
    case WM_LBUTTONUP:
      name = kMouseLeftUp;
      break;
    case WM_RBUTTONDOWN:
      name = kMouseRightDown;
      break;
    case WM_RBUTTONUP:
      name = kMouseRightUp;
      break;
    case WM_MBUTTONDOWN:
      name = kMouseMiddleDown;
      break;
    case WM_MBUTTONUP:
      name = kMouseMiddleUp;
      break;
    case WM_MOUSEWHEEL:
      name = kMouseWheel;
      break;
    case WM_MOUSEHWHEEL:
      name = kMouseHWheel;
      break;
    case WM_XBUTTONDOWN:
      name = x1 ? kMouseX1Down : x2 ? kMouseX2Down : nullptr;
      break;
    case WM_XBUTTONUP:
      name = x1 ? kMouseX1Up : x2 ? kMouseX2Up : nullptr;
      break;
    default:
      break;
  }
  if (name == nullptr) return std::nullopt;
  HookEvent event;
  event.message_name = name;
  event.time_ms = time_ms;
  event.injected = (flags & (LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED)) != 0;
  if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
    event.wheel_delta = static_cast<int16_t>(HIWORD(mouse_data));
  }
  return event;
}

int ScanFromKeyHook(uint32_t scan_code, uint32_t flags) {
  // Windows reports the keys as the scan-code form has them: Num Lock
  // extended, Pause as 0x45 (its E1 1D 45 folded), Print Screen as E0 37 and
  // with Alt as 0x54. The left Ctrl that AltGr adds comes as 0x21D: the left
  // Ctrl's code with a bit that marks it as made up. The right Shift comes
  // marked extended, which it is not (a keyboard sends 36 alone; E0 36 is
  // the Shift a keyboard lets go of around an arrow).
  const int scan = static_cast<int>(scan_code & 0xff);
  if (scan == 0) return 0;
  if (scan == 0x36) return scan;
  return (flags & LLKHF_EXTENDED) ? (kExtendedScan | scan) : scan;
}

std::optional<HookEvent> KeyHookEvent(uint32_t message, uint32_t vk, uint32_t scan_code,
                                      uint32_t flags, uint32_t time_ms) {
  const char* name = nullptr;
  switch (message) {
    // Alt and F10, and keys held with Alt, come as the "system" messages.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      name = kKeyDown;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      name = kKeyUp;
      break;
    default:
      return std::nullopt;
  }
  HookEvent event;
  event.message_name = name;
  event.time_ms = time_ms;
  event.is_key = true;
  event.key_code = static_cast<int>(vk & 0xff);
  event.key_name = VirtualKeyName(event.key_code);
  event.scan = ScanFromKeyHook(scan_code, flags);
  event.injected = (flags & (LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED)) != 0;
  return event;
}

std::optional<HookEvent> RawMouseHookEvent(uint16_t flags, int32_t last_x, int32_t last_y,
                                           bool from_device, uint32_t time_ms) {
  // Absolute reports are positions on a 0-65535 scale, not motion.
  if ((flags & MOUSE_MOVE_ABSOLUTE) != 0) return std::nullopt;
  if (last_x == 0 && last_y == 0) return std::nullopt;
  HookEvent event;
  event.message_name = kMouseMoveRelative;
  event.time_ms = time_ms;
  event.dx = last_x;
  event.dy = last_y;
  event.injected = !from_device;
  return event;
}

}  // namespace quillimo
