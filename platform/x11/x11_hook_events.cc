#include "platform/x11/x11_hook_events.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/scan_codes.h"

namespace quillimo {

X11Source X11DeviceSource(const char* name, bool has_xtest_property) {
  if (has_xtest_property || (name != nullptr && std::strstr(name, " XTEST ") != nullptr)) {
    return X11Source::kXTest;
  }
  if (name != nullptr && std::strncmp(name, "xwayland-", 9) == 0) return X11Source::kCompositor;
  return X11Source::kDevice;
}

std::optional<HookEvent> X11RawHookEvent(X11RawType type, int detail, uint32_t time_ms,
                                         X11Source source, std::span<const int> vk_by_keycode) {
  HookEvent event;
  event.time_ms = time_ms;
  event.injected = source == X11Source::kXTest;
  event.may_be_injected = source == X11Source::kCompositor;
  switch (type) {
    case X11RawType::kKeyPress:
    case X11RawType::kKeyRelease:
      event.message_name = type == X11RawType::kKeyPress ? kKeyDown : kKeyUp;
      event.is_key = true;
      event.key_code = (detail >= 0 && static_cast<size_t>(detail) < vk_by_keycode.size())
                           ? vk_by_keycode[detail]
                           : 0;
      event.key_name = VirtualKeyName(event.key_code);
      // X key codes are the kernel's plus 8.
      event.scan = ScanFromEvdevCode(detail - 8);
      return event;
    case X11RawType::kMotion:
      event.message_name = kMouseMove;
      return event;
    case X11RawType::kButtonPress:
    case X11RawType::kButtonRelease:
      break;
  }
  const bool press = type == X11RawType::kButtonPress;
  struct Button {
    const char* down;
    const char* up;
    int wheel_delta;  // for the wheel "buttons": their one message's amount
  };
  static constexpr Button kButtons[] = {
      {kMouseLeftDown, kMouseLeftUp, 0},      // 1
      {kMouseMiddleDown, kMouseMiddleUp, 0},  // 2
      {kMouseRightDown, kMouseRightUp, 0},    // 3
      {kMouseWheel, nullptr, 120},            // 4: away from the user
      {kMouseWheel, nullptr, -120},           // 5
      {kMouseHWheel, nullptr, -120},          // 6: to the left
      {kMouseHWheel, nullptr, 120},           // 7
      {kMouseX1Down, kMouseX1Up, 0},          // 8: back
      {kMouseX2Down, kMouseX2Up, 0},          // 9: forward
  };
  if (detail < 1 || detail > 9) return std::nullopt;
  const Button& b = kButtons[detail - 1];
  const char* name = press ? b.down : b.up;
  if (name == nullptr) return std::nullopt;  // a wheel's release
  event.message_name = name;
  event.wheel_delta = b.wheel_delta;
  return event;
}

}  // namespace quillimo
