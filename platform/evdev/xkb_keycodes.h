// Which key makes each virtual-key code on a session's keymap: VK -> keysym
// -> the key that carries it in the xkbcommon keymap -> evdev code (the XKB
// keycode less 8), as the X11 backend does with the server's map.
#ifndef QUILLIMO_PLATFORM_EVDEV_XKB_KEYCODES_H_
#define QUILLIMO_PLATFORM_EVDEV_XKB_KEYCODES_H_

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillimo {

// The keysyms that can stand for a virtual-key code, the preferred first
// (the injection table of the X11 backend, values as X and xkbcommon share
// them). Handed in so that this room needs no X header.
using KeysymsForVirtualKeyFn = std::function<std::vector<uint32_t>(int vk)>;

// By virtual-key code, the evdev code that makes it on `keymap_text` (an XKB
// keymap as a compositor hands it out, wl_keyboard.keymap's format), 0 where
// the map has no key for it. Letters, digits and punctuation codes are the
// keys Windows' table of the same layout puts them on (platform/
// windows_layouts.h: VK_OEM_1 is Ü on German, French has no VK_OEM_MINUS);
// the rest go by `keysyms`. The right Alt (165) is the RALT key when it
// carries one of 165's keysyms (AltGr on most non-US maps), so that it is
// not a level-3 key that only exists in the map. `layout_name`, if given,
// gets the layout's name for messages ("French"). Throws std::runtime_error
// when the keymap does not compile.
std::array<uint16_t, 256> EvdevCodesForKeymap(const std::string& keymap_text,
                                              const KeysymsForVirtualKeyFn& keysyms,
                                              std::string* layout_name = nullptr);

// The other way, for the hooks: by evdev code (0 to kMaxEvdevCode), the
// virtual-key code the key reports on `keymap_text`: a main-block key the
// code Windows' table of the layout gives it, any other from its keysyms
// level by level in the first group (`vk_for_levels`, as the X11 hooks
// read a row of the server's map); 0 for none. Throws std::runtime_error when the
// keymap does not compile.
inline constexpr int kMaxEvdevCode = 0x2ff;  // KEY_MAX
using VirtualKeyForLevelsFn = std::function<int(const std::vector<uint32_t>& levels)>;
std::vector<int> VirtualKeysForKeymap(const std::string& keymap_text,
                                      const VirtualKeyForLevelsFn& vk_for_levels);

// The same on a US keyboard by position, without a keymap.
std::array<uint16_t, 256> EvdevCodesByPosition();

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_XKB_KEYCODES_H_
