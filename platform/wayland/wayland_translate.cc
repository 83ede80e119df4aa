#include "platform/wayland/wayland_translate.h"

#include <algorithm>

namespace quillimo {

namespace {

// libinput's and wlroots' length of one wheel notch.
constexpr double kNotchLength = 15.0;

}  // namespace

OutputLayout LayoutFromOutputs(const std::vector<OutputReport>& outputs) {
  OutputLayout layout;
  for (const OutputReport& o : outputs) {
    LayoutRect rect;
    if (o.logical) {
      rect = *o.logical;
    } else {
      const int scale = std::max(1, o.scale);
      // Transforms 90 and 270 (flipped or not) are the odd ones.
      const bool turned = (o.transform & 1) != 0;
      rect = {o.x, o.y, (turned ? o.mode_height : o.mode_width) / scale,
              (turned ? o.mode_width : o.mode_height) / scale};
    }
    if (rect.width > 0 && rect.height > 0) layout.outputs.push_back(rect);
  }
  return layout;
}

std::optional<AbsoluteMotion> MotionTo(const OutputLayout& layout, Point p) {
  const LayoutRect bounds = layout.Bounds();
  if (bounds.width <= 0 || bounds.height <= 0) return std::nullopt;
  const Point q = layout.Clamp(p);
  // The compositor puts x at bounds.x + x / x_extent * bounds.width: with the
  // extent the layout's width, pixel for pixel.
  return AbsoluteMotion{static_cast<uint32_t>(q.x - bounds.x),
                        static_cast<uint32_t>(q.y - bounds.y), static_cast<uint32_t>(bounds.width),
                        static_cast<uint32_t>(bounds.height)};
}

WheelStep WheelStepFor(int64_t* rest, uint32_t data, bool vertical) {
  // A hand-edited amount must not scroll a mile: at most 100 notches are
  // held, as on X11.
  constexpr int64_t kMost = 100 * WHEEL_DELTA;
  const int64_t before = *rest;
  *rest = std::clamp<int64_t>(before + static_cast<int32_t>(data), -kMost, kMost);
  const int64_t amount = *rest - before;
  const int64_t notches = *rest / WHEEL_DELTA;  // toward zero: the rest keeps its sign
  *rest -= notches * WHEEL_DELTA;
  // Windows' positive vertical amount is away from the user, Wayland's is
  // down; horizontally both are to the right.
  const int sign = vertical ? -1 : 1;
  return {sign * static_cast<double>(amount) * kNotchLength / WHEEL_DELTA,
          sign * static_cast<int>(notches)};
}

}  // namespace quillimo
