#include "platform/linux/windows_layouts.h"

#include <algorithm>
#include <string_view>

#include "platform/keys.h"

namespace quillimo {

namespace {

// The main block, row by row as a 105-key keyboard has it.
constexpr std::array<std::string_view, 48> kKeyNames = {
    "TLDE", "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09", "AE10", "AE11",
    "AE12", "AD01", "AD02", "AD03", "AD04", "AD05", "AD06", "AD07", "AD08", "AD09", "AD10", "AD11",
    "AD12", "BKSL", "AC01", "AC02", "AC03", "AC04", "AC05", "AC06", "AC07", "AC08", "AC09", "AC10",
    "AC11", "AB01", "AB02", "AB03", "AB04", "AB05", "AB06", "AB07", "AB08", "AB09", "AB10", "LSGT"};

constexpr int kOem1 = 186, kOemPlus = 187, kOemComma = 188, kOemMinus = 189, kOemPeriod = 190,
              kOem2 = 191, kOem3 = 192, kOem4 = 219, kOem5 = 220, kOem6 = 221, kOem7 = 222,
              kOem8 = 223, kOem102 = 226;

// A Windows layout: the code of each main-block key, and the keysym its key
// has unshifted on the XKB layout of the same name (Latin-1 keysyms are their
// characters; U+FE5x are XKB's dead keys), by which the layout is recognised.
struct WindowsLayout {
  const char* name;
  std::array<int, 48> vks;
  std::u32string_view level0;
};

constexpr char32_t kDeadAcute = 0xfe51, kDeadCircumflex = 0xfe52;

// clang-format off
const WindowsLayout kUs = {"US",
    {kOem3, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', kOemMinus, kOemPlus,
     'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', kOem4, kOem6, kOem5,
     'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', kOem1, kOem7,
     'Z', 'X', 'C', 'V', 'B', 'N', 'M', kOemComma, kOemPeriod, kOem2, kOem102},
    U"`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./<"};
const WindowsLayout kUk = {"United Kingdom",
    {kOem8, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', kOemMinus, kOemPlus,
     'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', kOem4, kOem6, kOem7,
     'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', kOem1, kOem3,
     'Z', 'X', 'C', 'V', 'B', 'N', 'M', kOemComma, kOemPeriod, kOem2, kOem5},
    U"`1234567890-=qwertyuiop[]#asdfghjkl;'zxcvbnm,./\\"};
const WindowsLayout kGerman = {"German",
    {kOem5, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', kOem4, kOem6,
     'Q', 'W', 'E', 'R', 'T', 'Z', 'U', 'I', 'O', 'P', kOem1, kOemPlus, kOem2,
     'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', kOem3, kOem7,
     'Y', 'X', 'C', 'V', 'B', 'N', 'M', kOemComma, kOemPeriod, kOemMinus, kOem102},
    U"\uFE521234567890\u00DF\uFE51qwertzuiop\u00FC+#asdfghjkl\u00F6\u00E4yxcvbnm,.-<"};
const WindowsLayout kFrench = {"French",
    {kOem7, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', kOem4, kOemPlus,
     'A', 'Z', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', kOem6, kOem1, kOem5,
     'Q', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 'M', kOem3,
     'W', 'X', 'C', 'V', 'B', 'N', kOemComma, kOemPeriod, kOem2, kOem8, kOem102},
    U"\u00B2&\u00E9\"'(-\u00E8_\u00E7\u00E0)=azertyuiop\uFE52$*qsdfghjklm\u00F9wxcvbn,;:!<"};
// clang-format on
constexpr const WindowsLayout* kLayouts[] = {&kUs, &kUk, &kGerman, &kFrench};

static_assert(std::u32string_view(U"`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./<").size() ==
              48);

int IndexOf(std::string_view key_name) {
  const auto it = std::find(kKeyNames.begin(), kKeyNames.end(), key_name);
  return it == kKeyNames.end() ? -1 : static_cast<int>(it - kKeyNames.begin());
}

// The keys' unshifted and shifted keysyms by main-block index; 0 where the
// keymap lacks the key.
struct Block {
  std::array<KeySym, 48> level0{}, level1{};
};

Block BlockOf(std::span<const LayoutKey> keys) {
  Block block;
  for (const LayoutKey& key : keys) {
    if (const int i = IndexOf(key.name); i >= 0) {
      block.level0[i] = key.level0;
      block.level1[i] = key.level1;
    }
  }
  return block;
}

int Differences(const Block& block, const WindowsLayout& layout) {
  int differences = 0;
  for (size_t i = 0; i < kKeyNames.size(); ++i) {
    differences += block.level0[i] != layout.level0[i];
  }
  return differences;
}

bool IsLatinLetter(KeySym ks) { return ks >= 'a' && ks <= 'z'; }

}  // namespace

LayoutKeys::LayoutKeys() : name_(kUs.name), vk_by_key_(kUs.vks) {}

LayoutKeys LayoutKeys::Recognise(std::span<const LayoutKey> keys, std::string layout_name) {
  const Block block = BlockOf(keys);
  const WindowsLayout* best = nullptr;
  int best_differences = 4;  // a match may differ in three keys at most
  for (const WindowsLayout* layout : kLayouts) {
    if (const int d = Differences(block, *layout); d < best_differences) {
      best = layout;
      best_differences = d;
    }
  }
  LayoutKeys result;
  if (best != nullptr) {
    result.name_ = best->name;
    result.vk_by_key_ = best->vks;
    return result;
  }
  result.name_ = layout_name.empty() ? "unknown" : std::move(layout_name);
  const int latin =
      static_cast<int>(std::count_if(block.level0.begin(), block.level0.end(), IsLatinLetter));
  if (latin < 20) return result;  // US places throughout

  // The letters and "+ , - ." by character, the rest at US places where
  // those keys are still free.
  std::array<int, 48>& vks = result.vk_by_key_;
  vks.fill(0);
  for (size_t i = 0; i < vks.size(); ++i) {
    if (IsLatinLetter(block.level0[i])) vks[i] = static_cast<int>(block.level0[i] - 'a' + 'A');
  }
  const auto has = [&vks](int vk) { return std::find(vks.begin(), vks.end(), vk) != vks.end(); };
  for (const auto& [vk, ch] :
       {std::pair{kOemPlus, '+'}, {kOemComma, ','}, {kOemMinus, '-'}, {kOemPeriod, '.'}}) {
    for (const auto* level : {&block.level0, &block.level1}) {
      const auto it = std::find(level->begin(), level->end(), static_cast<KeySym>(ch));
      if (it == level->end()) continue;
      if (int& slot = vks[it - level->begin()]; slot == 0) slot = vk;
      break;
    }
  }
  for (size_t i = 0; i < vks.size(); ++i) {
    if (vks[i] == 0 && !has(kUs.vks[i])) vks[i] = kUs.vks[i];
  }
  return result;
}

bool LayoutKeys::DependsOnLayout(int vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= kOem1 && vk <= kOem3) ||
         (vk >= kOem4 && vk <= kOem8) || vk == kOem102;
}

std::string_view LayoutKeys::KeyFor(int vk) const {
  const auto it = std::find(vk_by_key_.begin(), vk_by_key_.end(), vk);
  return it == vk_by_key_.end() ? std::string_view() : kKeyNames[it - vk_by_key_.begin()];
}

int LayoutKeys::VirtualKeyFor(std::string_view key_name) const {
  const int i = IndexOf(key_name);
  return i < 0 ? 0 : vk_by_key_[i];
}

std::string NoKeyMessage(int vk, std::string_view layout_name) {
  return "no key for virtual-key code " + std::to_string(vk) + " (" + VirtualKeyName(vk) +
         ") on the layout " + std::string(layout_name) + "; not injected";
}

std::string MissingKeyMessage(int vk, std::string_view layout_name) {
  if (LayoutKeys::DependsOnLayout(vk) && !layout_name.empty()) return NoKeyMessage(vk, layout_name);
  return "no key for virtual-key code " + std::to_string(vk) + " on this keyboard; not injected";
}

}  // namespace quillimo
