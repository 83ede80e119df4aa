// The input services that replay and recording call, in the shape of the
// Windows API the rest of the code is written against. Each backend
// (x11/, win32/, fake/) implements it; nothing above this layer sees an OS.
#ifndef QUILLIMO_PLATFORM_INPUT_H_
#define QUILLIMO_PLATFORM_INPUT_H_

#include <cstdint>
#include <memory>
#include <string>

namespace quillimo {

// windows.h (which wx on Windows includes) defines these names as macros of
// the same values; the constants below take their place in code that
// includes this header after it.
#ifdef MOUSEEVENTF_LEFTDOWN
#undef MOUSEEVENTF_LEFTDOWN
#endif
#ifdef MOUSEEVENTF_LEFTUP
#undef MOUSEEVENTF_LEFTUP
#endif
#ifdef MOUSEEVENTF_RIGHTDOWN
#undef MOUSEEVENTF_RIGHTDOWN
#endif
#ifdef MOUSEEVENTF_RIGHTUP
#undef MOUSEEVENTF_RIGHTUP
#endif
#ifdef KEYEVENTF_KEYUP
#undef KEYEVENTF_KEYUP
#endif
#ifdef MOUSEEVENTF_MIDDLEDOWN
#undef MOUSEEVENTF_MIDDLEDOWN
#endif
#ifdef MOUSEEVENTF_MIDDLEUP
#undef MOUSEEVENTF_MIDDLEUP
#endif
#ifdef MOUSEEVENTF_XDOWN
#undef MOUSEEVENTF_XDOWN
#endif
#ifdef MOUSEEVENTF_XUP
#undef MOUSEEVENTF_XUP
#endif
#ifdef MOUSEEVENTF_WHEEL
#undef MOUSEEVENTF_WHEEL
#endif
#ifdef MOUSEEVENTF_HWHEEL
#undef MOUSEEVENTF_HWHEEL
#endif
#ifdef XBUTTON1
#undef XBUTTON1
#endif
#ifdef XBUTTON2
#undef XBUTTON2
#endif
#ifdef WHEEL_DELTA
#undef WHEEL_DELTA
#endif
#ifdef MOUSEEVENTF_MOVE
#undef MOUSEEVENTF_MOVE
#endif
#ifdef KEYEVENTF_EXTENDEDKEY
#undef KEYEVENTF_EXTENDEDKEY
#endif
#ifdef KEYEVENTF_SCANCODE
#undef KEYEVENTF_SCANCODE
#endif

// Windows flag values, kept as they are so scripts mean the same everywhere.
// Relative motion: dx, dy in the mouse's own counts, before the platform's
// acceleration where it can be passed by.
inline constexpr uint32_t MOUSEEVENTF_MOVE = 0x0001;
inline constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr uint32_t MOUSEEVENTF_MIDDLEDOWN = 0x0020;
inline constexpr uint32_t MOUSEEVENTF_MIDDLEUP = 0x0040;
// The side buttons: `data` says which (XBUTTON1 back, XBUTTON2 forward).
inline constexpr uint32_t MOUSEEVENTF_XDOWN = 0x0080;
inline constexpr uint32_t MOUSEEVENTF_XUP = 0x0100;
// `data` is the amount as a signed 32-bit value: WHEEL_DELTA a notch,
// positive away from the user (WHEEL) or to the right (HWHEEL).
inline constexpr uint32_t MOUSEEVENTF_WHEEL = 0x0800;
inline constexpr uint32_t MOUSEEVENTF_HWHEEL = 0x1000;
inline constexpr uint32_t XBUTTON1 = 0x0001;
inline constexpr uint32_t XBUTTON2 = 0x0002;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;
// The key is the one of the E0-prefixed (extended) block with `scan`.
inline constexpr uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
// The key is the physical one of `scan` (set 1), whatever the layout; scan 0
// means the key of `vk` on the current layout.
inline constexpr uint32_t KEYEVENTF_SCANCODE = 0x0008;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Threads: a playback worker injects (SetCursorPos, mouse_event,
// keybd_event) while the GUI thread reads the cursor for a recording
// (GetCursorPos); backends make that safe (the X11 one locks its
// connection). Injection itself comes from one thread at a time.
class InputServices {
 public:
  virtual ~InputServices() = default;

  // Moves the cursor to absolute screen pixels; out-of-screen values are
  // clamped to the screen, as Windows does.
  virtual void SetCursorPos(int x, int y) = 0;
  virtual Point GetCursorPos() = 0;
  // Injects a button press or release at the cursor (one MOUSEEVENTF_ flag),
  // or a wheel step of `data`; a fraction of a notch is carried over to the
  // next step where the platform scrolls only in whole notches.
  virtual void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) = 0;
  // Injects a key press (flags 0) or release (KEYEVENTF_KEYUP) of a
  // virtual-key code. A code with no key on this keyboard injects nothing.
  virtual void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) = 0;

  // Whether keybd_event(165) presses the right Alt key as a key of its own
  // (on X11 it is AltGr on most non-US layouts) rather than the one Alt that
  // 18 stands for. Windows reports AltGr as left Ctrl + right Alt, and
  // Ctrl+Alt acts as AltGr there, so replay may fold 165 onto 18.
  virtual bool DistinguishesRightAlt() const { return false; }

  // A one-line reason the platform refused injected input since the last
  // call, once; empty when it did not. On Windows the input goes nowhere
  // while a program running as administrator is in front (and this one is
  // not), or a secure desktop (a UAC prompt, the lock screen) is shown. Any
  // thread.
  virtual std::string TakeRefusal() { return ""; }

  // The backend of this platform. Throws std::runtime_error when the input
  // services cannot be reached (no X display, for instance).
  static std::unique_ptr<InputServices> Create();
};

// Passes every call on to `target`: the base of the wrappers that watch some
// of them, so that a call they do not watch still reaches the backend.
class ForwardingInput : public InputServices {
 public:
  explicit ForwardingInput(InputServices& target) : target_(target) {}

  void SetCursorPos(int x, int y) override { target_.SetCursorPos(x, y); }
  Point GetCursorPos() override { return target_.GetCursorPos(); }
  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override {
    target_.mouse_event(flags, dx, dy, data, extra);
  }
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override {
    target_.keybd_event(vk, scan, flags, extra);
  }
  bool DistinguishesRightAlt() const override { return target_.DistinguishesRightAlt(); }
  std::string TakeRefusal() override { return target_.TakeRefusal(); }

 protected:
  InputServices& target_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_INPUT_H_
