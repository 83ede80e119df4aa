// The keys a hotkey may be: the window's start and stop keys and the record
// key option, which is stored by the key's name.
#ifndef QUILLIMO_OPTIONS_HOTKEY_KEYS_H_
#define QUILLIMO_OPTIONS_HOTKEY_KEYS_H_

#include <array>
#include <string>

namespace quillimo {

// The items of `choice_start` and `choice_stop`; entry i is virtual-key
// code 114 + i.
inline const std::array<std::string, 10> KEYS = {"F3", "F4", "F5",  "F6",  "F7",
                                                 "F8", "F9", "F10", "F11", "F12"};
inline constexpr int kFirstHotkeyCode = 114;

}  // namespace quillimo

#endif  // QUILLIMO_OPTIONS_HOTKEY_KEYS_H_
