// Virtual-key codes <-> X keysyms, our own table. Injection goes
// virtual-key -> keysym -> keycode of the running keyboard map; the hooks go
// keycode -> keysym -> virtual-key. Only this file pair knows the table.
#ifndef QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
#define QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_

#include <span>
#include <vector>

namespace quillimo {

// Xlib's KeySym, without the macros of <X11/X.h> (None, Success ...) in
// every file that includes this.
using KeySym = unsigned long;

// The keysyms that can stand for `vk`, the preferred first (a key the
// keyboard map lacks may be found under the next). Empty for a code without
// a key of ours.
std::span<const KeySym> KeysymsForVirtualKey(int vk);

// The virtual-key code of one keysym, with the side-specific codes 160-165
// for the modifiers, as Windows low-level hooks report them; 0 if none.
int VirtualKeyForKeysym(KeySym keysym);

// The virtual-key code of a key whose keysyms, level by level, are `levels`
// (a row of the keyboard mapping; 0, NoSymbol, for an empty level). Level 0
// decides, except on keypad keys, where the digit (or decimal) keysym wins
// over the navigation one that level 0 holds without Num Lock. 0 if none.
int VirtualKeyForKeysyms(std::span<const KeySym> levels);

// Every virtual-key code of the table, ascending.
std::vector<int> MappedVirtualKeys();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
