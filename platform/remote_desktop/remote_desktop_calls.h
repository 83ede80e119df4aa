// What each injection call becomes in mutter's RemoteDesktop session: its
// Notify* methods, with evdev codes for keys and buttons and each absolute
// position given on the ScreenCast stream of the monitor it lies on. Pure
// (no bus), so the mapping and the reading of mutter's monitor state are
// tested without mutter.
#ifndef QUILLIMO_PLATFORM_REMOTE_DESKTOP_REMOTE_DESKTOP_CALLS_H_
#define QUILLIMO_PLATFORM_REMOTE_DESKTOP_REMOTE_DESKTOP_CALLS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/evdev/uinput_events.h"
#include "platform/input.h"
#include "platform/linux/layout.h"

namespace quillimo {

// One of mutter's monitors as org.gnome.Mutter.DisplayConfig.GetCurrentState
// tells it: a logical monitor's place, scale and transform, and the first
// monitor (connector) in it with its current mode's size in device pixels.
struct DisplayMonitorState {
  int x = 0;
  int y = 0;
  double scale = 1;
  uint32_t transform = 0;  // 0 normal, 1-3 rotated, 4-7 flipped
  std::string connector;
  int mode_width = 0;
  int mode_height = 0;
};

// A monitor as the injection sees it: its rectangle in layout pixels (the
// coordinates scripts use) and the factor from layout pixels to its stream's
// pixels, which mutter divides by again (stream_x / scale) where the layout
// is logical.
struct RemoteDesktopMonitor {
  LayoutRect rect;
  std::string connector;
  double stream_scale = 1;
};

// The monitors in layout pixels; `layout_mode` is the state's "layout-mode"
// (1 logical: a monitor's rectangle is its mode over its scale; 2 physical:
// its mode). Throws std::runtime_error, naming what is wrong, on a state no
// mutter sends (no monitor, a size or scale out of range, a connector name
// that is empty, too long or not printable, too many monitors).
std::vector<RemoteDesktopMonitor> MonitorsFromDisplayState(
    const std::vector<DisplayMonitorState>& state, uint32_t layout_mode);

struct RemoteDesktopCall {
  enum class Kind { kMotionAbsolute, kMotionRelative, kButton, kAxisDiscrete, kKeycode };
  Kind kind = Kind::kKeycode;
  size_t monitor = 0;   // kMotionAbsolute: whose stream
  double x = 0, y = 0;  // kMotionAbsolute: on the stream; kMotionRelative: dx, dy
  uint32_t code = 0;    // kButton, kKeycode: the evdev code
  bool pressed = false;
  uint32_t axis = 0;  // kAxisDiscrete: 0 vertical, 1 horizontal
  int32_t steps = 0;  // kAxisDiscrete: positive down or right

  // The D-Bus method's name.
  const char* Method() const;
  // "NotifyPointerButton 272 true", "NotifyPointerMotionAbsolute Meta-0 400 300":
  // for tests and messages.
  std::string Describe(const std::vector<RemoteDesktopMonitor>& monitors) const;
};

class RemoteDesktopCalls {
 public:
  // `evdev_codes`: the key each virtual-key code presses, 0 for none.
  // REQUIRES: `monitors` not empty (MonitorsFromDisplayState's).
  RemoteDesktopCalls(std::vector<RemoteDesktopMonitor> monitors,
                     const std::array<uint16_t, 256>& evdev_codes);

  const std::vector<RemoteDesktopMonitor>& monitors() const { return monitors_; }

  // An absolute move to `p` clamped onto the monitors; the cursor is then there.
  std::vector<RemoteDesktopCall> Move(Point p);
  Point cursor() const { return events_.cursor(); }

  // mouse_event: the mouse's own motion first (unaccelerated pixels), then
  // the buttons in bit order and whole wheel notches (less than a notch is
  // kept for the next steps, as on the kernel's device).
  std::vector<RemoteDesktopCall> Mouse(uint32_t flags, int dx, int dy, uint32_t data);

  // A key press or release by evdev code: the physical key of `scan` where
  // it is not 0, else the key `vk` has; empty when there is neither.
  std::vector<RemoteDesktopCall> Key(uint8_t vk, bool release, int scan = 0) const;

 private:
  static OutputLayout LayoutOf(const std::vector<RemoteDesktopMonitor>& monitors);

  std::vector<RemoteDesktopMonitor> monitors_;
  UinputEvents events_;  // the clamping, the buttons and the wheel's rest
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_REMOTE_DESKTOP_REMOTE_DESKTOP_CALLS_H_
