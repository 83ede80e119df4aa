#include "platform/wayland/wayland_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/scan_codes.h"

namespace quillimo {

void WaylandKeymap::Free::operator()(xkb_context* p) const { xkb_context_unref(p); }
void WaylandKeymap::Free::operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
void WaylandKeymap::Free::operator()(xkb_state* p) const { xkb_state_unref(p); }

namespace {

xkb_context* NewContext() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) throw std::runtime_error("xkbcommon: cannot make a context");
  return context;
}

}  // namespace

WaylandKeymap WaylandKeymap::FromText(std::string_view text) {
  xkb_context* context = NewContext();
  // Up to the first NUL: the compositor's buffer ends with one.
  text = text.substr(0, text.find('\0'));
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    xkb_context_unref(context);
    throw std::runtime_error("xkbcommon cannot read the seat's keymap");
  }
  return WaylandKeymap(context, keymap);
}

WaylandKeymap WaylandKeymap::FromNames(const char* layout, const char* variant) {
  xkb_context* context = NewContext();
  xkb_rule_names names{};
  names.layout = layout;
  names.variant = variant;
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    xkb_context_unref(context);
    throw std::runtime_error(std::string("xkbcommon cannot compile the keymap of layout ") +
                             (layout != nullptr ? layout : "(XKB's default)"));
  }
  return WaylandKeymap(context, keymap);
}

WaylandKeymap::WaylandKeymap(xkb_context* context, xkb_keymap* keymap)
    : context_(context), keymap_(keymap), state_(xkb_state_new(keymap)) {
  if (!state_) throw std::runtime_error("xkbcommon: cannot make a keyboard state");
  FindKeys();
  FindNumLock();
}

WaylandKeymap::WaylandKeymap(WaylandKeymap&&) noexcept = default;
WaylandKeymap& WaylandKeymap::operator=(WaylandKeymap&&) noexcept = default;
WaylandKeymap::~WaylandKeymap() = default;

// As the X11 backend does with the server's map: the physical key where the
// code stands for one (the right Alt), else the first key carrying the
// preferred keysym, looking at every key's first level before any other
// (XKeysymToKeycode's order), so that "a" is the key that types it unshifted.
void WaylandKeymap::FindKeys() {
  xkb_keymap* map = keymap_.get();
  const xkb_keycode_t min = xkb_keymap_min_keycode(map), max = xkb_keymap_max_keycode(map);
  std::vector<MapKey> named;
  for (xkb_keycode_t code = min; code <= max; ++code) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(map, code, 0, 0, &syms);
    const char* name = xkb_keymap_key_get_name(map, code);
    named.push_back({static_cast<int>(code), name != nullptr ? name : "",
                     count > 0 ? static_cast<KeySym>(syms[0]) : 0});
  }
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts(map);
  auto find = [&](KeySym wanted) -> int {
    for (xkb_level_index_t level = 0; level < 8; ++level) {
      for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        for (xkb_keycode_t code = min; code <= max; ++code) {
          if (level >= xkb_keymap_num_levels_for_key(map, code, layout)) continue;
          const xkb_keysym_t* syms = nullptr;
          const int count = xkb_keymap_key_get_syms_by_level(map, code, layout, level, &syms);
          for (int i = 0; i < count; ++i) {
            if (syms[i] == wanted) return static_cast<int>(code);
          }
        }
      }
    }
    return 0;
  };
  // The first layout's main block, by which its Windows table is known.
  std::vector<LayoutKey> block;
  for (const MapKey& key : named) {
    if (key.name.empty()) continue;
    const xkb_keysym_t* shifted = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(map, static_cast<xkb_keycode_t>(key.keycode),
                                                       0, 1, &shifted);
    block.push_back({key.name, key.first, count > 0 ? static_cast<KeySym>(shifted[0]) : 0});
  }
  layout_keys_ = LayoutKeys::Recognise(block, LayoutName());
  for (int vk = 0; vk < 256; ++vk) {
    if (LayoutKeys::DependsOnLayout(vk)) {
      const std::string name(layout_keys_.KeyFor(vk));
      const xkb_keycode_t code =
          name.empty() ? XKB_KEYCODE_INVALID : xkb_keymap_key_by_name(map, name.c_str());
      keycodes_[vk] = code != XKB_KEYCODE_INVALID && code >= 8 ? static_cast<int>(code) : 0;
      continue;
    }
    keycodes_[vk] = PhysicalKeycode(vk, named);
    for (KeySym keysym : KeysymsForVirtualKey(vk)) {
      if (keycodes_[vk] != 0) break;
      keycodes_[vk] = find(keysym);
    }
    // Evdev has no codes below 8: such a key cannot be sent.
    if (keycodes_[vk] < 8) keycodes_[vk] = 0;
  }
}

