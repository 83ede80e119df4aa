// Keys as a keyboard sends them: which virtual keys Windows gets with the
// extended-key flag (scan codes prefixed E0 on the wire).
#ifndef QUILLIMO_PLATFORM_WIN32_WIN32_KEYS_H_
#define QUILLIMO_PLATFORM_WIN32_WIN32_KEYS_H_

#include <cstdint>

namespace quillimo {

// Whether a keyboard sends `vk` as an extended key. Without the flag,
// Windows and programs take the arrows, Insert, Delete, Home, End, Page Up
// and Page Down for the keypad keys of the same scan codes (which type
// digits with Num Lock on), and right Ctrl or Alt for the left ones. Keys of
// one code on both sides (Enter, Ctrl and Alt without a side) are taken as
// the main block's, which is what the recorder's codes mean.
bool IsExtendedKey(uint8_t vk);

// The KEYBDINPUT that keybd_event(vk, scan, flags) sends.
struct KeyInput {
  uint16_t vk = 0;
  uint16_t scan = 0;
  uint32_t flags = 0;  // KEYEVENTF_
  bool operator==(const KeyInput&) const = default;
};

// By the code (no KEYEVENTF_SCANCODE): the code with its scan code (`scan`,
// or the layout's) and the extended flag the key has. By the physical key:
// the scan code `scan` (in the extended block with KEYEVENTF_EXTENDEDKEY),
// or for scan 0 the one `vk` has on the layout; a code without one goes by
// the code. `map_virtual_key` is MapVirtualKeyW.
KeyInput KeyInputFor(uint8_t vk, uint8_t scan, uint32_t flags,
                     uint32_t (*map_virtual_key)(uint32_t code, uint32_t map_type));

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WIN32_WIN32_KEYS_H_
