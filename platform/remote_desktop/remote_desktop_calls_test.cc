#include "platform/remote_desktop/remote_desktop_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scan_codes.h"

namespace quillimo {
namespace {

std::array<uint16_t, 256> Codes() {
  std::array<uint16_t, 256> codes{};
  codes['A'] = 30;  // KEY_A
  codes[161] = 54;  // VK_RSHIFT: KEY_RIGHTSHIFT
  return codes;
}

// mutter's "layout-mode": 1 logical, 2 physical.
constexpr uint32_t kLogical = 1;
constexpr uint32_t kPhysical = 2;

// The VM's desktop: mutter's virtual monitor at scale 2 at the origin, the
// DRM one right of it, in logical layout pixels.
std::vector<RemoteDesktopMonitor> TwoMonitors() {
  return MonitorsFromDisplayState(
      {{0, 0, 2, 0, "Meta-0", 1600, 1200}, {800, 0, 1, 0, "Virtual-1", 1280, 800}}, kLogical);
}

std::string Describe(const RemoteDesktopCalls& calls, const std::vector<RemoteDesktopCall>& list) {
  std::string text;
  for (const RemoteDesktopCall& c : list) {
    text += (text.empty() ? "" : ", ") + c.Describe(calls.monitors());
  }
  return text;
}

TEST(RemoteDesktopCallsTest, MonitorsAreInLayoutPixelsWithTheirStreamsScale) {
  struct Case {
    DisplayMonitorState state;
    uint32_t layout_mode;
    LayoutRect rect;
    double stream_scale;
  };
  const Case cases[] = {
      {{0, 0, 2, 0, "Meta-0", 3200, 2400}, kLogical, {0, 0, 1600, 1200}, 2},
      // Physical layout: the layout is in device pixels, and so is the stream.
      {{1600, 0, 2, 0, "Meta-0", 3200, 2400}, kPhysical, {1600, 0, 3200, 2400}, 1},
      {{-1920, 100, 1.5, 0, "DP-1", 2880, 1800}, kLogical, {-1920, 100, 1920, 1200}, 1.5},
      // A quarter turn either way, flipped or not, stands the mode on its side.
      {{0, 0, 1, 1, "HDMI-1", 1920, 1080}, kLogical, {0, 0, 1080, 1920}, 1},
      {{0, 0, 1, 7, "HDMI-1", 1920, 1080}, kPhysical, {0, 0, 1080, 1920}, 1},
      {{0, 0, 1, 2, "HDMI-1", 1920, 1080}, kLogical, {0, 0, 1920, 1080}, 1},
  };
  for (const Case& c : cases) {
    const auto monitors = MonitorsFromDisplayState({c.state}, c.layout_mode);
    ASSERT_EQ(monitors.size(), 1u);
    const LayoutRect& r = monitors[0].rect;
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}),
              (std::vector<int>{c.rect.x, c.rect.y, c.rect.width, c.rect.height}))
        << c.state.connector << " transform " << c.state.transform;
    EXPECT_EQ(monitors[0].stream_scale, c.stream_scale);
    EXPECT_EQ(monitors[0].connector, c.state.connector);
  }
}