// Num Lock's mask is what its key locks (Mod2 on xkeyboard-config's maps,
// but a map may put it elsewhere); the modifier's name where no key has it.
void WaylandKeymap::FindNumLock() {
  xkb_keymap* map = keymap_.get();
  for (xkb_keycode_t code = xkb_keymap_min_keycode(map); code <= xkb_keymap_max_keycode(map);
       ++code) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(map, code, 0, 0, &syms) < 1 ||
        syms[0] != keysym::kNumLock) {
      continue;
    }
    std::unique_ptr<xkb_state, Free> scratch(xkb_state_new(map));
    if (!scratch) break;
    xkb_state_update_key(scratch.get(), code, XKB_KEY_DOWN);
    xkb_state_update_key(scratch.get(), code, XKB_KEY_UP);
    num_lock_mask_ = xkb_state_serialize_mods(scratch.get(), XKB_STATE_MODS_LOCKED);
    if (num_lock_mask_ != 0) return;
    break;
  }
  const xkb_mod_index_t index = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_NUM);
  num_lock_mask_ = index != XKB_MOD_INVALID && index < 32 ? 1u << index : 0;
}

std::string WaylandKeymap::MissingKeyMessage(int vk) const {
  return quillimo::MissingKeyMessage(vk, layout_keys_.Name());
}

std::optional<KeyModifiers> WaylandKeymap::PressModifiers(int vk) const {
  // VK_NUMPAD0 ... 9, the separator and the decimal: their keysyms are on
  // the keypad keys' Num Lock level.
  const bool keypad = (vk >= 96 && vk <= 105) || vk == 108 || vk == 110;
  if (!keypad || num_lock_mask_ == 0) return std::nullopt;
  KeyModifiers mods = Modifiers();
  if ((mods.locked & num_lock_mask_) == num_lock_mask_) return std::nullopt;
  mods.locked |= num_lock_mask_;
  return mods;
}

int WaylandKeymap::KeycodeForScan(int scan) const {
  const int code = EvdevCodeFromScan(scan);
  if (code == 0) return 0;
  // XKB's keycodes are the kernel's plus 8, on every evdev keymap.
  const auto keycode = static_cast<xkb_keycode_t>(code + 8);
  return xkb_keymap_key_get_name(keymap_.get(), keycode) != nullptr ? static_cast<int>(keycode) : 0;
}

KeyModifiers WaylandKeymap::Update(int keycode, bool pressed) {
  xkb_state_update_key(state_.get(), static_cast<xkb_keycode_t>(keycode),
                       pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  return Modifiers();
}

KeyModifiers WaylandKeymap::Modifiers() const {
  xkb_state* s = state_.get();
  return {xkb_state_serialize_mods(s, XKB_STATE_MODS_DEPRESSED),
          xkb_state_serialize_mods(s, XKB_STATE_MODS_LATCHED),
          xkb_state_serialize_mods(s, XKB_STATE_MODS_LOCKED),
          xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_EFFECTIVE)};
}

KeySym WaylandKeymap::KeysymOf(int keycode) const {
  return xkb_state_key_get_one_sym(state_.get(), static_cast<xkb_keycode_t>(keycode));
}

KeySym WaylandKeymap::KeysymWith(int keycode, const KeyModifiers& mods) const {
  std::unique_ptr<xkb_state, Free> state(xkb_state_new(keymap_.get()));
  if (!state) return 0;
  xkb_state_update_mask(state.get(), mods.depressed, mods.latched, mods.locked, 0, 0, mods.group);
  return xkb_state_key_get_one_sym(state.get(), static_cast<xkb_keycode_t>(keycode));
}

std::string WaylandKeymap::Text() const {
  char* text = xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  if (text == nullptr) throw std::runtime_error("xkbcommon cannot write the keymap out");
  std::string result(text);
  free(text);
  return result;
}

std::string WaylandKeymap::LayoutName() const {
  const char* name = xkb_keymap_layout_get_name(keymap_.get(), 0);
  return name != nullptr ? name : "unnamed";
}

}  // namespace quillimo
