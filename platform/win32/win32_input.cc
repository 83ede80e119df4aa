// The input services on Windows: the real calls. Input goes through
// SendInput, which says when nothing was injected (keybd_event and
// mouse_event say nothing).
#include "platform/win32/win32_input.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win32/win32_keys.h"

namespace quillimo {
namespace {

uint32_t MapVirtualKey(uint32_t code, uint32_t map_type) { return MapVirtualKeyW(code, map_type); }

class Win32Input : public InputServices {
 public:
  explicit Win32Input(SendInputFunction send_input) : send_input_(send_input) {}

  // Windows clamps positions to the virtual screen (all monitors) itself.
  void SetCursorPos(int x, int y) override { ::SetCursorPos(x, y); }

  Point GetCursorPos() override {
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
  }

  // The flags and data as mouse_event takes them; with MOUSEEVENTF_MOVE,
  // dx and dy are a relative move (the cursor goes as far as the mouse's
  // speed and acceleration settings make of it).
  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    input.mi.dwExtraInfo = extra;
    Send(input);
  }

  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override {
    const KeyInput key = KeyInputFor(vk, scan, flags, MapVirtualKey);
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key.vk;
    input.ki.wScan = key.scan;
    input.ki.dwFlags = key.flags;
    input.ki.dwExtraInfo = extra;
    Send(input);
  }

  std::string TakeRefusal() override {
    std::lock_guard lock(mutex_);
    std::string reason;
    reason.swap(refusal_);
    return reason;
  }

 private:
  void Send(INPUT& input) {
    if (send_input_(1, &input, sizeof input) != 0) return;
    // Windows names no reason: being shut out by a program of higher
    // integrity (UIPI) leaves the error as it finds it.
    const DWORD error = GetLastError();
    const std::string reason =
        "Windows refused the injected input (SendInput error " + std::to_string(error) +
        "): a program running as administrator is in front, or a secure desktop (UAC prompt, "
        "lock screen) is shown; run Quillimo as administrator too, or that program not as "
        "administrator";
    std::lock_guard lock(mutex_);
    if (!told_) {
      told_ = true;
      std::fprintf(stderr, "%s\n", reason.c_str());
    }
    refusal_ = reason;
  }

  const SendInputFunction send_input_;
  std::mutex mutex_;
  bool told_ = false;    // standard error has it
  std::string refusal_;  // not yet taken
};

}  // namespace

std::unique_ptr<InputServices> NewWin32Input(SendInputFunction send_input) {
  return std::make_unique<Win32Input>(send_input);
}

std::unique_ptr<InputServices> InputServices::Create() { return NewWin32Input(SendInput); }

}  // namespace quillimo
