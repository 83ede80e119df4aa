// The X11 backend's virtual-key <-> key mapping: the shared table of
// platform/linux/keysyms.h (whose numbers x11_keymap.cc checks against Xlib's)
// for keys that are the same on every layout, and Windows' layout tables
// (platform/linux/windows_layouts.h) for the letters, digits and punctuation,
// read off the server's map for the group in use.
#ifndef QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
#define QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/keysyms.h"
#include "platform/linux/windows_layouts.h"

// Xlib's, declared as Xlib does: its header's macros (None, Status) would
// leak into every test that includes this one.
typedef struct _XDisplay Display;

namespace quillimo {

// One key of the server's map in one group.
struct X11Key {
  int keycode = 0;
  std::string name;            // its XKB name ("AD11"); empty without XKB
  std::vector<KeySym> levels;  // its keysyms, level by level, in the group
};

class X11KeyboardMap {
 public:
  X11KeyboardMap() : X11KeyboardMap({}, "") {}
  // `group_name` names an unrecognised layout in messages.
  X11KeyboardMap(std::span<const X11Key> keys, std::string group_name);

  // The map of `display` in `group`, in a few round trips; an empty map when
  // the server's cannot be read.
  static X11KeyboardMap Read(Display* display, int group);

  // The keycode that injects `vk`; 0 for none.
  int KeycodeFor(int vk) const { return vk >= 0 && vk < 256 ? keycode_by_vk_[vk] : 0; }
  // By keycode, the code each key reports (0: none), with Num Lock on or off.
  std::span<const int> VirtualKeys(bool num_lock) const { return vk_by_keycode_[num_lock]; }
  // Which Windows layout (or which XKB group) the letters and punctuation
  // follow, for messages.
  const std::string& LayoutName() const { return layout_.Name(); }

 private:
  LayoutKeys layout_;
  std::array<int, 256> keycode_by_vk_{};
  std::array<std::array<int, 256>, 2> vk_by_keycode_{};
};

// The keyboard's XKB state that decides what a key is.
struct X11KeyboardState {
  int group = 0;
  bool num_lock = false;
};
// Asks the server (a round trip); the default state without XKB.
X11KeyboardState ReadKeyboardState(Display* display);
// The modifier mask Num Lock locks (Mod2 on most maps); 0 for none.
unsigned NumLockMask(Display* display);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_X11_X11_KEYMAP_H_
