// Windows virtual-key codes, the key codes of every script on every platform,
// and the names the hooks report for them.
#ifndef QUILLIMO_PLATFORM_KEYS_H_
#define QUILLIMO_PLATFORM_KEYS_H_

#include <string>

namespace quillimo {

inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F3 = 114;
inline constexpr int VK_F4 = 115;
inline constexpr int VK_F8 = 119;
inline constexpr int VK_F9 = 120;
inline constexpr int VK_F12 = 123;
inline constexpr int VK_LSHIFT = 160;
inline constexpr int VK_RSHIFT = 161;
inline constexpr int VK_LCONTROL = 162;
inline constexpr int VK_RCONTROL = 163;
inline constexpr int VK_LMENU = 164;
inline constexpr int VK_RMENU = 165;

// The name a hook reports for a virtual-key code ("A", "F8", "Lshift",
// "Return"); codes without a name of their own read "VK_" and the number.
std::string VirtualKeyName(int vk);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_KEYS_H_
