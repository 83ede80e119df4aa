#include "platform/x11/x11_keymap.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <type_traits>

namespace quillimo {

static_assert(std::is_same_v<KeySym, ::KeySym>, "KeySym differs from Xlib's");

namespace {

struct Row {
  int vk;
  std::vector<KeySym> keysyms;  // preferred first
};

// US layout for the OEM punctuation codes, as Windows names them for it.
std::vector<Row> MakeTable() {
  std::vector<Row> rows = {
      {8, {XK_BackSpace}},
      {9, {XK_Tab}},
      // Windows reports the numpad 5 without Num Lock as Clear.
      {12, {XK_Clear, XK_KP_Begin}},
      {13, {XK_Return}},
      {16, {XK_Shift_L}},
      {17, {XK_Control_L}},
      {18, {XK_Alt_L}},
      {19, {XK_Pause}},
      {20, {XK_Caps_Lock}},
      {27, {XK_Escape}},
      {32, {XK_space}},
      {33, {XK_Prior}},
      {34, {XK_Next}},
      {35, {XK_End}},
      {36, {XK_Home}},
      {37, {XK_Left}},
      {38, {XK_Up}},
      {39, {XK_Right}},
      {40, {XK_Down}},
      {44, {XK_Print}},
      {45, {XK_Insert}},
      {46, {XK_Delete}},
      {91, {XK_Super_L}},
      {92, {XK_Super_R}},
      {93, {XK_Menu}},
      {106, {XK_KP_Multiply}},
      {107, {XK_KP_Add}},
      {108, {XK_KP_Separator}},
      {109, {XK_KP_Subtract}},
      {110, {XK_KP_Decimal}},
      {111, {XK_KP_Divide}},
      {144, {XK_Num_Lock}},
      {145, {XK_Scroll_Lock}},
      {160, {XK_Shift_L}},
      {161, {XK_Shift_R}},
      {162, {XK_Control_L}},
      {163, {XK_Control_R}},
      {164, {XK_Alt_L}},
      // AltGr where the layout has it, else the right Alt as an Alt.
      {165, {XK_ISO_Level3_Shift, XK_Alt_R, XK_Alt_L}},
      {186, {XK_semicolon}},
      {187, {XK_equal}},
      {188, {XK_comma}},
      {189, {XK_minus}},
      {190, {XK_period}},
      {191, {XK_slash}},
      {192, {XK_grave}},
      {219, {XK_bracketleft}},
      {220, {XK_backslash}},
      {221, {XK_bracketright}},
      {222, {XK_apostrophe}},
      {226, {XK_less}},
  };
  for (int i = 0; i < 26; ++i) rows.push_back({'A' + i, {static_cast<KeySym>(XK_a + i)}});
  for (int i = 0; i < 10; ++i) rows.push_back({'0' + i, {static_cast<KeySym>(XK_0 + i)}});
  for (int i = 0; i < 10; ++i) rows.push_back({96 + i, {static_cast<KeySym>(XK_KP_0 + i)}});
  for (int i = 0; i < 24; ++i) rows.push_back({112 + i, {static_cast<KeySym>(XK_F1 + i)}});
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.vk < b.vk; });
  return rows;
}

const std::vector<Row>& Table() {
  static const std::vector<Row> table = MakeTable();
  return table;
}

const std::map<KeySym, int>& ReverseTable() {
  static const std::map<KeySym, int> reverse = [] {
    std::map<KeySym, int> m;
    for (const Row& row : Table()) {
      // The generic modifier codes 16-18 are for injection only; the hooks
      // report the side-specific ones, which come later in the table.
      if (row.vk >= 16 && row.vk <= 18) continue;
      for (KeySym ks : row.keysyms) m.emplace(ks, row.vk);
    }
    // Other names the same keys go by on some maps.
    m.emplace(XK_KP_Enter, 13);
    m.emplace(XK_ISO_Left_Tab, 9);
    m.emplace(XK_Meta_L, 164);
    m.emplace(XK_Meta_R, 165);
    m.emplace(XK_Sys_Req, 44);
    m.emplace(XK_Break, 19);
    for (int i = 0; i < 26; ++i) m.emplace(XK_A + i, 'A' + i);
    return m;
  }();
  return reverse;
}

bool IsKeypadDigitOrDecimal(KeySym ks) {
  return (ks >= XK_KP_0 && ks <= XK_KP_9) || ks == XK_KP_Decimal || ks == XK_KP_Separator;
}

}  // namespace

std::span<const KeySym> KeysymsForVirtualKey(int vk) {
  const auto& table = Table();
  auto it = std::lower_bound(table.begin(), table.end(), vk,
                             [](const Row& row, int v) { return row.vk < v; });
  if (it == table.end() || it->vk != vk) return {};
  return it->keysyms;
}

int VirtualKeyForKeysym(KeySym keysym) {
  const auto& reverse = ReverseTable();
  auto it = reverse.find(keysym);
  return it == reverse.end() ? 0 : it->second;
}

int VirtualKeyForKeysyms(std::span<const KeySym> levels) {
  if (levels.empty()) return 0;
  // A keypad key carries its digit on a shifted level; that digit names it.
  if (levels[0] >= XK_KP_Space && levels[0] <= XK_KP_Equal) {
    for (KeySym ks : levels) {
      if (IsKeypadDigitOrDecimal(ks)) return VirtualKeyForKeysym(ks);
    }
  }
  return VirtualKeyForKeysym(levels[0]);
}

std::vector<int> MappedVirtualKeys() {
  std::vector<int> codes;
  for (const Row& row : Table()) codes.push_back(row.vk);
  return codes;
}

int PhysicalKeycode(int vk, std::span<const MapKey> keys) {
  if (vk != 165) return 0;
  const auto syms = KeysymsForVirtualKey(vk);
  for (const MapKey& key : keys) {
    if (key.name == "RALT" && std::find(syms.begin(), syms.end(), key.first) != syms.end()) {
      return key.keycode;
    }
  }
  return 0;
}

}  // namespace quillimo
