// What the Windows-shaped calls become in Wayland terms, without a
// connection: the layout from the outputs' reports, absolute motion over it,
// buttons as Linux input codes, wheel steps. Pure, so table-tested.
#ifndef QUILLIMO_PLATFORM_WAYLAND_WAYLAND_TRANSLATE_H_
#define QUILLIMO_PLATFORM_WAYLAND_WAYLAND_TRANSLATE_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/input.h"
#include "platform/linux/buttons.h"
#include "platform/linux/layout.h"

namespace quillimo {

// What the compositor told of one output: wl_output's geometry, current mode
// and scale, and, where it offers xdg-output, the logical position and size.
struct OutputReport {
  int x = 0, y = 0;                     // wl_output.geometry (a hint; xdg-output's is the truth)
  int transform = 0;                    // wl_output.transform
  int mode_width = 0, mode_height = 0;  // the current mode, in device pixels
  int scale = 1;
  std::optional<LayoutRect> logical;  // zxdg_output_v1 logical_position/size
};

// The layout the reports make: the logical rectangles where known, else the
// mode divided by the scale (turned by the transform) at the geometry's
// position. Outputs without a size are left out.
OutputLayout LayoutFromOutputs(const std::vector<OutputReport>& outputs);

// A zwlr_virtual_pointer_v1.motion_absolute: (x, y) of a frame from 0 to
// the extents.
struct AbsoluteMotion {
  uint32_t x = 0, y = 0, x_extent = 0, y_extent = 0;
  bool operator==(const AbsoluteMotion&) const = default;
};

// The motion that puts the cursor on layout pixel `p`, clamped onto an output
// first, over the extent of the whole layout. None without an output.
std::optional<AbsoluteMotion> MotionTo(const OutputLayout& layout, Point p);

// One wl_pointer axis step: `value` in the compositor's units (a notch is
// 15, positive down or right) and the whole notches it completes.
struct WheelStep {
  double value = 0;
  int discrete = 0;
  bool operator==(const WheelStep&) const = default;
};

// The step for `data` (Windows units, WHEEL_DELTA a notch, positive away
// from the user or to the right) on one wheel. `rest` carries the part of a
// notch that has not made a whole one yet to the next step, so a half notch
// twice is one click; the value itself is never held back.
WheelStep WheelStepFor(int64_t* rest, uint32_t data, bool vertical);

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WAYLAND_WAYLAND_TRANSLATE_H_
