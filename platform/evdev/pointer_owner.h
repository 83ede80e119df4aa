// The mouse of a Wayland session, owned while it is hooked: no compositor
// tells a program where the cursor is, so while a recording hooks the mouse,
// Quillimo takes the pointing devices for itself (EVIOCGRAB), reads them
// through libinput (acceleration, taps and scrolling as libinput makes
// them), and moves the cursor itself through an absolute injector. Every
// click's place is then known, because this put the cursor there. The grab
// ends when the mouse is unhooked, with the process (the kernel drops a grab
// when its file closes), before a stop of the process that it is told of
// (stop_hooks.h; taken again after), and, when the process is stopped
// unasked (SIGSTOP, a debugger), through its watchdog (grab_watchdog.h).
#ifndef QUILLIMO_PLATFORM_EVDEV_POINTER_OWNER_H_
#define QUILLIMO_PLATFORM_EVDEV_POINTER_OWNER_H_

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/evdev/pointer_settings.h"
#include "platform/hooks.h"
#include "platform/input.h"
#include "platform/linux/layout.h"

namespace quillimo {

struct PointerOwnerConfig {
  // The session's absolute injector (wlroots or uinput), which moves the
  // cursor and presses what the owned devices press.
  std::shared_ptr<InputServices> injector;
  OutputLayout layout;
  // The layout as it is now, asked at each owning (outputs come and go
  // between recordings); `layout` where it is not set or fails.
  std::function<OutputLayout()> current_layout;
  // Where the cursor is when owning begins, as well as it is known.
  std::function<Point()> start;
  std::string folder = "/dev/input";
  // How the reader waits: poll(2) where it is not set (a test's makes it
  // fail).
  std::function<int(pollfd*, nfds_t, int)> poll = nullptr;
  // The desktop's settings for the devices, asked at each owning; where it
  // is not set, or has none, tapping on and middle emulation off.
  std::function<DesktopPointerSettings()> settings = nullptr;
};

// The owned cursor's place, with the fractions of a pixel that relative
// motion brings (slow motion adds up): moved, it stays on the layout's
// outputs, stopping at an edge as a compositor's cursor does.
class OwnedCursor {
 public:
  explicit OwnedCursor(const OutputLayout& layout) : layout_(layout) {}
  // Puts it at `x`, `y` (clamped onto the layout) and returns the pixel.
  Point MoveTo(double x, double y);
  Point MoveBy(double dx, double dy) { return MoveTo(x_ + dx, y_ + dy); }
  Point pixel() const;

 private:
  OutputLayout layout_;
  double x_ = 0;
  double y_ = 0;
};

// The mouse's own motion in whole counts: the parts of a count that
// libinput's deltas bring (a high-resolution mouse, a touchpad) are carried
// over to the next motion rather than lost.
class RelativeCounts {
 public:
  // Adds a motion and returns the whole counts made so far and not yet
  // returned (toward zero: what is left keeps its sign).
  Point Add(double dx, double dy);

 private:
  double rest_x_ = 0;
  double rest_y_ = 0;
};

// The gaps between the moves, buttons and wheel steps that go on to the
// injector. The reader may be handed several of the mouse's events at once
// (a busy machine hands them over in bursts); passed on back to back, a
// click's press and release, or a double click's release and press, land
// within the compositor's libinput debounce time (25 ms; 12 ms from a
// release to a press), which takes them for a bouncing switch and drops or
// merges them. So each goes on no sooner after the one before than the
// user made them, up to kFloorUs: a shorter gap is kept as it was, a longer
// one becomes at least kFloorUs, which lets a late reader catch up.
class InjectionPacer {
 public:
  static constexpr int64_t kFloorUs = 40000;
  // How long (in microseconds) to wait at `now_us` before passing on an
  // event of the mouse's time `event_us`; it is then taken as passed on at
  // `now_us` plus that. Both times on one clock (libinput's, the monotonic
  // one); an event older than the one before (two mice) waits for nothing.
  int64_t WaitBefore(uint64_t event_us, uint64_t now_us);

 private:
  bool started_ = false;
  uint64_t last_event_us_ = 0;
  uint64_t last_sent_us_ = 0;
};

// A facility whose sets see the mouse only (their keyboards see nothing):
// button and wheel events carry the cursor's place in layout pixels; a
// motion is a "mouse move" with its place, and for sets that want it a
// relative motion (not a tablet's) also a "mouse move relative" before it,
// with the mouse's counts before acceleration. Pointers plugged in while owned
// are taken too, each set up as the desktop sets it up (pointer_settings.h).
// Devices with letter keys (a keyboard with a touchpad in one device) are
// not taken, so that typing goes on reaching the desktop: their names are
// the facility's PointersNotSeen.
std::unique_ptr<HookFacility> CreatePointerOwner(Dispatcher dispatch, PointerOwnerConfig config);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_POINTER_OWNER_H_
