// Virtual-key codes <-> X keysyms, our own table. Injection goes
// virtual-key -> keysym -> keycode of the running keyboard map; the hooks go
// keycode -> keysym -> virtual-key. Only this file pair knows the table.
#ifndef QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
#define QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_

#include <span>
#include <string>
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

// One key of the running keyboard map.
struct MapKey {
  int keycode = 0;
  std::string name;  // its XKB name ("RALT"); empty when unknown
  KeySym first = 0;  // its keysym on the first level of the first group
};

// The key that injects `vk` when the code stands for one physical key that
// the map may not be alone in carrying the keysyms of: for the right Alt
// (165) the key named RALT, when its first keysym is one of 165's. A German
// map has ISO_Level3_Shift (AltGr) both there and on the virtual LVL3 key; a
// US map has Alt_R there and AltGr only on LVL3, which would press a level-3
// shift instead of an Alt. 0 when `vk` has no such key or the map lacks it:
// the first key carrying the preferred keysym is used.
int PhysicalKeycode(int vk, std::span<const MapKey> keys);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
