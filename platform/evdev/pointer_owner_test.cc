#include "platform/evdev/pointer_owner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillimo {
namespace {

// Two outputs: 800x600 at the origin, 640x480 (a scaled one) left of it.
const OutputLayout kLayout{{{0, 0, 800, 600}, {-640, 0, 640, 480}}};

TEST(OwnedCursorTest, SlowMotionAddsUpAndEdgesHold) {
  OwnedCursor cursor(kLayout);
  EXPECT_EQ(cursor.MoveTo(100.4, 150.7), (Point{100, 150}));
  // Parts of a pixel are kept until they make one.
  EXPECT_EQ(cursor.MoveBy(0.3, 0.3), (Point{100, 151}));
  EXPECT_EQ(cursor.MoveBy(0.4, 0), (Point{101, 151}));
  // Past the right edge it stops there, and comes back from there.
  EXPECT_EQ(cursor.MoveBy(5000, 0), (Point{799, 151}));
  EXPECT_EQ(cursor.MoveBy(-1, 0), (Point{798, 151}));
  // Across to the other output, and below it onto its nearest edge.
  EXPECT_EQ(cursor.MoveTo(-320, 240), (Point{-320, 240}));
  EXPECT_EQ(cursor.MoveBy(0, 260), (Point{-320, 479}));
  EXPECT_EQ(cursor.pixel(), (Point{-320, 479}));
  EXPECT_EQ(cursor.MoveBy(-1000, -1000), (Point{-640, 0}));
}

TEST(RelativeCountsTest, PartsOfACountAddUpEitherWay) {
  struct Step {
    double dx, dy;
    Point whole;
  };
  const Step steps[] = {
      {0.25, -0.5, {0, 0}},
      {0.5, -0.5, {0, -1}},
      {0.5, 0, {1, 0}},
      {2.5, 0, {2, 0}},
      // Back: what is left keeps its sign, so a step back undoes it first.
      {-1.0, 0, {0, 0}},
      {-0.75, 0, {-1, 0}},
      // A large motion comes whole, with what was left.
      {-300.25, 7, {-300, 7}},
      {0.25, 0.25, {0, 0}},
  };
  RelativeCounts counts;
  int x = 0, y = 0;
  double sum_x = 0, sum_y = 0;
  for (const Step& s : steps) {
    const Point whole = counts.Add(s.dx, s.dy);
    EXPECT_EQ(whole, s.whole) << s.dx << "," << s.dy;
    x += whole.x;
    y += whole.y;
    sum_x += s.dx;
    sum_y += s.dy;
  }
  // What was returned is the motion less what is not yet a whole count.
  EXPECT_LT(std::abs(sum_x - x), 1.0);
  EXPECT_LT(std::abs(sum_y - y), 1.0);
}

}  // namespace
}  // namespace quillimo
