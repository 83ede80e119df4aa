// The two global hotkeys: which keys can be chosen, the rule that keeps the
// start and stop keys apart, and what a key release does.
#ifndef QUILLIMO_SESSION_HOTKEYS_H_
#define QUILLIMO_SESSION_HOTKEYS_H_

#include <optional>
#include <string>

#include "options/hotkey_keys.h"

namespace quillimo {

inline constexpr int kDefaultStartChoice = 5;  // F8
inline constexpr int kDefaultStopChoice = 9;   // F12

// The selection to put in the choice the user just changed: `changed` when
// it differs from `other` (and from `third`, the record key's choice, when
// there is one: -1 is none), else the next such key, wrapping round from F12
// to F3.
int KeepApart(int changed, int other, int third = -1);

// A code field's text as a key code: a decimal whole number (sign and blanks
// allowed), or nothing.
std::optional<int> ParseKeyCode(const std::string& text);

// The repeat count that typing into `stimes` gives: the text as a decimal
// whole number (blanks before it and a sign allowed), held within the
// control's range 0 to 1000; nothing while the text is no number (the count
// stays as it was).
std::optional<int> TypedRepeatCount(const std::string& text);

enum class HotkeyAction { kNone, kStart, kStop };
// What the release of `vk` does, given the texts of the start and stop code
// fields. A field that holds no whole number matches no key.
HotkeyAction HotkeyActionFor(int vk, const std::string& start_text, const std::string& stop_text);

}  // namespace quillimo

#endif  // QUILLIMO_SESSION_HOTKEYS_H_
