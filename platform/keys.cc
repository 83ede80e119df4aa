#include "platform/keys.h"

namespace quillimo {

std::string VirtualKeyName(int vk) {
  if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk));
  if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return "F" + std::to_string(vk - VK_F1 + 1);
  if (vk >= 96 && vk <= 105) return "Numpad" + std::to_string(vk - 96);
  // One code a line reads as the table it is.
  // clang-format off
  switch (vk) {
    case 8: return "Back";
    case 9: return "Tab";
    case 12: return "Clear";
    case 13: return "Return";
    case 16: return "Shift";
    case 17: return "Control";
    case 18: return "Menu";
    case 19: return "Pause";
    case 20: return "Capital";
    case 27: return "Escape";
    case 32: return "Space";
    case 33: return "Prior";
    case 34: return "Next";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 44: return "Snapshot";
    case 45: return "Insert";
    case 46: return "Delete";
    case 91: return "Lwin";
    case 92: return "Rwin";
    case 93: return "Apps";
    case 95: return "Sleep";
    case 106: return "Multiply";
    case 107: return "Add";
    case 108: return "Separator";
    case 109: return "Subtract";
    case 110: return "Decimal";
    case 111: return "Divide";
    case 144: return "Numlock";
    case 145: return "Scroll";
    case 160: return "Lshift";
    case 161: return "Rshift";
    case 162: return "Lcontrol";
    case 163: return "Rcontrol";
    case 164: return "Lmenu";
    case 165: return "Rmenu";
    case 166: return "Browser_Back";
    case 167: return "Browser_Forward";
    case 168: return "Browser_Refresh";
    case 169: return "Browser_Stop";
    case 170: return "Browser_Search";
    case 171: return "Browser_Favorites";
    case 172: return "Browser_Home";
    case 173: return "Volume_Mute";
    case 174: return "Volume_Down";
    case 175: return "Volume_Up";
    case 176: return "Media_Next_Track";
    case 177: return "Media_Prev_Track";
    case 178: return "Media_Stop";
    case 179: return "Media_Play_Pause";
    case 180: return "Launch_Mail";
    case 181: return "Launch_Media_Select";
    case 182: return "Launch_App1";
    case 183: return "Launch_App2";
    case 186: return "Oem_1";
    case 187: return "Oem_Plus";
    case 188: return "Oem_Comma";
    case 189: return "Oem_Minus";
    case 190: return "Oem_Period";
    case 191: return "Oem_2";
    case 192: return "Oem_3";
    case 219: return "Oem_4";
    case 220: return "Oem_5";
    case 221: return "Oem_6";
    case 222: return "Oem_7";
    case 223: return "Oem_8";
    case 226: return "Oem_102";
    default: return "VK_" + std::to_string(vk);
  }
  // clang-format on
}

}  // namespace quillimo
