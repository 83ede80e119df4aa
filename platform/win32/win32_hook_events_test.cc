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
    auto event = KeyHookEvent(row.message, 164, 0, 77);
    ASSERT_TRUE(event.has_value()) << row.message;
    EXPECT_EQ(event->message_name, row.name);
    EXPECT_TRUE(event->is_key);
    EXPECT_EQ(event->key_code, 164);
    EXPECT_EQ(event->key_name, "Lmenu");
    EXPECT_EQ(event->time_ms, 77u);
  }
  EXPECT_FALSE(KeyHookEvent(WM_CHAR, 'A', 0, 1).has_value());
  EXPECT_EQ(KeyHookEvent(WM_KEYDOWN, 'A', 0, 1)->key_name, "A");
  EXPECT_EQ(KeyHookEvent(WM_KEYDOWN, 123, 0, 1)->key_name, "F12");
  // The hook's time is the event's own and wraps round like it.
  EXPECT_EQ(KeyHookEvent(WM_KEYUP, 'A', 0, 0xfffffffe)->time_ms, 0xfffffffeu);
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
    EXPECT_EQ(KeyHookEvent(WM_KEYUP, 65, row.key_flags, 1)->injected, row.injected)
        << row.key_flags;
    EXPECT_EQ(MouseHookEvent(WM_LBUTTONUP, 0, row.mouse_flags, 1)->injected, row.injected)
        << row.mouse_flags;
  }
}

}  // namespace
}  // namespace quillimo
