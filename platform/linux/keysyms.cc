#include "platform/linux/keysyms.h"

#include <algorithm>
#include <map>

namespace quillimo {

namespace {

using namespace keysym;

struct Row {
  int vk;
  std::vector<KeySym> keysyms;  // preferred first
};

// US layout for the OEM punctuation codes, as Windows names them for it.
std::vector<Row> MakeTable() {
  std::vector<Row> rows = {
      {8, {kBackSpace}},
      {9, {kTab}},
      // Windows reports the numpad 5 without Num Lock as Clear.
      {12, {kClear, kKpBegin}},
      {13, {kReturn}},
      {16, {kShiftL}},
      {17, {kControlL}},
      {18, {kAltL}},
      {19, {kPause}},
      {20, {kCapsLock}},
      {27, {kEscape}},
      {32, {kSpace}},
      {33, {kPrior}},
      {34, {kNext}},
      {35, {kEnd}},
      {36, {kHome}},
      {37, {kLeft}},
      {38, {kUp}},
      {39, {kRight}},
      {40, {kDown}},
      {44, {kPrint}},
      {45, {kInsert}},
      {46, {kDelete}},
      {91, {kSuperL}},
      {92, {kSuperR}},
      {93, {kMenu}},
      {106, {kKpMultiply}},
      {107, {kKpAdd}},
      {108, {kKpSeparator}},
      {109, {kKpSubtract}},
      {110, {kKpDecimal, kKpSeparator}},
      {111, {kKpDivide}},
      {144, {kNumLock}},
      {145, {kScrollLock}},
      {160, {kShiftL}},
      {161, {kShiftR}},
      {162, {kControlL}},
      {163, {kControlR}},
      {164, {kAltL}},
      // AltGr where the layout has it, else the right Alt as an Alt.
      {165, {kIsoLevel3Shift, kAltR, kAltL}},
      {186, {kSemicolon}},
      {187, {kEqual}},
      {188, {kComma}},
      {189, {kMinus}},
      {190, {kPeriod}},
      {191, {kSlash}},
      {192, {kGrave}},
      {219, {kBracketLeft}},
      {220, {kBackslash}},
      {221, {kBracketRight}},
      {222, {kApostrophe}},
      {226, {kLess}},
      // The media, browser and application keys, by the keysyms of
      // xkeyboard-config's evdev maps first: these name the browser's
      // Refresh and Stop keys XF86Reload and Cancel, the My Computer key of
      // PS/2 keyboards XF86MyComputer and a USB keyboard's XF86Explorer.
      {95, {kXf86Sleep}},
      {166, {kXf86Back}},
      {167, {kXf86Forward}},
      {168, {kXf86Reload, kXf86Refresh}},
      {169, {kXf86Stop, kCancel}},
      {170, {kXf86Search}},
      {171, {kXf86Favorites}},
      {172, {kXf86HomePage}},
      {173, {kXf86AudioMute}},
      {174, {kXf86AudioLowerVolume}},
      {175, {kXf86AudioRaiseVolume}},
      {176, {kXf86AudioNext}},
      {177, {kXf86AudioPrev}},
      {178, {kXf86AudioStop}},
      {179, {kXf86AudioPlay, kXf86AudioPause}},
      {180, {kXf86Mail}},
      {181, {kXf86AudioMedia}},
      {182, {kXf86MyComputer, kXf86Explorer}},
      {183, {kXf86Calculator}},
  };
  for (int i = 0; i < 26; ++i) rows.push_back({'A' + i, {kLowerA + i}});
  for (int i = 0; i < 10; ++i) rows.push_back({'0' + i, {k0 + i}});
  for (int i = 0; i < 10; ++i) rows.push_back({96 + i, {kKp0 + i}});
  for (int i = 0; i < 24; ++i) rows.push_back({112 + i, {kF1 + i}});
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
    m.emplace(kKpEnter, 13);
    m.emplace(kIsoLeftTab, 9);
    m.emplace(kMetaL, 164);
    m.emplace(kMetaR, 165);
    m.emplace(kSysReq, 44);
    m.emplace(kBreak, 19);
    // The keypad without Num Lock: Home, Left, Up, Right, Down, Prior, Next,
    // End, Begin (Clear), Insert, Delete.
    constexpr int kKeypadNavigation[] = {36, 37, 38, 39, 40, 33, 34, 35, 12, 45, 46};
    for (KeySym ks = kKpHome; ks <= kKpDelete; ++ks) m.emplace(ks, kKeypadNavigation[ks - kKpHome]);
    for (int i = 0; i < 26; ++i) m.emplace(kUpperA + i, 'A' + i);
    return m;
  }();
  return reverse;
}

bool IsKeypadDigitOrDecimal(KeySym ks) {
  return (ks >= kKp0 && ks <= kKp0 + 9) || ks == kKpDecimal || ks == kKpSeparator;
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

int VirtualKeyForKeysyms(std::span<const KeySym> levels, bool num_lock) {
  if (levels.empty()) return 0;
  if (num_lock && levels[0] >= kKpSpace && levels[0] <= kKpEqual) {
    for (KeySym ks : levels) {
      // The point key of a comma layout's keypad (German) carries the
      // separator: Windows calls that key VK_DECIMAL there too.
      if (ks == kKpSeparator && levels[0] == kKpDelete) return 110;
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
