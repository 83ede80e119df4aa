#include "platform/win32/win32_hook_events.h"

#include <gtest/gtest.h>

#define NOVIRTUALKEYCODES
#include <windows.h>

namespace quillimo {
namespace {

TEST(Win32HookEventsTest, MouseMessagesGetTheX11BackendsNames) {
  const struct {
    UINT message;
    DWORD mouse_data;
    const char* name;
    int wheel_delta = 0;
  } table[] = {
      {WM_MOUSEMOVE, 0, "mouse move"},
      {WM_LBUTTONDOWN, 0, "mouse left down"},
      {WM_LBUTTONUP, 0, "mouse left up"},
      {WM_RBUTTONDOWN, 0, "mouse right down"},
      {WM_RBUTTONUP, 0, "mouse right up"},
      {WM_MBUTTONDOWN, 0, "mouse middle down"},
      {WM_MBUTTONUP, 0, "mouse middle up"},
      // The wheel's delta is in mouseData's high word; any step is one event.
      {WM_MOUSEWHEEL, MAKELONG(0, WHEEL_DELTA), "mouse wheel", 120},
      {WM_MOUSEWHEEL, static_cast<DWORD>(MAKELONG(0, static_cast<WORD>(-WHEEL_DELTA))),
       "mouse wheel", -120},
      {WM_MOUSEWHEEL, MAKELONG(0, 30), "mouse wheel", 30},  // a fine-grained wheel
      {WM_MOUSEHWHEEL, MAKELONG(0, WHEEL_DELTA), "mouse hwheel", 120},
      {WM_XBUTTONDOWN, MAKELONG(0, XBUTTON1), "mouse x1 down"},
      {WM_XBUTTONUP, MAKELONG(0, XBUTTON1), "mouse x1 up"},
      {WM_XBUTTONDOWN, MAKELONG(0, XBUTTON2), "mouse x2 down"},
      {WM_XBUTTONUP, MAKELONG(0, XBUTTON2), "mouse x2 up"},
  };
  for (const auto& row : table) {
    auto event = MouseHookEvent(row.message, row.mouse_data, 0, 123456);
    ASSERT_TRUE(event.has_value()) << row.name;
    EXPECT_EQ(event->message_name, row.name);
    EXPECT_FALSE(event->is_key) << row.name;
    EXPECT_EQ(event->time_ms, 123456u) << row.name;
    EXPECT_FALSE(event->injected) << row.name;
    EXPECT_EQ(event->wheel_delta, row.wheel_delta) << row.name;
  }
  // Messages that are no event of ours, and x buttons beyond the two.
  EXPECT_FALSE(MouseHookEvent(WM_KEYDOWN, 0, 0, 1).has_value());
  EXPECT_FALSE(MouseHookEvent(WM_LBUTTONDBLCLK, 0, 0, 1).has_value());
  EXPECT_FALSE(MouseHookEvent(WM_XBUTTONDOWN, MAKELONG(0, 3), 0, 1).has_value());
}

TEST(Win32HookEventsTest, KeyMessagesSystemOnesIncluded) {
  const struct {
    UINT message;
    const char* name;
  } table[] = {
      {WM_KEYDOWN, "key down"},
      {WM_SYSKEYDOWN, "key down"},  // Alt, F10, keys held with Alt
      {WM_KEYUP, "key up"},
      {WM_SYSKEYUP, "key up"},
  };
  for (const auto& row : table) {
    auto event = KeyHookEvent(row.message, 164, 0x38, 0, 77);
    ASSERT_TRUE(event.has_value()) << row.message;
    EXPECT_EQ(event->message_name, row.name);
    EXPECT_TRUE(event->is_key);
    EXPECT_EQ(event->key_code, 164);
    EXPECT_EQ(event->key_name, "Lmenu");
    EXPECT_EQ(event->scan, 0x38);
    EXPECT_EQ(event->time_ms, 77u);
  }
  EXPECT_FALSE(KeyHookEvent(WM_CHAR, 'A', 0x1e, 0, 1).has_value());
  EXPECT_EQ(KeyHookEvent(WM_KEYDOWN, 'A', 0x1e, 0, 1)->key_name, "A");
  EXPECT_EQ(KeyHookEvent(WM_KEYDOWN, 123, 0x58, 0, 1)->key_name, "F12");
  // The hook's time is the event's own and wraps round like it.
  EXPECT_EQ(KeyHookEvent(WM_KEYUP, 'A', 0x1e, 0, 0xfffffffe)->time_ms, 0xfffffffeu);
}

TEST(Win32HookEventsTest, InjectedFlagsMarkSyntheticInput) {
  const struct {
    DWORD key_flags;
    DWORD mouse_flags;
    bool injected;
  } table[] = {
      {0, 0, false},
      {LLKHF_INJECTED, LLMHF_INJECTED, true},
      // From a process of lower integrity: injected too.
      {LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED, true},
      // Other bits say nothing about it.
      {LLKHF_EXTENDED | LLKHF_ALTDOWN | LLKHF_UP, 0, false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(KeyHookEvent(WM_KEYUP, 65, 0x1e, row.key_flags, 1)->injected, row.injected)
        << row.key_flags;
    EXPECT_EQ(MouseHookEvent(WM_LBUTTONUP, 0, row.mouse_flags, 1)->injected, row.injected)
        << row.mouse_flags;
  }
}

TEST(Win32HookEventsTest, KeysGetTheirScanCodeForm) {
  const struct {
    DWORD scan_code;
    DWORD flags;
    int scan;
  } table[] = {
      {0x11, 0, 0x11},                 // W
      {0x4d, LLKHF_EXTENDED, 0xe04d},  // Right, not the keypad's 6
      {0x4d, 0, 0x4d},                 // the keypad's 6
      {0x1d, LLKHF_EXTENDED, 0xe01d},  // right Ctrl
      {0x38, LLKHF_EXTENDED, 0xe038},  // right Alt
      // The right Shift, which the hook marks extended: no E0 on the wire.
      {0x36, LLKHF_EXTENDED, 0x36},
      {0x36, 0, 0x36},
      {0x45, LLKHF_EXTENDED, 0xe045},  // Num Lock, reported extended
      {0x45, 0, 0x45},                 // Pause (E1 1D 45)
      {0x37, LLKHF_EXTENDED, 0xe037},  // Print Screen
      {0x54, 0, 0x54},                 // Alt+Print Screen
      // The left Ctrl that AltGr makes up: the left Ctrl's code.
      {0x21d, 0, 0x1d},
      // The other flags say nothing of the key.
      {0x1e, LLKHF_UP | LLKHF_INJECTED | LLKHF_ALTDOWN, 0x1e},
      // Injected by code alone: no scan code, whatever the flag.
      {0, 0, 0},
      {0, LLKHF_EXTENDED, 0},
  };
  for (const auto& row : table) {
    EXPECT_EQ(ScanFromKeyHook(row.scan_code, row.flags), row.scan)
        << std::hex << row.scan_code << " " << row.flags;
    EXPECT_EQ(KeyHookEvent(WM_KEYDOWN, 65, row.scan_code, row.flags, 1)->scan, row.scan)
        << std::hex << row.scan_code << " " << row.flags;
  }
}

TEST(Win32HookEventsTest, RawMouseReportsGiveRelativeMotionOnly) {
  const struct {
    USHORT flags;
    LONG x;
    LONG y;
    bool from_device;
    bool motion;
    bool injected = false;
  } table[] = {
      {MOUSE_MOVE_RELATIVE, 3, -4, true, true},
      {MOUSE_MOVE_RELATIVE, -1, 0, true, true},
      {MOUSE_MOVE_RELATIVE, 0, 7, false, true, true},  // SendInput's: no device
      // A tablet's, a remote desktop's: where it is, not how far it went.
      {MOUSE_MOVE_ABSOLUTE, 30000, 20000, true, false},
      {MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP, 100, 100, true, false},
      // A button's report, or new attributes: no motion.
      {MOUSE_MOVE_RELATIVE, 0, 0, true, false},
      {MOUSE_ATTRIBUTES_CHANGED, 0, 0, true, false},
  };
  for (const auto& row : table) {
    auto event = RawMouseHookEvent(row.flags, row.x, row.y, row.from_device, 4321);
    ASSERT_EQ(event.has_value(), row.motion) << row.flags << " " << row.x << " " << row.y;
    if (!event) continue;
    EXPECT_EQ(event->message_name, "mouse move relative");
    EXPECT_FALSE(event->is_key);
    EXPECT_EQ(event->dx, row.x);
    EXPECT_EQ(event->dy, row.y);
    EXPECT_EQ(event->time_ms, 4321u);
    EXPECT_EQ(event->injected, row.injected);
  }
}

}  // namespace
}  // namespace quillimo
