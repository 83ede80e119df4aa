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
bool is_extended_key(uint8_t vk);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WIN32_WIN32_KEYS_H_
