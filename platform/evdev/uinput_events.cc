#include "platform/evdev/uinput_events.h"

#include <linux/input-event-codes.h>

#include <algorithm>

#include "platform/evdev/evdev_keys.h"
#include "platform/linux/buttons.h"
#include "platform/scan_codes.h"

namespace quillimo {

namespace {

// The buttons' codes are the kernel's own.
static_assert(kBtnLeft == BTN_LEFT && kBtnRight == BTN_RIGHT && kBtnMiddle == BTN_MIDDLE &&
              kBtnSide == BTN_SIDE && kBtnExtra == BTN_EXTRA);

constexpr EvdevEvent kSync{EV_SYN, SYN_REPORT, 0};

}  // namespace

std::string EvdevEventName(const EvdevEvent& e) {
  std::string name;
  switch (e.type) {
    case EV_SYN:
      name = e.code == SYN_REPORT ? "SYN_REPORT" : "SYN_" + std::to_string(e.code);
      break;
    case EV_ABS:
      name = e.code == ABS_X   ? "ABS_X"
             : e.code == ABS_Y ? "ABS_Y"
                               : "ABS_" + std::to_string(e.code);
      break;
    case EV_REL:
      switch (e.code) {
        case REL_X:
          name = "REL_X";
          break;
        case REL_Y:
          name = "REL_Y";
          break;
        case REL_WHEEL:
          name = "REL_WHEEL";
          break;
        case REL_HWHEEL:
          name = "REL_HWHEEL";
          break;
        case REL_WHEEL_HI_RES:
          name = "REL_WHEEL_HI_RES";
          break;
        case REL_HWHEEL_HI_RES:
          name = "REL_HWHEEL_HI_RES";
          break;
        default:
          name = "REL_" + std::to_string(e.code);
      }
      break;
    case EV_KEY:
      switch (e.code) {
        case BTN_LEFT:
          name = "BTN_LEFT";
          break;
        case BTN_RIGHT:
          name = "BTN_RIGHT";
          break;
        case BTN_MIDDLE:
          name = "BTN_MIDDLE";
          break;
        case BTN_SIDE:
          name = "BTN_SIDE";
          break;
        case BTN_EXTRA:
          name = "BTN_EXTRA";
          break;
        default:
          name = "KEY_" + std::to_string(e.code);
      }
      break;
    default:
      name = "EV_" + std::to_string(e.type) + "_" + std::to_string(e.code);
  }
  return name + " " + std::to_string(e.value);
}

UinputEvents::UinputEvents(const OutputLayout& layout, const std::array<uint16_t, 256>& evdev_codes)
    : bounds_(layout.Bounds()),
      layout_(layout),
      evdev_codes_(evdev_codes),
      cursor_{bounds_.x, bounds_.y} {}

std::vector<EvdevEvent> UinputEvents::Move(Point p) {
  // Onto an output, not only into the box: a box of two outputs of unequal
  // height has corners that are on neither.
  cursor_ = layout_.Clamp(p);
  const AxisRange x = XRange(), y = YRange();
  cursor_.x = std::clamp(cursor_.x, x.minimum, x.maximum);
  cursor_.y = std::clamp(cursor_.y, y.minimum, y.maximum);
  std::vector<EvdevEvent> events;
  // The device starts at the box's corner, and the kernel passes on only
  // values that change: a first move to that very corner would bring no
  // event at all and leave the pointer wherever it was. A step beside it
  // first makes it one.
  if (!moved_ && cursor_ == Point{x.minimum, y.minimum} && x.maximum > x.minimum) {
    events = {{EV_ABS, ABS_X, x.minimum + 1}, kSync};
  }
  moved_ = true;
  events.insert(events.end(), {{EV_ABS, ABS_X, cursor_.x}, {EV_ABS, ABS_Y, cursor_.y}, kSync});
  return events;
}

std::vector<EvdevEvent> UinputEvents::Mouse(uint32_t flags, uint32_t data) {
  std::vector<EvdevEvent> events;
  for (const ButtonChange& change : ButtonChanges(flags, data)) {
    events.insert(events.end(),
                  {{EV_KEY, static_cast<uint16_t>(change.code), change.pressed ? 1 : 0}, kSync});
  }
  if (flags & MOUSEEVENTF_WHEEL) {
    const auto wheel = Wheel(REL_WHEEL_HI_RES, REL_WHEEL, data, &wheel_rest_);
    events.insert(events.end(), wheel.begin(), wheel.end());
  }
  if (flags & MOUSEEVENTF_HWHEEL) {
    const auto wheel = Wheel(REL_HWHEEL_HI_RES, REL_HWHEEL, data, &hwheel_rest_);
    events.insert(events.end(), wheel.begin(), wheel.end());
  }
  return events;
}

std::vector<EvdevEvent> UinputEvents::Wheel(uint16_t hi_res_code, uint16_t notch_code,
                                            uint32_t data, int64_t* rest) {
  // Both count away from the user and to the right, as Windows does. A
  // hand-edited amount must not become a hundred pages of scrolling.
  constexpr int64_t kMost = 100 * WHEEL_DELTA;
  const int64_t amount = std::clamp<int64_t>(static_cast<int32_t>(data), -kMost, kMost);
  if (amount == 0) return {};
  *rest += amount;
  const int64_t notches = *rest / WHEEL_DELTA;  // toward zero: what is left keeps its sign
  *rest -= notches * WHEEL_DELTA;
  std::vector<EvdevEvent> events{{EV_REL, hi_res_code, static_cast<int32_t>(amount)}};
  if (notches != 0) events.push_back({EV_REL, notch_code, static_cast<int32_t>(notches)});
  events.push_back(kSync);
  return events;
}

std::vector<EvdevEvent> UinputEvents::Key(uint8_t vk, bool release, int scan) const {
  uint16_t code = evdev_codes_[vk];
  // The kernel's codes are the physical keys, whatever the layout.
  if (const int physical = scan != 0 ? EvdevCodeFromScan(scan) : 0;
      physical >= kFirstEvdevKey && physical <= kLastEvdevKey) {
    code = static_cast<uint16_t>(physical);
  }
  if (code == 0) return {};
  return {{EV_KEY, code, release ? 0 : 1}, kSync};
}

std::vector<EvdevEvent> UinputEvents::Relative(int dx, int dy) {
  std::vector<EvdevEvent> events;
  if (dx != 0) events.push_back({EV_REL, REL_X, dx});
  if (dy != 0) events.push_back({EV_REL, REL_Y, dy});
  if (!events.empty()) events.push_back(kSync);
  return events;
}

}  // namespace quillimo
