#include "platform/wayland/wayland_translate.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillimo {
namespace {

// Two outputs as the end-to-end tests place them: a scale-2 one of 1280x960
// device pixels (640x480 logical) left of the origin, and a plain 800x600.
OutputLayout TwoOutputs() {
  return LayoutFromOutputs({
      {.mode_width = 800, .mode_height = 600, .logical = LayoutRect{0, 0, 800, 600}},
      {.mode_width = 1280,
       .mode_height = 960,
       .scale = 2,
       .logical = LayoutRect{-640, 0, 640, 480}},
  });
}

TEST(WaylandTranslateTest, LayoutTakesLogicalRectanglesElseModeOverScale) {
  struct Case {
    const char* what;
    OutputReport report;
    std::vector<LayoutRect> expected;
  };
  const Case cases[] = {
      {"xdg-output's logical rectangle wins over the mode",
       {.x = 5,
        .y = 5,
        .mode_width = 1920,
        .mode_height = 1080,
        .scale = 2,
        .logical = LayoutRect{1920, -10, 960, 540}},
       {{1920, -10, 960, 540}}},
      {"no xdg-output: the mode divided by the scale, at the geometry",
       {.x = -640, .y = 0, .mode_width = 1280, .mode_height = 960, .scale = 2, .logical = {}},
       {{-640, 0, 640, 480}}},
      {"turned 90 degrees: width and height swap",
       {.transform = 1, .mode_width = 1920, .mode_height = 1080, .logical = {}},
       {{0, 0, 1080, 1920}}},
      {"flipped and turned 270",
       {.transform = 7, .mode_width = 800, .mode_height = 600, .logical = {}},
       {{0, 0, 600, 800}}},
      {"a scale of 0 counts as 1",
       {.mode_width = 800, .mode_height = 600, .scale = 0, .logical = {}},
       {{0, 0, 800, 600}}},
      {"no mode yet: not an output", {.x = 3, .y = 4, .logical = {}}, {}},
  };
  for (const Case& c : cases) {
    const OutputLayout layout = LayoutFromOutputs({c.report});
    ASSERT_EQ(layout.outputs.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const LayoutRect& got = layout.outputs[i];
      const LayoutRect& want = c.expected[i];
      EXPECT_EQ(std::vector<int>({got.x, got.y, got.width, got.height}),
                std::vector<int>({want.x, want.y, want.width, want.height}))
          << c.what;
    }
  }
}

// A script pixel is a layout pixel: motion_absolute over the whole layout's
// box lands on it exactly, on either output, and what lies off every output
// is clamped onto the nearest one (also into the gap below the smaller one).
TEST(WaylandTranslateTest, AbsoluteMotionSpansTheWholeLayout) {
  const OutputLayout layout = TwoOutputs();
  struct Case {
    Point p;
    AbsoluteMotion motion;
  };
  const Case cases[] = {
      {{0, 0}, {640, 0, 1440, 600}},
      {{100, 150}, {740, 150, 1440, 600}},
      {{799, 599}, {1439, 599, 1440, 600}},
      {{-640, 0}, {0, 0, 1440, 600}},
      {{-320, 240}, {320, 240, 1440, 600}},
      {{-1, 479}, {639, 479, 1440, 600}},
      {{5000, -30}, {1439, 0, 1440, 600}},
      {{-9000, 99999}, {640, 599, 1440, 600}},
      // Below the small output, nearer the big one's left edge.
      {{-10, 590}, {640, 590, 1440, 600}},
      {{-300, 590}, {340, 479, 1440, 600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionTo(layout, c.p), c.motion) << c.p.x << "," << c.p.y;
  }
  EXPECT_EQ(MotionTo(OutputLayout{}, {10, 10}), std::nullopt);
}

TEST(WaylandTranslateTest, ButtonsInTheOrderWindowsActsOnTheFlags) {
  using V = std::vector<ButtonChange>;
  struct Case {
    uint32_t flags, data;
    V changes;
  };
  const Case cases[] = {
      {MOUSEEVENTF_LEFTDOWN, 0, {{0x110, true}}},
      {MOUSEEVENTF_LEFTUP, 0, {{0x110, false}}},
      {MOUSEEVENTF_RIGHTDOWN, 0, {{0x111, true}}},
      {MOUSEEVENTF_RIGHTUP, 0, {{0x111, false}}},
      {MOUSEEVENTF_MIDDLEDOWN, 0, {{0x112, true}}},
      {MOUSEEVENTF_MIDDLEUP, 0, {{0x112, false}}},
      {MOUSEEVENTF_XDOWN, XBUTTON1, {{0x113, true}}},  // back: BTN_SIDE
      {MOUSEEVENTF_XUP, XBUTTON1, {{0x113, false}}},
      {MOUSEEVENTF_XDOWN, XBUTTON2, {{0x114, true}}},  // forward: BTN_EXTRA
      {MOUSEEVENTF_XUP, XBUTTON2, {{0x114, false}}},
      {MOUSEEVENTF_XDOWN, 0, {}},  // no side button named
      {MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_RIGHTDOWN,
       0,
       {{0x110, true}, {0x110, false}, {0x111, true}}},
      {MOUSEEVENTF_WHEEL, 120, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonChanges(c.flags, c.data), c.changes) << std::hex << c.flags << " " << c.data;
  }
}

// A notch is 15 units and one discrete step; Windows' positive vertical
// amount (away from the user) is Wayland's negative. The value always goes
// out whole, the discrete steps when a notch is complete.
TEST(WaylandTranslateTest, WheelStepsCarryPartsOfANotch) {
  struct Step {
    int32_t data;
    WheelStep step;
  };
  struct Case {
    const char* what;
    bool vertical;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"one notch away", true, {{120, {-15, -1}}}},
      {"one notch toward", true, {{-120, {15, 1}}}},
      {"right and left", false, {{120, {15, 1}}, {-240, {-30, -2}}}},
      {"two halves make a click", true, {{60, {-7.5, 0}}, {60, {-7.5, -1}}}},
      {"a third, then the rest", false, {{40, {5, 0}}, {40, {5, 0}}, {40, {5, 1}}}},
      {"a turn back undoes the part", true, {{60, {-7.5, 0}}, {-120, {15, 0}}, {-60, {7.5, 1}}}},
      {"one and a half, then a half", true, {{180, {-22.5, -1}}, {60, {-7.5, -1}}}},
      {"a huge amount is held at 100 notches",
       true,
       {{2147483647, {-1500, -100}}, {120, {-15, -1}}}},
      {"nothing", true, {{0, {0, 0}}}},
  };
  for (const Case& c : cases) {
    int64_t rest = 0;
    for (const Step& s : c.steps) {
      EXPECT_EQ(WheelStepFor(&rest, static_cast<uint32_t>(s.data), c.vertical), s.step)
          << c.what << ", data " << s.data;
    }
  }
}

}  // namespace
}  // namespace quillimo
