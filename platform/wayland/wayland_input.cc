#include "platform/wayland/wayland_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/scan_codes.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_keymap.h"
#include "platform/wayland/wayland_translate.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace quillimo {

namespace {

// A file that holds `text` and its NUL, for the compositor to map.
int KeymapFile(const std::string& text) {
  const int fd = memfd_create("quillimo-keymap", MFD_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(std::string("cannot make the keymap's file: ") + std::strerror(errno));
  const char* data = text.c_str();
  size_t left = text.size() + 1;
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      throw std::runtime_error(std::string("cannot write the keymap's file: ") +
                               std::strerror(errno));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return fd;
}

class WlrootsInput : public InputServices {
 public:
  WlrootsInput() : keymap_(ChooseKeymap(connection_)) {
    struct Wanted {
      const char* interface;
      const char* what;
    };
    std::string missing, what;
    for (const Wanted& w :
         {Wanted{"zwlr_virtual_pointer_manager_v1", "the wlroots virtual pointer"},
          Wanted{"zwp_virtual_keyboard_manager_v1", "the virtual keyboard"}}) {
      if (connection_.Find(w.interface)) continue;
      missing += (missing.empty() ? "" : " nor ") + std::string(w.interface);
      what += (what.empty() ? "" : " and ") + std::string(w.what);
    }
    if (!missing.empty()) {
      throw std::runtime_error("the Wayland compositor " + connection_.name() + " offers no " +
                               missing + " (" + what + ")");
    }
    if (connection_.seat() == nullptr) {
      throw std::runtime_error("the Wayland compositor " + connection_.name() + " offers no seat");
    }
    pointer_manager_.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
        connection_.Bind(&zwlr_virtual_pointer_manager_v1_interface, 1)));
    keyboard_manager_.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        connection_.Bind(&zwp_virtual_keyboard_manager_v1_interface, 1)));
    pointer_.reset(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager_.get(),
                                                                          connection_.seat()));
    keyboard_.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager_.get(),
                                                                            connection_.seat()));
    const std::string text = keymap_.Text();
    const int fd = KeymapFile(text);
    // The request takes a copy of the descriptor.
    zwp_virtual_keyboard_v1_keymap(keyboard_.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<uint32_t>(text.size() + 1));
    close(fd);
    // A compositor that refuses the keyboard (an untrusted client) says so
    // with an error, which this waits for.
    connection_.Roundtrip();
    cursor_ = connection_.Layout().Clamp({0, 0});
  }

  ~WlrootsInput() override {
    std::lock_guard lock(mutex_);
    pointer_.reset();
    keyboard_.reset();
    // A compositor drops a client that hangs up with requests it has not
    // read yet: wait until it has read them all.
    try {
      connection_.Roundtrip();
    } catch (const std::exception&) {
      // Gone already: nothing left to lose.
    }
  }

  void SetCursorPos(int x, int y) override {
    std::lock_guard lock(mutex_);
    connection_.ReadEvents();  // outputs plugged, moved or rescaled
    const OutputLayout layout = connection_.Layout();
    const std::optional<AbsoluteMotion> motion = MotionTo(layout, {x, y});
    if (!motion) return;
    zwlr_virtual_pointer_v1_motion_absolute(pointer_.get(), MonotonicMs(), motion->x, motion->y,
                                            motion->x_extent, motion->y_extent);
    zwlr_virtual_pointer_v1_frame(pointer_.get());
    connection_.Flush();
    cursor_ = layout.Clamp({x, y});
  }

  Point GetCursorPos() override {
    std::lock_guard lock(mutex_);
    return cursor_;
  }

  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t) override {
    std::lock_guard lock(mutex_);
    bool sent = false;
    // The motion first, as Windows acts on the flags in bit order. The
    // compositor takes it as a mouse's own counts (for a game's relative
    // pointer) and moves the cursor by as many pixels, unaccelerated; the
    // cursor is then there unless a window holds it (a game's lock).
    if ((flags & MOUSEEVENTF_MOVE) && (dx != 0 || dy != 0)) {
      // Far past any layout, yet within what a wl_fixed holds.
      constexpr int kMost = 1000000;
      dx = std::clamp(dx, -kMost, kMost);
      dy = std::clamp(dy, -kMost, kMost);
      zwlr_virtual_pointer_v1_motion(pointer_.get(), MonotonicMs(), wl_fixed_from_int(dx),
                                     wl_fixed_from_int(dy));
      zwlr_virtual_pointer_v1_frame(pointer_.get());
      cursor_ = connection_.Layout().Clamp({cursor_.x + dx, cursor_.y + dy});
      sent = true;
    }
    for (const ButtonChange& change : ButtonChanges(flags, data)) {
      zwlr_virtual_pointer_v1_button(
          pointer_.get(), MonotonicMs(), change.code,
          change.pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer_.get());
      sent = true;
    }
    if (flags & MOUSEEVENTF_WHEEL) {
      sent |= Scroll(WheelStepFor(&wheel_rest_, data, true), WL_POINTER_AXIS_VERTICAL_SCROLL);
    }
    if (flags & MOUSEEVENTF_HWHEEL) {
      sent |= Scroll(WheelStepFor(&hwheel_rest_, data, false), WL_POINTER_AXIS_HORIZONTAL_SCROLL);
    }
    if (sent) connection_.Flush();
  }

  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t) override {
    std::lock_guard lock(mutex_);
    int keycode = keymap_.KeycodeFor(vk);
    // The physical key: the keymap maps it to whatever it types.
    int physical = 0;
    if ((flags & KEYEVENTF_SCANCODE) && scan != 0) {
      physical =
          keymap_.KeycodeForScan(scan | ((flags & KEYEVENTF_EXTENDEDKEY) ? kExtendedScan : 0));
      if (physical != 0) keycode = physical;
    }
    if (keycode == 0) {
      if (warned_.insert(vk).second) {
        std::fprintf(stderr, "%s\n", keymap_.MissingKeyMessage(vk).c_str());
      }
      return;
    }
    if (!seat_had_keyboard_ && !told_default_keymap_) {
      told_default_keymap_ = true;
      std::fprintf(stderr,
                   "the Wayland seat has no keyboard to take its keymap from: typing with XKB's "
                   "default keymap, %s (XKB_DEFAULT_LAYOUT and the other XKB_DEFAULT_* variables "
                   "choose another)\n",
                   keymap_.LayoutName().c_str());
    }
    const bool pressed = (flags & KEYEVENTF_KEYUP) == 0;
    // A keypad digit types its digit whatever Num Lock is: locked for its
    // press alone, and put back right after, so that the user's Num Lock is
    // as it was. A physical key types what it types.
    const std::optional<KeyModifiers> num_lock =
        pressed && physical == 0 ? keymap_.PressModifiers(vk) : std::nullopt;
    if (num_lock) {
      zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), num_lock->depressed, num_lock->latched,
                                        num_lock->locked, num_lock->group);
      modifiers_ = *num_lock;
    }
    // Evdev codes are XKB keycodes less 8.
    zwp_virtual_keyboard_v1_key(
        keyboard_.get(), MonotonicMs(), static_cast<uint32_t>(keycode - 8),
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The modifiers the key leaves, for compositors that take them from the
    // client rather than work them out from the keys.
    const KeyModifiers mods = keymap_.Update(keycode, pressed);
    if (mods != modifiers_) {
      zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), mods.depressed, mods.latched, mods.locked,
                                        mods.group);
      modifiers_ = mods;
    }
    connection_.Flush();
  }

  // 165 is the right Alt key as it is: AltGr where the keymap makes it so.
  bool DistinguishesRightAlt() const override { return true; }

 private:
  WaylandKeymap ChooseKeymap(const WaylandConnection& connection) {
    seat_had_keyboard_ = !connection.seat_keymap().empty();
    return seat_had_keyboard_ ? WaylandKeymap::FromText(connection.seat_keymap())
                              : WaylandKeymap::FromNames();
  }

  // REQUIRES: mutex_ held.
  bool Scroll(const WheelStep& step, wl_pointer_axis axis) {
    if (step.value == 0 && step.discrete == 0) return false;
    const uint32_t time = MonotonicMs();
    zwlr_virtual_pointer_v1_axis_source(pointer_.get(), WL_POINTER_AXIS_SOURCE_WHEEL);
    if (step.discrete != 0) {
      zwlr_virtual_pointer_v1_axis_discrete(pointer_.get(), time, axis,
                                            wl_fixed_from_double(step.value), step.discrete);
    } else {
      zwlr_virtual_pointer_v1_axis(pointer_.get(), time, axis, wl_fixed_from_double(step.value));
    }
    zwlr_virtual_pointer_v1_frame(pointer_.get());
    return true;
  }

  // The GUI thread reads the cursor while a playback worker injects.
  std::mutex mutex_;
  bool seat_had_keyboard_ = false;  // before keymap_, which sets it
  WaylandConnection connection_;
  WaylandKeymap keymap_;
  Owned<zwlr_virtual_pointer_manager_v1> pointer_manager_{nullptr,
                                                          zwlr_virtual_pointer_manager_v1_destroy};
  Owned<zwp_virtual_keyboard_manager_v1> keyboard_manager_{nullptr,
                                                           zwp_virtual_keyboard_manager_v1_destroy};
  Owned<zwlr_virtual_pointer_v1> pointer_{nullptr, zwlr_virtual_pointer_v1_destroy};
  Owned<zwp_virtual_keyboard_v1> keyboard_{nullptr, zwp_virtual_keyboard_v1_destroy};
  Point cursor_;  // the last position set: Wayland tells no client where the cursor is
  KeyModifiers modifiers_;
  bool told_default_keymap_ = false;
  std::set<int> warned_;
  int64_t wheel_rest_ = 0;  // less than a notch, carried to the next step
  int64_t hwheel_rest_ = 0;
};

}  // namespace

std::unique_ptr<InputServices> CreateWlrootsInput() { return std::make_unique<WlrootsInput>(); }

WaylandSession ReadWaylandSession() {
  WaylandConnection connection;
  return {connection.Layout(), connection.seat_keymap()};
}

}  // namespace quillimo
