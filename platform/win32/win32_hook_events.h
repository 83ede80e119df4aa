// Low-level hook data turned into hook events: the names and flags the rest
// of the system sees, the same as the X11 backend gives.
#ifndef QUILLIMO_PLATFORM_WIN32_WIN32_HOOK_EVENTS_H_
#define QUILLIMO_PLATFORM_WIN32_WIN32_HOOK_EVENTS_H_

#include <cstdint>
#include <optional>

#include "platform/hooks.h"

namespace quillimo {

// From a WH_MOUSE_LL call: the message (WM_LBUTTONDOWN ...) and the
// MSLLHOOKSTRUCT's mouseData, flags and time. Nothing for messages that
// carry no event of ours.
std::optional<HookEvent> MouseHookEvent(uint32_t message, uint32_t mouse_data, uint32_t flags,
                                        uint32_t time_ms);

// From a WH_KEYBOARD_LL call: the message (WM_KEYDOWN, WM_SYSKEYDOWN ...)
// and the KBDLLHOOKSTRUCT's vkCode, scanCode, flags and time.
std::optional<HookEvent> KeyHookEvent(uint32_t message, uint32_t vk, uint32_t scan_code,
                                      uint32_t flags, uint32_t time_ms);

// A KBDLLHOOKSTRUCT's scanCode and flags in scan-code form
// (platform/scan_codes.h); 0 when the event has none (input injected by
// virtual-key code alone).
int ScanFromKeyHook(uint32_t scan_code, uint32_t flags);

// From a WM_INPUT mouse report: the RAWMOUSE's usFlags, lLastX and lLastY,
// whether a device sent it (RAWINPUTHEADER.hDevice; none for SendInput) and
// the message's time. A "mouse move relative"; nothing for a device that
// reports where it is (a tablet, a remote desktop's mouse) or for a report
// without motion (a button's).
std::optional<HookEvent> RawMouseHookEvent(uint16_t flags, int32_t last_x, int32_t last_y,
                                           bool from_device, uint32_t time_ms);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WIN32_WIN32_HOOK_EVENTS_H_
