// What each injection call becomes on a uinput device: the kernel's events,
// one group per change, each group ending in SYN_REPORT. Pure (no device),
// so the translation is tested without a kernel.
#ifndef QUILLIMO_PLATFORM_EVDEV_UINPUT_EVENTS_H_
#define QUILLIMO_PLATFORM_EVDEV_UINPUT_EVENTS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/evdev/evdev_event.h"
#include "platform/input.h"
#include "platform/linux/layout.h"

namespace quillimo {

// "ABS_X 100", "BTN_LEFT 1", "SYN_REPORT 0": for tests and logs.
std::string EvdevEventName(const EvdevEvent& event);

// The range of one absolute axis: scripts' pixels as they are, so that a
// consumer mapping the axis onto the layout's box puts pixel x at x.
struct AxisRange {
  int minimum = 0;
  int maximum = 0;
};

class UinputEvents {
 public:
  // `evdev_codes`: the key each virtual-key code presses, 0 for none.
  UinputEvents(const OutputLayout& layout, const std::array<uint16_t, 256>& evdev_codes);

  AxisRange XRange() const { return {bounds_.x, bounds_.x + std::max(bounds_.width, 1) - 1}; }
  AxisRange YRange() const { return {bounds_.y, bounds_.y + std::max(bounds_.height, 1) - 1}; }

  // An absolute move to `p` clamped onto the layout; the cursor is then
  // there. The device's axes start at the box's top left corner.
  std::vector<EvdevEvent> Move(Point p);
  Point cursor() const { return cursor_; }

  // mouse_event's flags in bit order, as Windows acts on them: a group per
  // button change (a press and its release in one group would cancel out
  // for a reader that looks at the state per group), and a group per wheel
  // step with its high-resolution amount (WHEEL_DELTA a notch, the kernel's
  // unit too) and the whole notches it completes.
  std::vector<EvdevEvent> Mouse(uint32_t flags, uint32_t data);

  // A key press or release: the physical key of `scan` (scan-code form,
  // platform/scan_codes.h) where it is not 0 and is one of the device's
  // keys, else the key `vk` has; empty when there is neither.
  std::vector<EvdevEvent> Key(uint8_t vk, bool release, int scan = 0) const;

  // The mouse's own motion, for the relative device: REL_X and REL_Y, an
  // axis that does not move left out; empty when neither does.
  static std::vector<EvdevEvent> Relative(int dx, int dy);

 private:
  std::vector<EvdevEvent> Wheel(uint16_t hi_res_code, uint16_t notch_code, uint32_t data,
                                int64_t* rest);

  LayoutRect bounds_;
  OutputLayout layout_;
  std::array<uint16_t, 256> evdev_codes_;
  Point cursor_;  // where the device starts: the box's top left corner
  bool moved_ = false;
  int64_t wheel_rest_ = 0;  // less than a notch, completed by later steps
  int64_t hwheel_rest_ = 0;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_UINPUT_EVENTS_H_
