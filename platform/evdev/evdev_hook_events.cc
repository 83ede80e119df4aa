#include "platform/evdev/evdev_hook_events.h"

#include <linux/input-event-codes.h>

#include "platform/input.h"
#include "platform/keys.h"
#include "platform/scan_codes.h"

namespace quillimo {

HookEvent EvdevTranslator::Make(const char* message, uint32_t time_ms) const {
  HookEvent event;
  event.message_name = message;
  event.time_ms = time_ms;
  event.injected = traits_.injected;
  return event;
}

void EvdevTranslator::Feed(const EvdevEvent& e, uint32_t time_ms, std::vector<HookEvent>* out) {
  if (e.type == EV_SYN) {
    if (e.code == SYN_DROPPED) {
      dropped_ = true;
    } else if (e.code == SYN_REPORT) {
      if (!dropped_) {
        for (size_t i = 0; i < frame_.size(); ++i) {
          // Motion that came back to where it began is no relative motion.
          if (i == relative_at_ && frame_[i].dx == 0 && frame_[i].dy == 0) continue;
          out->push_back(std::move(frame_[i]));
        }
      }
      frame_.clear();
      moved_ = dropped_ = false;
      relative_at_ = kNone;
    }
    return;
  }
  // A state, not a frame's event: whatever came before it is still true.
  if (e.type == EV_LED) {
    if (e.code == LED_NUML && traits_.num_lock_led) num_lock_ = e.value != 0;
    return;
  }
  if (dropped_) return;
  if (e.type == EV_KEY) {
    struct Button {
      uint16_t code;
      const char* down;
      const char* up;
    };
    static constexpr Button kButtons[] = {
        {BTN_LEFT, kMouseLeftDown, kMouseLeftUp},       {BTN_RIGHT, kMouseRightDown, kMouseRightUp},
        {BTN_MIDDLE, kMouseMiddleDown, kMouseMiddleUp}, {BTN_SIDE, kMouseX1Down, kMouseX1Up},
        {BTN_EXTRA, kMouseX2Down, kMouseX2Up},          {BTN_BACK, kMouseX1Down, kMouseX1Up},
        {BTN_FORWARD, kMouseX2Down, kMouseX2Up},
    };
    for (const Button& b : kButtons) {
      if (e.code != b.code) continue;
      // A button does not repeat; a 2 would be a device's own oddity.
      if (e.value == 0 || e.value == 1) frame_.push_back(Make(e.value ? b.down : b.up, time_ms));
      return;
    }
    // Keyboard keys: below the buttons' block, and the multimedia keys past
    // it. Other buttons (joysticks, touch, tools) are no event of ours.
    if (e.code >= BTN_MISC && e.code < KEY_OK) return;
    HookEvent event = Make(e.value == 0 ? kKeyUp : kKeyDown, time_ms);
    event.is_key = true;
    const std::span<const int> table = num_lock_ ? vk_by_code_ : vk_without_num_lock_;
    event.key_code = e.code < table.size() ? table[e.code] : 0;
    if (e.code == KEY_NUMLOCK && e.value == 1 && !traits_.num_lock_led) num_lock_ = !num_lock_;
    event.key_name = VirtualKeyName(event.key_code);
    event.scan = ScanFromEvdevCode(e.code);
    frame_.push_back(std::move(event));
    return;
  }
  if (e.type == EV_REL) {
    const bool vertical = e.code == REL_WHEEL || e.code == REL_WHEEL_HI_RES;
    const bool horizontal = e.code == REL_HWHEEL || e.code == REL_HWHEEL_HI_RES;
    if (vertical || horizontal) {
      const bool hires = e.code == REL_WHEEL_HI_RES || e.code == REL_HWHEEL_HI_RES;
      // A high-resolution wheel sends its notches both ways: one of them.
      if (hires != (vertical ? traits_.hires_wheel : traits_.hires_hwheel)) return;
      if (e.value == 0) return;
      HookEvent event = Make(vertical ? kMouseWheel : kMouseHWheel, time_ms);
      event.wheel_delta = hires ? e.value : e.value * WHEEL_DELTA;
      frame_.push_back(std::move(event));
      return;
    }
    if ((e.code == REL_X || e.code == REL_Y) && e.value != 0) {
      if (relative_at_ == kNone) {
        relative_at_ = frame_.size();
        frame_.push_back(Make(kMouseMoveRelative, time_ms));
      }
      (e.code == REL_X ? frame_[relative_at_].dx : frame_[relative_at_].dy) += e.value;
      if (!moved_) {
        moved_ = true;
        frame_.push_back(Make(kMouseMove, time_ms));
      }
    }
    return;
  }
  if (e.type == EV_ABS && (e.code == ABS_X || e.code == ABS_Y) && !moved_) {
    moved_ = true;
    frame_.push_back(Make(kMouseMove, time_ms));
  }
}

}  // namespace quillimo
