#include "platform/x11/x11_hook_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillimo {
namespace {

using Type = X11RawType;

TEST(X11HookEventsTest, ButtonsWheelsAndMovesGetTheWindowsBackendsNames) {
  const struct {
    Type type;
    int button;
    const char* name;  // nullptr: no event
    int wheel_delta;
  } table[] = {
      {Type::kButtonPress, 1, "mouse left down", 0},
      {Type::kButtonRelease, 1, "mouse left up", 0},
      {Type::kButtonPress, 2, "mouse middle down", 0},
      {Type::kButtonRelease, 2, "mouse middle up", 0},
      {Type::kButtonPress, 3, "mouse right down", 0},
      {Type::kButtonRelease, 3, "mouse right up", 0},
      // A notch is a press and a release; the press is the step.
      {Type::kButtonPress, 4, "mouse wheel", 120},
      {Type::kButtonRelease, 4, nullptr, 0},
      {Type::kButtonPress, 5, "mouse wheel", -120},
      {Type::kButtonRelease, 5, nullptr, 0},
      {Type::kButtonPress, 6, "mouse hwheel", -120},
      {Type::kButtonPress, 7, "mouse hwheel", 120},
      {Type::kButtonRelease, 7, nullptr, 0},
      {Type::kButtonPress, 8, "mouse x1 down", 0},
      {Type::kButtonRelease, 8, "mouse x1 up", 0},
      {Type::kButtonPress, 9, "mouse x2 down", 0},
      {Type::kButtonRelease, 9, "mouse x2 up", 0},
      {Type::kButtonPress, 10, nullptr, 0},
      {Type::kButtonPress, 0, nullptr, 0},
      {Type::kMotion, 0, "mouse move", 0},
  };
  for (const auto& row : table) {
    const auto event = X11RawHookEvent(row.type, row.button, 4000000000u, X11Source::kXTest, {});
    SCOPED_TRACE(row.button);
    if (row.name == nullptr) {
      EXPECT_FALSE(event.has_value());
      continue;
    }
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->message_name, row.name);
    EXPECT_FALSE(event->is_key);
    EXPECT_EQ(event->wheel_delta, row.wheel_delta);
    EXPECT_EQ(event->time_ms, 4000000000u);
    EXPECT_TRUE(event->injected);
    EXPECT_FALSE(event->may_be_injected);
  }
}

TEST(X11HookEventsTest, KeysTakeTheirVirtualKeyCodeAndName) {
  std::vector<int> vk_by_keycode(256, 0);
  vk_by_keycode[38] = 'A';
  vk_by_keycode[50] = 160;
  for (auto [type, name] :
       {std::pair{Type::kKeyPress, "key down"}, {Type::kKeyRelease, "key up"}}) {
    const auto a = X11RawHookEvent(type, 38, 7, X11Source::kDevice, vk_by_keycode);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->message_name, name);
    EXPECT_TRUE(a->is_key);
    EXPECT_EQ(a->key_code, 65);
    EXPECT_EQ(a->key_name, "A");
    EXPECT_FALSE(a->injected);
    EXPECT_FALSE(a->may_be_injected);
  }
  EXPECT_EQ(X11RawHookEvent(Type::kKeyPress, 50, 7, X11Source::kDevice, vk_by_keycode)->key_name,
            "Lshift");
  // A keycode with no key of ours, or out of the map, is code 0.
  EXPECT_EQ(X11RawHookEvent(Type::kKeyPress, 200, 7, X11Source::kDevice, vk_by_keycode)->key_code,
            0);
  EXPECT_EQ(X11RawHookEvent(Type::kKeyPress, 300, 7, X11Source::kDevice, vk_by_keycode)->key_code,
            0);
  EXPECT_EQ(X11RawHookEvent(Type::kKeyPress, -1, 7, X11Source::kDevice, vk_by_keycode)->key_code,
            0);
}

TEST(X11HookEventsTest, KeysCarryTheirPhysicalKeyWhateverTheirCode) {
  const std::vector<int> none(256, 0);
  // X key codes are the kernel's plus 8: A (30), right Ctrl (97), Right (106).
  const std::pair<int, int> cases[] = {{38, 0x1E}, {105, 0xE01D}, {114, 0xE04D}, {8, 0}, {300, 0}};
  for (auto [keycode, scan] : cases) {
    EXPECT_EQ(X11RawHookEvent(Type::kKeyRelease, keycode, 7, X11Source::kDevice, none)->scan, scan)
        << keycode;
  }
}

TEST(X11HookEventsTest, EachDeviceSaysWhetherItsInputIsOrMayBeSynthetic) {
  const struct {
    const char* name;
    bool xtest_property;
    X11Source source;
    bool injected, may_be_injected;  // of its events
  } table[] = {
      {"Virtual core XTEST keyboard", false, X11Source::kXTest, true, false},
      {"Virtual core XTEST pointer", false, X11Source::kXTest, true, false},
      // Another master's XTest device, named as its master is.
      {"second XTEST keyboard", true, X11Source::kXTest, true, false},
      // What a compositor hands on to XWayland: typed or a virtual keyboard's.
      {"xwayland-keyboard:36", false, X11Source::kCompositor, false, true},
      {"xwayland-pointer:36", false, X11Source::kCompositor, false, true},
      {"AT Translated Set 2 keyboard", false, X11Source::kDevice, false, false},
      {"my xwayland-keyboard", false, X11Source::kDevice, false, false},
      {nullptr, false, X11Source::kDevice, false, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name == nullptr ? "(no name)" : row.name);
    const X11Source source = X11DeviceSource(row.name, row.xtest_property);
    EXPECT_EQ(source, row.source);
    const auto event = X11RawHookEvent(Type::kKeyRelease, 38, 7, source, {});
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->injected, row.injected);
    EXPECT_EQ(event->may_be_injected, row.may_be_injected);
  }
}

}  // namespace
}  // namespace quillimo
