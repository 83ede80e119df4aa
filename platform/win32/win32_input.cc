// The input services on Windows: the real calls.
// input.h comes first: windows.h defines the flag names it declares as
// macros, which would rewrite its declarations.
#include "platform/input.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/win32/win32_keys.h"

namespace quillimo {
namespace {

class Win32Input : public InputServices {
 public:
  // Windows clamps positions to the virtual screen (all monitors) itself.
  void SetCursorPos(int x, int y) override { ::SetCursorPos(x, y); }

  Point GetCursorPos() override {
    POINT p{};
    ::GetCursorPos(&p);
    return {p.x, p.y};
  }

  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t extra) override {
    ::mouse_event(flags, static_cast<DWORD>(dx), static_cast<DWORD>(dy), data, extra);
  }

  // As a keyboard sends the key: with its scan code and, in the extended
  // block, the extended flag. Without them Windows takes an arrow for the
  // keypad's 4 and a program reading scan codes sees no key at all.
  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra) override {
    if (scan == 0) scan = static_cast<uint8_t>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    if (is_extended_key(vk)) flags |= KEYEVENTF_EXTENDEDKEY;
    ::keybd_event(vk, scan, flags, extra);
  }
};

}  // namespace

std::unique_ptr<InputServices> InputServices::Create() { return std::make_unique<Win32Input>(); }

}  // namespace quillimo
