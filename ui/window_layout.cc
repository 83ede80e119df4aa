#include "ui/window_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillimo {

namespace {

int Scaled(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

// Design places this close are one column or row (the labels at 16 and 17).
constexpr int kAligned = 3;

bool SpansOverlap(int a_begin, int a_end, int b_begin, int b_end) {
  return a_begin < b_end && b_begin < a_end;
}

}  // namespace

const std::vector<DesignedControl>& WindowDesign() {
  static const std::vector<DesignedControl> design = {
      {"btrecord", {202, 12, 56, 32}},     {"btrun", {274, 12, 56, 32}},
      {"tnumrd", {17, 135, 100, 36}},      {"tstop", {25, 332, 183, 18}},
      {"stimes", {206, 101, 45, 18}},      {"staticText2", {203, 61, 136, 26}},
      {"textCtrl1", {24, 296, 40, 22}},    {"textCtrl2", {80, 296, 36, 22}},
      {"staticText3", {17, 20, 40, 32}},   {"choice_script", {79, 15, 108, 25}},
      {"staticText1", {16, 63, 56, 24}},   {"staticText4", {16, 102, 56, 32}},
      {"choice_start", {79, 58, 108, 25}}, {"choice_stop", {79, 98, 108, 25}},
  };
  return design;
}

Box DesignedBox(const std::string& name) {
  for (const DesignedControl& control : WindowDesign()) {
    if (name == control.name) return control.box;
  }
  return {};
}

double UsableScale(double reported) {
  // NaN fails both comparisons.
  if (!(reported > 0.0 && reported <= 8.0)) return 1.0;
  return reported;
}

WindowLayout LayOutWindow(const std::vector<ControlPlan>& plans, int design_width,
                          int design_height, double scale) {
  WindowLayout layout;
  std::vector<Box>& boxes = layout.boxes;
  for (const ControlPlan& plan : plans) {
    const Box& d = plan.design;
    boxes.push_back({Scaled(d.x, scale), Scaled(d.y, scale),
                     std::max(Scaled(d.width, scale), plan.need_width),
                     std::max(Scaled(d.height, scale), plan.need_height)});
  }
  // A control right of another in the design keeps its (scaled) distance
  // from it while their rows meet; one below another likewise while their
  // columns meet. Moves only ever go right and down, so this settles: each
  // round either moves something further or ends.
  const size_t n = plans.size();
  bool moved = true;
  for (int round = 0; moved && round < 4 * static_cast<int>(n) + 4; ++round) {
    moved = false;
    for (size_t a = 0; a < n; ++a) {
      for (size_t b = 0; b < n; ++b) {
        const Box& da = plans[a].design;
        const Box& db = plans[b].design;
        Box& ba = boxes[a];
        Box& bb = boxes[b];
        // What the design keeps below the client area is laid out apart,
        // and moves down by as much as the client area grows.
        if (a == b || (da.y < design_height) != (db.y < design_height)) continue;
        if (db.x >= da.right() && SpansOverlap(ba.y, ba.bottom(), bb.y, bb.bottom())) {
          const int x = ba.right() + Scaled(db.x - da.right(), scale);
          if (bb.x < x) bb.x = x, moved = true;
        } else if (db.y >= da.bottom() && SpansOverlap(ba.x, ba.right(), bb.x, bb.right())) {
          const int y = ba.bottom() + Scaled(db.y - da.bottom(), scale);
          if (bb.y < y) bb.y = y, moved = true;
        }
        // A column (or row) of the design stays one: those that started
        // together move as far as the one moved furthest.
        if (std::abs(da.x - db.x) <= kAligned) {
          const int x = Scaled(db.x, scale) + (ba.x - Scaled(da.x, scale));
          if (bb.x < x) bb.x = x, moved = true;
        }
        if (std::abs(da.y - db.y) <= kAligned) {
          const int y = Scaled(db.y, scale) + (ba.y - Scaled(da.y, scale));
          if (bb.y < y) bb.y = y, moved = true;
        }
      }
    }
  }
  // The client area grows by as much as the controls it shows reach further
  // than their scaled design (those the design keeps below it stay there).
  int reach_x = 0, reach_y = 0, design_reach_x = 0, design_reach_y = 0;
  for (size_t i = 0; i < n; ++i) {
    const Box& d = plans[i].design;
    if (d.y >= design_height) continue;
    reach_x = std::max(reach_x, boxes[i].right());
    reach_y = std::max(reach_y, boxes[i].bottom());
    design_reach_x = std::max(design_reach_x, Scaled(d.right(), scale));
    design_reach_y = std::max(design_reach_y, Scaled(d.bottom(), scale));
  }
  layout.client_width = Scaled(design_width, scale) + std::max(0, reach_x - design_reach_x);
  layout.client_height = Scaled(design_height, scale) + std::max(0, reach_y - design_reach_y);
  const int growth = layout.client_height - Scaled(design_height, scale);
  for (size_t i = 0; i < n; ++i) {
    if (plans[i].design.y >= design_height) boxes[i].y += growth;
  }
  return layout;
}

}  // namespace quillimo
