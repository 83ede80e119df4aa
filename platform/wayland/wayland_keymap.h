// The keyboard a Wayland replay types with: an xkbcommon keymap (the seat's
// own, or XKB's default where the seat has no keyboard), the key that makes
// each virtual-key code on it, and the modifier state its keys leave.
#ifndef QUILLIMO_PLATFORM_WAYLAND_WAYLAND_KEYMAP_H_
#define QUILLIMO_PLATFORM_WAYLAND_WAYLAND_KEYMAP_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/keysyms.h"
#include "platform/linux/windows_layouts.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace quillimo {

// What wl_keyboard.modifiers and zwp_virtual_keyboard_v1.modifiers carry.
struct KeyModifiers {
  uint32_t depressed = 0, latched = 0, locked = 0, group = 0;
  bool operator==(const KeyModifiers&) const = default;
};

class WaylandKeymap {
 public:
  // A keymap in XKB's text format (what wl_keyboard.keymap hands over).
  // Throws std::runtime_error when xkbcommon cannot compile it.
  static WaylandKeymap FromText(std::string_view text);
  // The keymap of XKB rule names; empty names take XKB's defaults, which the
  // XKB_DEFAULT_RULES, _MODEL, _LAYOUT, _VARIANT and _OPTIONS variables
  // change. Throws std::runtime_error when it cannot be compiled.
  static WaylandKeymap FromNames(const char* layout = nullptr, const char* variant = nullptr);

  WaylandKeymap(WaylandKeymap&&) noexcept;
  WaylandKeymap& operator=(WaylandKeymap&&) noexcept;
  ~WaylandKeymap();

  // The XKB keycode (the evdev code + 8) that injects `vk`; 0 for none.
  // Letters, digits and punctuation codes are the keys Windows' table of the
  // same layout has them on (the first layout's), the rest go by keysym.
  int KeycodeFor(int vk) const { return vk >= 0 && vk < 256 ? keycodes_[vk] : 0; }
  // What a replay says, once, of a code KeycodeFor has no key for.
  std::string MissingKeyMessage(int vk) const;
  // The modifiers to send just before pressing the key of `vk` when they
  // must differ from Modifiers(): the keypad's digits and decimal, with
  // Num Lock locked, so that they type what they mean whatever Num Lock
  // is. nullopt when the current ones do.
  std::optional<KeyModifiers> PressModifiers(int vk) const;
  // The mask of Num Lock among the modifiers; 0 when the keymap has none.
  uint32_t NumLockMask() const { return num_lock_mask_; }
  // The XKB keycode of the physical key of `scan` (scan-code form,
  // platform/scan_codes.h), whatever it types on this layout; 0 when the
  // keymap has no such key.
  int KeycodeForScan(int scan) const;

  // Presses or releases an XKB keycode on the state and returns the
  // modifiers after it.
  KeyModifiers Update(int keycode, bool pressed);
  KeyModifiers Modifiers() const;
  // The keysym `keycode` gives with the modifiers held now.
  KeySym KeysymOf(int keycode) const;
  // The keysym `keycode` gives with `mods`, as a client that was sent them
  // reads it.
  KeySym KeysymWith(int keycode, const KeyModifiers& mods) const;

  // The keymap in XKB's text format, to hand to the compositor.
  std::string Text() const;
  // The first layout's name ("English (US)"), for messages.
  std::string LayoutName() const;

 private:
  WaylandKeymap(xkb_context* context, xkb_keymap* keymap);
  void FindKeys();
  void FindNumLock();

  struct Free {
    void operator()(xkb_context* p) const;
    void operator()(xkb_keymap* p) const;
    void operator()(xkb_state* p) const;
  };
  std::unique_ptr<xkb_context, Free> context_;
  std::unique_ptr<xkb_keymap, Free> keymap_;
  std::unique_ptr<xkb_state, Free> state_;
  std::array<int, 256> keycodes_{};  // by virtual-key code; 0: no key
  LayoutKeys layout_keys_;
  uint32_t num_lock_mask_ = 0;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WAYLAND_WAYLAND_KEYMAP_H_
