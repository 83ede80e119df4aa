// The buttons one mouse_event call presses or releases, as Linux input codes
// (BTN_LEFT ...): what the Wayland and uinput injectors both send. No OS
// headers: the codes are the kernel's numbers.
#ifndef QUILLIMO_PLATFORM_LINUX_BUTTONS_H_
#define QUILLIMO_PLATFORM_LINUX_BUTTONS_H_

#include <cstdint>
#include <vector>

#include "platform/input.h"

namespace quillimo {

inline constexpr uint32_t kBtnLeft = 0x110;
inline constexpr uint32_t kBtnRight = 0x111;
inline constexpr uint32_t kBtnMiddle = 0x112;
inline constexpr uint32_t kBtnSide = 0x113;
inline constexpr uint32_t kBtnExtra = 0x114;

// One button press or release.
struct ButtonChange {
  uint32_t code = 0;
  bool pressed = false;
  bool operator==(const ButtonChange&) const = default;
};

// The changes one mouse_event call makes, in the order Windows acts on the
// flags (bit order); the side buttons' `data` says which (XBUTTON1 back,
// XBUTTON2 forward).
inline std::vector<ButtonChange> ButtonChanges(uint32_t flags, uint32_t data) {
  struct Button {
    uint32_t flag;
    uint32_t code;
    bool pressed;
  };
  static constexpr Button kButtons[] = {
      {MOUSEEVENTF_LEFTDOWN, kBtnLeft, true},     {MOUSEEVENTF_LEFTUP, kBtnLeft, false},
      {MOUSEEVENTF_RIGHTDOWN, kBtnRight, true},   {MOUSEEVENTF_RIGHTUP, kBtnRight, false},
      {MOUSEEVENTF_MIDDLEDOWN, kBtnMiddle, true}, {MOUSEEVENTF_MIDDLEUP, kBtnMiddle, false},
  };
  std::vector<ButtonChange> changes;
  for (const Button& b : kButtons) {
    if (flags & b.flag) changes.push_back({b.code, b.pressed});
  }
  const uint32_t side = (data & XBUTTON1) ? kBtnSide : (data & XBUTTON2) ? kBtnExtra : 0;
  if (side != 0) {
    if (flags & MOUSEEVENTF_XDOWN) changes.push_back({side, true});
    if (flags & MOUSEEVENTF_XUP) changes.push_back({side, false});
  }
  return changes;
}

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_BUTTONS_H_
