// The input services that replay and recording call, in the shape of the
// Windows API the rest of the code is written against. Each backend
// (x11/, win32/, fake/) implements it; nothing above this layer sees an OS.
#ifndef QUILLIMO_PLATFORM_INPUT_H_
#define QUILLIMO_PLATFORM_INPUT_H_

#include <cstdint>
#include <memory>

namespace quillimo {

// windows.h (which wx on Windows includes) defines these names as macros of
// the same values; the constants below take their place in code that
// includes this header after it.
#undef MOUSEEVENTF_LEFTDOWN
#undef MOUSEEVENTF_LEFTUP
#undef MOUSEEVENTF_RIGHTDOWN
#undef MOUSEEVENTF_RIGHTUP
#undef KEYEVENTF_KEYUP

// Windows flag values, kept as they are so scripts mean the same everywhere.
inline constexpr uint32_t MOUSEEVENTF_LEFTDOWN = 0x0002;
inline constexpr uint32_t MOUSEEVENTF_LEFTUP = 0x0004;
inline constexpr uint32_t MOUSEEVENTF_RIGHTDOWN = 0x0008;
inline constexpr uint32_t MOUSEEVENTF_RIGHTUP = 0x0010;
inline constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

class InputServices {
 public:
  virtual ~InputServices() = default;

  // Moves the cursor to absolute screen pixels; out-of-screen values are
  // clamped to the screen, as Windows does.
  virtual void SetCursorPos(int x, int y) = 0;
  virtual Point GetCursorPos() = 0;
  // Injects a button press or release at the cursor (one MOUSEEVENTF_ flag).
  virtual void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) = 0;
  // Injects a key press (flags 0) or release (KEYEVENTF_KEYUP) of a
  // virtual-key code. A code with no key on this keyboard injects nothing.
  virtual void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) = 0;

  // The backend of this platform. Throws std::runtime_error when the input
  // services cannot be reached (no X display, for instance).
  static std::unique_ptr<InputServices> Create();
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_INPUT_H_
