// The desktop's outputs in layout pixels (the compositor's logical
// coordinates, which scripts' absolute positions are), and the box round
// them. No OS headers: the Wayland backends fill it, the injectors use it.
#ifndef QUILLIMO_PLATFORM_LINUX_LAYOUT_H_
#define QUILLIMO_PLATFORM_LINUX_LAYOUT_H_

#include <algorithm>
#include <vector>

#include "platform/input.h"

namespace quillimo {

struct LayoutRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool Contains(Point p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
};

struct OutputLayout {
  std::vector<LayoutRect> outputs;

  // The smallest rectangle that holds every output (empty without one).
  LayoutRect Bounds() const {
    if (outputs.empty()) return {};
    int left = outputs[0].x, top = outputs[0].y;
    int right = left + outputs[0].width, bottom = top + outputs[0].height;
    for (const LayoutRect& o : outputs) {
      left = std::min(left, o.x);
      top = std::min(top, o.y);
      right = std::max(right, o.x + o.width);
      bottom = std::max(bottom, o.y + o.height);
    }
    return {left, top, right - left, bottom - top};
  }

  // `p` if it lies on an output, else the nearest point of the nearest
  // output (positions off the layout are clamped, as on X11).
  Point Clamp(Point p) const {
    if (outputs.empty()) return p;
    Point best = p;
    long long best_distance = -1;
    for (const LayoutRect& o : outputs) {
      if (o.width <= 0 || o.height <= 0) continue;
      const Point q{std::clamp(p.x, o.x, o.x + o.width - 1),
                    std::clamp(p.y, o.y, o.y + o.height - 1)};
      const long long dx = q.x - p.x, dy = q.y - p.y;
      const long long distance = dx * dx + dy * dy;
      if (best_distance < 0 || distance < best_distance) {
        best = q;
        best_distance = distance;
      }
    }
    return best;
  }
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_LINUX_LAYOUT_H_
