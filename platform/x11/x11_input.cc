// The input services on X11: XTest injection on a connection of their own.
#include "platform/x11/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/guardian.h"
#include "platform/input.h"
#include "platform/linux/windows_layouts.h"
#include "platform/scan_codes.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_keymap.h"

namespace quillimo {

namespace {

class X11Input : public InputServices {
 public:
  explicit X11Input(OwnedDisplay display) : owner_(std::move(display)), display_(owner_.get()) {
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
      throw std::runtime_error("X display " + DisplayNameForMessages() +
                               " has no XTEST extension: cannot inject input");
    }
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);
    // A switch to another group (layout) changes what the keys are; the
    // server says so without being asked.
    int opcode, xkb_error, xkb_major = XkbMajorVersion, xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkb_event_base_, &xkb_error, &xkb_major,
                          &xkb_minor)) {
      XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                            XkbGroupStateMask);
      group_ = ReadKeyboardState(display_).group;
      num_lock_mask_ = NumLockMask(display_);
    } else {
      xkb_event_base_ = -1;
    }
    // Fetching the keyboard map takes round trips: done now, not at the
    // first key of a replay, which would come late.
    ReadKeyboardMapping();
    watch_.emplace(display_);
  }
  ~X11Input() override {
    watch_.reset();  // before the connection closes
  }

  void SetCursorPos(int x, int y) override {
    std::lock_guard lock(mutex_);
    const int width = DisplayWidth(display_, screen_);
    const int height = DisplayHeight(display_, screen_);
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    XTestFakeMotionEvent(display_, screen_, x, y, CurrentTime);
    Send();
  }

  Point GetCursorPos() override {
    std::lock_guard lock(mutex_);
    Window root, child;
    int root_x = 0, root_y = 0, win_x, win_y;
    unsigned int mask;
    XQueryPointer(display_, root_, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    return {root_x, root_y};
  }

  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t) override {
    // Windows acts on several flags of one call in bit order.
    struct Button {
      uint32_t flag;
      unsigned int button;
      bool press;
    };
    static constexpr Button kButtons[] = {
        {MOUSEEVENTF_LEFTDOWN, 1, true},   {MOUSEEVENTF_LEFTUP, 1, false},
        {MOUSEEVENTF_RIGHTDOWN, 3, true},  {MOUSEEVENTF_RIGHTUP, 3, false},
        {MOUSEEVENTF_MIDDLEDOWN, 2, true}, {MOUSEEVENTF_MIDDLEUP, 2, false},
    };
    std::lock_guard lock(mutex_);
    bool sent = false;
    // The mouse's own motion, as a relative move of the pointer (a game
    // that reads raw motion sees it).
    if (flags & MOUSEEVENTF_MOVE) {
      XTestFakeRelativeMotionEvent(display_, dx, dy, CurrentTime);
      sent = true;
    }
    for (const Button& b : kButtons) {
      if ((flags & b.flag) == 0) continue;
      XTestFakeButtonEvent(display_, b.button, b.press ? True : False, CurrentTime);
      sent = true;
    }
    // The side buttons are X buttons 8 (back) and 9 (forward).
    const unsigned int side = (data & XBUTTON1) ? 8 : (data & XBUTTON2) ? 9 : 0;
    if (side != 0 && (flags & (MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP))) {
      XTestFakeButtonEvent(display_, side, (flags & MOUSEEVENTF_XDOWN) ? True : False, CurrentTime);
      sent = true;
    }
    // A wheel notch is a click of button 4 (away from the user) or 5, 6
    // (left) or 7 (right); what is less than a notch waits for the next step.
    if (flags & MOUSEEVENTF_WHEEL) sent |= Scroll(&wheel_rest_, data, 4, 5);
    if (flags & MOUSEEVENTF_HWHEEL) sent |= Scroll(&hwheel_rest_, data, 7, 6);
    if (sent) Send();
  }

  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t) override {
    std::lock_guard lock(mutex_);
    FollowMappingChanges();
    KeyCode keycode = static_cast<KeyCode>(map_.KeycodeFor(vk));
    bool physical = false;
    // The physical key: X key codes are the kernel's codes plus 8, whatever
    // the layout.
    if ((flags & KEYEVENTF_SCANCODE) && scan != 0) {
      const int code =
          EvdevCodeFromScan(scan | ((flags & KEYEVENTF_EXTENDEDKEY) ? kExtendedScan : 0)) + 8;
      if (code > 8 && code >= min_keycode_ && code <= max_keycode_) {
        keycode = static_cast<KeyCode>(code);
        physical = true;
      }
    }
    if (keycode == 0) {
      const std::string message = MissingKeyMessage(vk, map_.LayoutName());
      if (warned_.insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
      return;
    }
    const bool press = (flags & KEYEVENTF_KEYUP) == 0;
    // A keypad digit types its digit only with Num Lock on: locked for the
    // press alone, so that the user's Num Lock is as it was.
    const bool lock_num = press && !physical && IsKeypadDigit(vk) && num_lock_mask_ != 0 &&
                          !ReadKeyboardState(display_).num_lock;
    if (lock_num) XkbLockModifiers(display_, XkbUseCoreKbd, num_lock_mask_, num_lock_mask_);
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    if (lock_num) XkbLockModifiers(display_, XkbUseCoreKbd, num_lock_mask_, 0);
    Send();
  }

  // 165 is the right Alt key as it is: AltGr where the layout makes it so.
  bool DistinguishesRightAlt() const override { return true; }

 private:
  // Sends what was queued. Events sent back to back (a script with no
  // pauses) would otherwise pile up in the connection faster than the
  // server takes them, and while this client has requests waiting the
  // server serves the others (the user's stop key when it comes through
  // XTest, a program starting) only between long slices of them: a stop
  // took a hundred ms or more to be seen. So after every kBurstRoundTrip
  // events with no pause between them, a round trip lets the server catch
  // up. An event after a pause of kBurstGap or more starts a new count and
  // never waits for one. REQUIRES: mutex_ held.
  void Send() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_sent_ >= kBurstGap) burst_ = 0;
    last_sent_ = now;
    if (++burst_ < kBurstRoundTrip) {
      XFlush(display_);
      return;
    }
    XSync(display_, False);
    burst_ = 0;
    last_sent_ = std::chrono::steady_clock::now();
  }

  static constexpr int kBurstRoundTrip = 4;
  static constexpr auto kBurstGap = std::chrono::milliseconds(1);

  // Adds `data` (signed) to `rest` and clicks a button per whole notch.
  // REQUIRES: mutex_ held.
  bool Scroll(int64_t* rest, uint32_t data, unsigned int positive, unsigned int negative) {
    // A hand-edited amount must not become millions of clicks.
    constexpr int64_t kMost = 100 * WHEEL_DELTA;
    *rest = std::clamp<int64_t>(*rest + static_cast<int32_t>(data), -kMost, kMost);
    bool sent = false;
    for (; *rest >= WHEEL_DELTA || *rest <= -WHEEL_DELTA; sent = true) {
      const unsigned int button = *rest > 0 ? positive : negative;
      XTestFakeButtonEvent(display_, button, True, CurrentTime);
      XTestFakeButtonEvent(display_, button, False, CurrentTime);
      *rest -= *rest > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    }
    return sent;
  }

  // REQUIRES: mutex_ held (or the constructor running).
  void ReadKeyboardMapping() {
    XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
    map_ = X11KeyboardMap::Read(display_, group_);
  }

  static bool IsKeypadDigit(int vk) { return (vk >= 96 && vk <= 105) || vk == 108 || vk == 110; }

  // The server tells every client of a new keyboard map (another layout);
  // reading that costs one non-blocking read. REQUIRES: mutex_ held.
  void FollowMappingChanges() {
    bool changed = false;
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        changed = true;
      } else if (event.type == xkb_event_base_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify && xkb.state.group != group_) {
          group_ = xkb.state.group;
          changed = true;
        }
      }
    }
    if (changed) ReadKeyboardMapping();
  }

  // The GUI thread reads the cursor while a playback worker injects.
  std::mutex mutex_;
  OwnedDisplay owner_;
  Display* display_;  // owner_'s
  std::chrono::steady_clock::time_point last_sent_{};
  int burst_ = 0;  // events sent back to back since the last round trip
  int screen_;
  Window root_;
  X11KeyboardMap map_;
  int xkb_event_base_ = -1;     // -1: the server has no XKB
  int group_ = 0;               // XKB's group in use
  unsigned num_lock_mask_ = 0;  // the modifier Num Lock locks
  int min_keycode_ = 8;         // the server's range of key codes
  int max_keycode_ = 255;
  std::set<std::string> warned_;
  int64_t wheel_rest_ = 0;  // less than a notch, carried to the next step
  int64_t hwheel_rest_ = 0;
  std::optional<LostDisplayWatch> watch_;
};

}  // namespace

std::unique_ptr<InputServices> CreateX11Input() {
  return std::make_unique<X11Input>(OpenDisplayOrThrow());
}

std::unique_ptr<InputServices> CreateGuardianInput() { return CreateX11Input(); }

}  // namespace quillimo