TEST(RemoteDesktopCallsTest, AStateNoMutterSendsIsRefusedWithWhatIsWrong) {
  const DisplayMonitorState good{0, 0, 1, 0, "Virtual-1", 1280, 800};
  auto with = [&good](auto change) {
    DisplayMonitorState m = good;
    change(m);
    return std::vector<DisplayMonitorState>{m};
  };
  struct Case {
    std::vector<DisplayMonitorState> state;
    uint32_t layout_mode;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{good}, 3, "layout-mode 3 is neither logical (1) nor physical (2)"},
      {{}, kLogical, "no monitor"},
      {std::vector<DisplayMonitorState>(17, good), kLogical, "17 monitors, more than 16"},
      {with([](auto& m) { m.scale = 0; }), kLogical, "monitor Virtual-1: scale 0 out of range"},
      {with([](auto& m) { m.scale = std::nan(""); }), kLogical,
       "monitor Virtual-1: scale nan out of range"},
      {with([](auto& m) { m.mode_width = 0; }), kLogical,
       "monitor Virtual-1: mode 0x800 out of range"},
      {with([](auto& m) { m.mode_height = 1 << 20; }), kLogical,
       "monitor Virtual-1: mode 1280x1048576 out of range"},
      {with([](auto& m) { m.transform = 8; }), kLogical,
       "monitor Virtual-1: transform 8 out of range"},
      {with([](auto& m) { m.x = -(1 << 30); }), kLogical, "monitor Virtual-1: placed out of range"},
      {with([](auto& m) { m.connector = ""; }), kLogical,
       "a monitor's connector name is not a name"},
      {with([](auto& m) { m.connector = "Virtual 1"; }), kLogical,
       "a monitor's connector name is not a name"},
      {with([](auto& m) { m.connector = "V\n"; }), kLogical,
       "a monitor's connector name is not a name"},
      {with([](auto& m) { m.connector = std::string(65, 'V'); }), kLogical,
       "a monitor's connector name is not a name"},
  };
  for (const Case& c : cases) {
    try {
      MonitorsFromDisplayState(c.state, c.layout_mode);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(RemoteDesktopCallsTest, AMoveIsOnTheStreamOfTheMonitorItLiesOn) {
  struct Case {
    Point to;
    const char* call;
    Point cursor;
  };
  const Case cases[] = {
      // Meta-0's stream is in its device pixels: twice the layout's.
      {{400, 300}, "NotifyPointerMotionAbsolute Meta-0 800 600", {400, 300}},
      {{0, 0}, "NotifyPointerMotionAbsolute Meta-0 0 0", {0, 0}},
      {{799, 599}, "NotifyPointerMotionAbsolute Meta-0 1598 1198", {799, 599}},
      {{800, 0}, "NotifyPointerMotionAbsolute Virtual-1 0 0", {800, 0}},
      {{1440, 400}, "NotifyPointerMotionAbsolute Virtual-1 640 400", {1440, 400}},
      // Off the layout: onto the nearest monitor, as on X11.
      {{5000, 5000}, "NotifyPointerMotionAbsolute Virtual-1 1279 799", {2079, 799}},
      {{-50, 100}, "NotifyPointerMotionAbsolute Meta-0 0 200", {0, 100}},
      // Below both: onto the nearer one's bottom edge.
      {{1000, 1100}, "NotifyPointerMotionAbsolute Virtual-1 200 799", {1000, 799}},
  };
  for (const Case& c : cases) {
    RemoteDesktopCalls calls(TwoMonitors(), Codes());
    EXPECT_EQ(Describe(calls, calls.Move(c.to)), c.call) << c.to.x << "," << c.to.y;
    EXPECT_EQ(calls.cursor(), c.cursor);
  }
}

TEST(RemoteDesktopCallsTest, MouseEventsBecomeMotionButtonsAndWholeNotches) {
  struct Step {
    uint32_t flags;
    int dx, dy;
    uint32_t data;
    const char* calls;
  };
  const std::vector<std::vector<Step>> cases = {
      {{MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0,
        "NotifyPointerButton 272 true, NotifyPointerButton 272 false"}},
      {{MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, "NotifyPointerButton 273 true"},
       {MOUSEEVENTF_MIDDLEUP, 0, 0, 0, "NotifyPointerButton 274 false"}},
      {{MOUSEEVENTF_XDOWN, 0, 0, XBUTTON1, "NotifyPointerButton 275 true"},
       {MOUSEEVENTF_XUP, 0, 0, XBUTTON2, "NotifyPointerButton 276 false"}},
      // The motion before the buttons, as Windows acts on the flags.
      {{MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, 15, -4, 0,
        "NotifyPointerMotionRelative 15 -4, NotifyPointerButton 272 true"},
       {MOUSEEVENTF_MOVE, 0, 0, 0, ""}},
      // Away from the user is up: mutter's steps count down.
      {{MOUSEEVENTF_WHEEL, 0, 0, 120, "NotifyPointerAxisDiscrete 0 -1"},
       {MOUSEEVENTF_WHEEL, 0, 0, static_cast<uint32_t>(-240), "NotifyPointerAxisDiscrete 0 2"},
       {MOUSEEVENTF_HWHEEL, 0, 0, 120, "NotifyPointerAxisDiscrete 1 1"}},
      // Half notches wait for the half that completes one.
      {{MOUSEEVENTF_WHEEL, 0, 0, 60, ""},
       {MOUSEEVENTF_WHEEL, 0, 0, 90, "NotifyPointerAxisDiscrete 0 -1"},
       {MOUSEEVENTF_WHEEL, 0, 0, 90, "NotifyPointerAxisDiscrete 0 -1"},
       {MOUSEEVENTF_WHEEL, 0, 0, 0, ""}},
      // A hand-edited amount is bounded, as on the kernel's device.
      {{MOUSEEVENTF_WHEEL, 0, 0, 0x7fffffff, "NotifyPointerAxisDiscrete 0 -100"}},
  };
  for (const auto& steps : cases) {
    RemoteDesktopCalls calls(TwoMonitors(), Codes());
    for (const Step& s : steps) {
      EXPECT_EQ(Describe(calls, calls.Mouse(s.flags, s.dx, s.dy, s.data)), s.calls)
          << "flags " << s.flags << " data " << s.data;
    }
    EXPECT_EQ(calls.cursor(), (Point{0, 0})) << "the mouse's own motion is not the cursor's";
  }
}

TEST(RemoteDesktopCallsTest, KeysGoByEvdevCodeThePhysicalOneFirst) {
  RemoteDesktopCalls calls(TwoMonitors(), Codes());
  struct Case {
    uint8_t vk;
    bool release;
    int scan;
    const char* calls;
  };
  const Case cases[] = {
      {'A', false, 0, "NotifyKeyboardKeycode 30 true"},
      {'A', true, 0, "NotifyKeyboardKeycode 30 false"},
      {161, false, 0, "NotifyKeyboardKeycode 54 true"},
      // The scan code's key whatever the virtual key: Q's place, the keypad's Enter.
      {'A', false, 0x10, "NotifyKeyboardKeycode 16 true"},
      {0, true, 0x1C | kExtendedScan, "NotifyKeyboardKeycode 96 false"},
      {'B', false, 0, ""},  // no key for it on this keyboard
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(calls, calls.Key(c.vk, c.release, c.scan)), c.calls) << int(c.vk);
  }
}

}  // namespace
}  // namespace quillimo
