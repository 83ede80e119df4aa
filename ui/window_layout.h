// Where each control of the window goes at a display's scale: the window's
// design at 100 % scaled, each control grown to what its text needs, and
// the controls right of or below a grown one moved on so that the
// arrangement stays and nothing overlaps. No wx: the window measures its
// texts and hands the numbers in.
#ifndef QUILLIMO_UI_WINDOW_LAYOUT_H_
#define QUILLIMO_UI_WINDOW_LAYOUT_H_

#include <string>
#include <vector>

namespace quillimo {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool operator==(const Box&) const = default;
};

// One control: its place in the design at 100 %, and the smallest size that
// shows its content whole at the current scale (its text's measured extent
// plus its frame, already in the window's pixels; 0 where nothing is
// needed beyond the scaled design).
struct ControlPlan {
  std::string name;
  Box design;
  int need_width = 0;
  int need_height = 0;
};

struct WindowLayout {
  std::vector<Box> boxes;  // in the order of the plans
  int client_width = 0;
  int client_height = 0;
};

// A control of the window as designed, at 100 %.
struct DesignedControl {
  const char* name;
  Box box;
};

// The window's client area and every control in it, at 100 %, in the order
// they are made (the hint and the two key code fields lie below the client
// area, seen only in an enlarged window).
inline constexpr int kDesignClientWidth = 350;
inline constexpr int kDesignClientHeight = 163;
const std::vector<DesignedControl>& WindowDesign();
// The designed box of the control called `name`; an empty one for a name
// the window does not have.
Box DesignedBox(const std::string& name);

// `scale` is the display's scale (1 at 100 %); the design's client area is
// `design_width` x `design_height`. At scale 1, with every need met by the
// design, the result is the design itself.
// REQUIRES: no two design boxes overlap; scale > 0.
WindowLayout LayOutWindow(const std::vector<ControlPlan>& plans, int design_width,
                          int design_height, double scale);

// Of a display's scale as reported, the one to lay out by: 1 for nonsense
// (zero, negative, not a number, or beyond any real display).
double UsableScale(double reported);

}  // namespace quillimo

#endif  // QUILLIMO_UI_WINDOW_LAYOUT_H_
