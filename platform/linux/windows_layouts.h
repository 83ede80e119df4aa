// Where the layout-dependent virtual-key codes (the letters, the digits and
// the OEM punctuation codes) are on the keyboard a Linux session has, as
// Windows' own layout tables place them, so that one script means the same
// keys on Windows and on Linux with the same layout. On German, VK_OEM_1 is
// the Ü key; pressing the key that has ";" on some level (US's meaning of
// the code) would type neither the recorded character nor the same key.
//
// Keys are named by their XKB names ("AD11"): the X server and xkbcommon both
// know them whatever the keycodes are. Pure; the X11, Wayland and uinput
// backends hand in what their keymap has.
#ifndef QUILLIMO_PLATFORM_LINUX_WINDOWS_LAYOUTS_H_
#define QUILLIMO_PLATFORM_LINUX_WINDOWS_LAYOUTS_H_

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/linux/keysyms.h"

namespace quillimo {

// One key of the running keymap's current group.
struct LayoutKey {
  std::string name;   // its XKB name ("AE01"); aliases resolved
  KeySym level0 = 0;  // unshifted
  KeySym level1 = 0;  // with Shift
};

class LayoutKeys {
 public:
  // US by position, for a session whose keymap is not known.
  LayoutKeys();

  // Recognises Windows' US, United Kingdom, German and French layouts by the
  // unshifted keysyms of the 48 keys of the main block (at most three may
  // differ: a variant, a remapped key). Any other layout with Latin letters
  // gets the letters and "+ , - ." where they are (those codes name
  // characters on every Windows layout) and the rest at US places; a layout
  // without Latin letters (Cyrillic, Greek) gets every code at its US
  // place, as Windows puts VK_A ... VK_Z there. `layout_name` names an
  // unrecognised layout in messages ("Russian").
  static LayoutKeys Recognise(std::span<const LayoutKey> keys, std::string layout_name);

  // Whether the key of `vk` depends on the layout (then KeyFor says which).
  static bool DependsOnLayout(int vk);

  // The XKB name of the key `vk` is on; empty when the layout has none (VK_OEM_MINUS on French).
  // REQUIRES: DependsOnLayout(vk).
  std::string_view KeyFor(int vk) const;

  // The code a main-block key reports; 0 for another key or one the layout
  // gives no code (the caller goes by its keysym).
  int VirtualKeyFor(std::string_view key_name) const;

  // "German", "French", ..., or the name given to Recognise.
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::array<int, 48> vk_by_key_{};  // by index into the main block's names
};

// What a replay says, once, for a code the layout has no key for:
// "no key for virtual-key code 189 (Oem_Minus) on the layout French; not injected".
std::string NoKeyMessage(int vk, std::string_view layout_name);

// The same for any code: by the layout where the code depends on it and the
// layout has a name, else "no key for virtual-key code 173 on this keyboard;
// not injected".
std::string MissingKeyMessage(int vk, std::string_view layout_name);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_WINDOWS_LAYOUTS_H_
