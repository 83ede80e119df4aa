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
// and the KBDLLHOOKSTRUCT's vkCode, flags and time.
std::optional<HookEvent> KeyHookEvent(uint32_t message, uint32_t vk, uint32_t flags,
                                      uint32_t time_ms);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WIN32_WIN32_HOOK_EVENTS_H_
