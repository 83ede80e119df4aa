#include "platform/evdev/xkb_keycodes.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/evdev/evdev_keys.h"
#include "platform/linux/windows_layouts.h"

namespace quillimo {

namespace {

constexpr int kXkbOffset = 8;  // XKB keycode = evdev code + 8

struct ContextDeleter {
  void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};

bool Sendable(xkb_keycode_t keycode) {
  const int code = static_cast<int>(keycode) - kXkbOffset;
  return code >= kFirstEvdevKey && code <= kLastEvdevKey;
}

// The first key with `keysym` on the lowest level that has it, in the first
// group, as XKeysymToKeycode searches.
xkb_keycode_t KeyWithKeysym(xkb_keymap* keymap, uint32_t keysym) {
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  for (xkb_level_index_t level = 0; level < 8; ++level) {
    for (xkb_keycode_t key = first; key <= last; ++key) {
      if (!Sendable(key) || level >= xkb_keymap_num_levels_for_key(keymap, key, 0)) continue;
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms);
      if (std::find(syms, syms + std::max(n, 0), keysym) != syms + std::max(n, 0)) return key;
    }
  }
  return XKB_KEYCODE_INVALID;
}

uint32_t FirstKeysym(xkb_keymap* keymap, xkb_keycode_t key) {
  const xkb_keysym_t* syms = nullptr;
  return xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) > 0 ? syms[0] : 0;
}

using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

Keymap Compile(const std::string& keymap_text) {
  std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context) throw std::runtime_error("xkbcommon: cannot make a context");
  Keymap keymap(xkb_keymap_new_from_string(context.get(), keymap_text.c_str(),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) throw std::runtime_error("the session's keymap does not compile (xkbcommon)");
  return keymap;
}

// Which Windows layout the keymap's first layout is, from its keys' first
// two levels.
LayoutKeys LayoutOf(xkb_keymap* keymap) {
  std::vector<LayoutKey> keys;
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  for (xkb_keycode_t key = first; key <= last; ++key) {
    const char* name = xkb_keymap_key_get_name(keymap, key);
    if (name == nullptr) continue;
    const xkb_keysym_t* shifted = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, 0, 1, &shifted);
    keys.push_back({name, FirstKeysym(keymap, key), n > 0 ? shifted[0] : 0});
  }
  const char* layout = xkb_keymap_layout_get_name(keymap, 0);
  return LayoutKeys::Recognise(keys, layout != nullptr ? layout : "");
}

}  // namespace

std::vector<int> VirtualKeysForKeymap(const std::string& keymap_text,
                                      const VirtualKeyForLevelsFn& vk_for_levels) {
  const Keymap keymap = Compile(keymap_text);
  const LayoutKeys layout = LayoutOf(keymap.get());
  std::vector<int> vks(kMaxEvdevCode + 1, 0);
  for (int code = 0; code <= kMaxEvdevCode; ++code) {
    const xkb_keycode_t key = static_cast<xkb_keycode_t>(code + kXkbOffset);
    // A main-block key reports the code Windows' table of the layout gives
    // it (VK_OEM_1 for Ü on German), whatever it types.
    if (const char* name = xkb_keymap_key_get_name(keymap.get(), key)) {
      if (const int vk = layout.VirtualKeyFor(name); vk != 0) {
        vks[code] = vk;
        continue;
      }
    }
    std::vector<uint32_t> levels;
    const xkb_level_index_t count = xkb_keymap_num_levels_for_key(keymap.get(), key, 0);
    for (xkb_level_index_t level = 0; level < count; ++level) {
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap.get(), key, 0, level, &syms);
      levels.push_back(n > 0 ? syms[0] : 0);
    }
    if (!levels.empty()) vks[code] = vk_for_levels(levels);
  }
  return vks;
}

std::array<uint16_t, 256> EvdevCodesForKeymap(const std::string& keymap_text,
                                              const KeysymsForVirtualKeyFn& keysyms,
                                              std::string* layout_name) {
  const Keymap keymap = Compile(keymap_text);
  const LayoutKeys layout = LayoutOf(keymap.get());
  if (layout_name != nullptr) *layout_name = layout.Name();
  std::array<uint16_t, 256> codes{};
  const xkb_keycode_t ralt = xkb_keymap_key_by_name(keymap.get(), "RALT");
  for (int vk = 0; vk < 256; ++vk) {
    if (LayoutKeys::DependsOnLayout(vk)) {
      const std::string name(layout.KeyFor(vk));
      const xkb_keycode_t key =
          name.empty() ? XKB_KEYCODE_INVALID : xkb_keymap_key_by_name(keymap.get(), name.c_str());
      if (key != XKB_KEYCODE_INVALID && Sendable(key)) {
        codes[vk] = static_cast<uint16_t>(key - kXkbOffset);
      }
      continue;
    }
    const std::vector<uint32_t> wanted = keysyms(vk);
    xkb_keycode_t key = XKB_KEYCODE_INVALID;
    if (vk == 165 && ralt != XKB_KEYCODE_INVALID && Sendable(ralt) &&
        std::find(wanted.begin(), wanted.end(), FirstKeysym(keymap.get(), ralt)) != wanted.end()) {
      key = ralt;
    }
    for (size_t i = 0; key == XKB_KEYCODE_INVALID && i < wanted.size(); ++i) {
      key = KeyWithKeysym(keymap.get(), wanted[i]);
    }
    if (key != XKB_KEYCODE_INVALID) codes[vk] = static_cast<uint16_t>(key - kXkbOffset);
  }
  return codes;
}

std::array<uint16_t, 256> EvdevCodesByPosition() {
  std::array<uint16_t, 256> codes{};
  for (int vk = 0; vk < 256; ++vk) codes[vk] = static_cast<uint16_t>(EvdevCodeForVirtualKey(vk));
  return codes;
}

}  // namespace quillimo
