// The kernel's input events (evdev) as hook events: the twin of
// x11_hook_events for a session whose input only the kernel shows to all
// (Wayland), a pure function of the events so that it is tested without a
// device.
#ifndef QUILLIMO_PLATFORM_EVDEV_EVDEV_HOOK_EVENTS_H_
#define QUILLIMO_PLATFORM_EVDEV_EVDEV_HOOK_EVENTS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "platform/evdev/evdev_event.h"
#include "platform/hooks.h"

namespace quillimo {

// What a device is, where it changes how its events read.
struct EvdevDeviceTraits {
  bool injected = false;      // Quillimo's own uinput device: a replay
  bool hires_wheel = false;   // sends REL_WHEEL_HI_RES beside REL_WHEEL
  bool hires_hwheel = false;  // sends REL_HWHEEL_HI_RES beside REL_HWHEEL
  // Num Lock: a keyboard with its LED follows the LED (EV_LED, set by the
  // compositor or X server from its own state); one without toggles it at
  // each press of its Num Lock key. `num_lock` is the state at the start.
  bool num_lock_led = false;
  bool num_lock = false;
};

// One device's events, a frame (up to its SYN_REPORT) at a time. A frame's
// keys, buttons and wheel steps become hook events in the order they came,
// and its motion one "mouse move" where it first moved; relative motion
// (REL_X, REL_Y: a mouse's own counts) is also summed into one "mouse move
// relative" just before that move. Keys carry their scan code (0 for a key
// without one). Key values: 1 a
// press, 2 an auto-repeat (a press again, as Windows hooks report it), 0 a
// release. Wheel amounts are 120 a notch, positive away from the user or to
// the right, as on Windows; a high-resolution wheel gives its parts of a
// notch. After SYN_DROPPED (the kernel's buffer ran over) the frame is
// dropped up to the next SYN_REPORT.
//
// The keypad reports what it typed, as Windows does: VK_NUMPAD0 ... 9 with
// Num Lock on, VK_END, VK_HOME ... with it off.
class EvdevTranslator {
 public:
  // `vk_by_code`: by evdev key code, its virtual-key code (0: none) with Num
  // Lock on, `vk_without_num_lock` with it off (empty: the same); read at
  // every key, so they must outlive the translator and may be rewritten (a
  // new keymap) between frames.
  EvdevTranslator(EvdevDeviceTraits traits, std::span<const int> vk_by_code,
                  std::span<const int> vk_without_num_lock = {})
      : traits_(traits),
        vk_by_code_(vk_by_code),
        vk_without_num_lock_(vk_without_num_lock.empty() ? vk_by_code : vk_without_num_lock),
        num_lock_(traits.num_lock) {}

  // Takes one event of the device at `time_ms`; at a frame's end appends
  // its hook events to `out`.
  void Feed(const EvdevEvent& event, uint32_t time_ms, std::vector<HookEvent>* out);
  // Forgets the frame so far (a reader that resynchronises the device's
  // state after a SYN_DROPPED).
  void Discard() {
    frame_.clear();
    moved_ = dropped_ = false;
    relative_at_ = kNone;
  }

 private:
  HookEvent Make(const char* message, uint32_t time_ms) const;

  EvdevDeviceTraits traits_;
  std::span<const int> vk_by_code_;
  std::span<const int> vk_without_num_lock_;
  bool num_lock_;
  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::vector<HookEvent> frame_;
  bool moved_ = false;
  bool dropped_ = false;
  size_t relative_at_ = kNone;  // the frame's "mouse move relative" in frame_
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_EVDEV_HOOK_EVENTS_H_
