#include "ui/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace quillimo {
namespace {

std::vector<ControlPlan> DesignPlans() {
  std::vector<ControlPlan> plans;
  for (const DesignedControl& control : WindowDesign()) {
    plans.push_back({control.name, control.box});
  }
  return plans;
}

ControlPlan& PlanOf(std::vector<ControlPlan>& plans, const std::string& name) {
  for (ControlPlan& plan : plans) {
    if (plan.name == name) return plan;
  }
  throw std::runtime_error("no control " + name);
}

std::map<std::string, Box> BoxesByName(const std::vector<ControlPlan>& plans,
                                       const WindowLayout& layout) {
  std::map<std::string, Box> boxes;
  for (size_t i = 0; i < plans.size(); ++i) boxes[plans[i].name] = layout.boxes[i];
  return boxes;
}

bool Overlap(const Box& a, const Box& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// What a display scale must keep: every need met, no two controls over each
// other, each pair on the same sides of each other as designed, and the
// client area holding every control the design shows in it.
void ExpectArranged(const std::vector<ControlPlan>& plans, const WindowLayout& layout) {
  ASSERT_EQ(layout.boxes.size(), plans.size());
  for (size_t a = 0; a < plans.size(); ++a) {
    const Box& box = layout.boxes[a];
    EXPECT_GE(box.width, plans[a].need_width) << plans[a].name;
    EXPECT_GE(box.height, plans[a].need_height) << plans[a].name;
    const Box& d = plans[a].design;
    if (d.y < kDesignClientHeight && d.bottom() <= kDesignClientHeight) {
      EXPECT_LE(box.right(), layout.client_width) << plans[a].name;
      EXPECT_LE(box.bottom(), layout.client_height) << plans[a].name;
    }
    for (size_t b = 0; b < plans.size(); ++b) {
      if (a == b) continue;
      const Box& db = plans[b].design;
      EXPECT_FALSE(Overlap(box, layout.boxes[b])) << plans[a].name << " / " << plans[b].name;
      if (db.x >= d.right()) {
        EXPECT_GE(layout.boxes[b].x, box.x) << plans[b].name << " right of " << plans[a].name;
      }
      if (db.y >= d.bottom()) {
        EXPECT_GE(layout.boxes[b].y, box.y) << plans[b].name << " below " << plans[a].name;
      }
    }
  }
}

TEST(WindowLayoutTest, AtOneHundredPercentTheDesignItself) {
  std::vector<ControlPlan> plans = DesignPlans();
  // Texts that fit, as the window's do at 100 %.
  PlanOf(plans, "staticText1").need_width = 56;
  PlanOf(plans, "choice_start").need_height = 25;
  const WindowLayout layout = LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, 1.0);
  for (size_t i = 0; i < plans.size(); ++i) EXPECT_EQ(layout.boxes[i], plans[i].design) << i;
  EXPECT_EQ(layout.client_width, 350);
  EXPECT_EQ(layout.client_height, 163);
}

TEST(WindowLayoutTest, ScalesTheDesignWhereTextsFit) {
  const std::vector<ControlPlan> plans = DesignPlans();
  const WindowLayout layout = LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, 2.0);
  const auto boxes = BoxesByName(plans, layout);
  EXPECT_EQ(boxes.at("btrun"), (Box{548, 24, 112, 64}));
  EXPECT_EQ(boxes.at("tnumrd"), (Box{34, 270, 200, 72}));
  EXPECT_EQ(layout.client_width, 700);
  EXPECT_EQ(layout.client_height, 326);
  // 1.25 rounds each edge on its own: nothing meets what it did not.
  ExpectArranged(plans, LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, 1.25));
}

TEST(WindowLayoutTest, AWideLabelMovesWhatIsRightOfItAndWidensTheWindow) {
  std::vector<ControlPlan> plans = DesignPlans();
  PlanOf(plans, "staticText1").need_width = 100;  // 44 more than designed
  const WindowLayout layout = LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, 1.0);
  const auto boxes = BoxesByName(plans, layout);
  EXPECT_EQ(boxes.at("staticText1"), (Box{16, 63, 100, 24}));
  // Its row's list keeps its 7 px gap; the lists above and below it too, as
  // they share its column; the buttons and the count right of them follow.
  EXPECT_EQ(boxes.at("choice_start").x, 123);
  EXPECT_EQ(boxes.at("choice_script").x, 123);
  EXPECT_EQ(boxes.at("choice_stop").x, 123);
  EXPECT_EQ(boxes.at("btrecord").x, 202 + 44);
  EXPECT_EQ(boxes.at("btrun").x, 274 + 44);
  EXPECT_EQ(boxes.at("staticText2").x, 203 + 44);
  EXPECT_EQ(layout.client_width, 350 + 44);
  EXPECT_EQ(layout.client_height, 163);
  // The labels left of the lists stay where they were.
  EXPECT_EQ(boxes.at("staticText3").x, 17);
  EXPECT_EQ(boxes.at("staticText4"), PlanOf(plans, "staticText4").design);
  ExpectArranged(plans, layout);
}

TEST(WindowLayoutTest, TheSpinControlGrowingDoesNotPushTheHintBelowTheClientArea) {
  std::vector<ControlPlan> plans = DesignPlans();
  // GTK's smallest spin control, over the hint's column.
  PlanOf(plans, "stimes").need_width = 132;
  PlanOf(plans, "stimes").need_height = 34;
  const WindowLayout layout = LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, 1.0);
  const auto boxes = BoxesByName(plans, layout);
  EXPECT_EQ(boxes.at("tstop"), PlanOf(plans, "tstop").design);
  EXPECT_EQ(boxes.at("tnumrd"), PlanOf(plans, "tnumrd").design);
  EXPECT_EQ(layout.client_width, 350);
}

TEST(WindowLayoutTest, ATallerControlMovesWhatIsBelowIt) {
  std::vector<ControlPlan> plans = DesignPlans();
  PlanOf(plans, "choice_stop").need_height = 45;  // bottom 143, past the status at 135
  const WindowLayout layout = LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, 1.0);
  const auto boxes = BoxesByName(plans, layout);
  EXPECT_EQ(boxes.at("tnumrd").y, 143 + 12);
  EXPECT_EQ(layout.client_height, 163 + 20);
  // What lies below the client area stays as far below it, all together.
  EXPECT_EQ(boxes.at("textCtrl1").y, 296 + 20);
  EXPECT_EQ(boxes.at("textCtrl2").y, 296 + 20);
  EXPECT_EQ(boxes.at("tstop").y, 332 + 20);
  ExpectArranged(plans, layout);
}

// Needs as the window measured them at each scale (DejaVu Sans and
// WenQuanYi Micro Hei, GTK), the longer of the two languages' texts.
TEST(WindowLayoutTest, MeasuredTextsAtEveryScaleStayArranged) {
  struct Case {
    double scale;
    int label;       // the hotkeys' captions
    int count;       // the repeat count's caption
    int line;        // a line of text
    int spin_width;  // the spin control GTK draws
  };
  for (const Case& c :
       {Case{1.0, 56, 136, 17, 132}, Case{1.25, 70, 175, 20, 136}, Case{1.5, 80, 209, 24, 140},
        Case{2.0, 108, 280, 32, 180}, Case{3.0, 170, 420, 48, 260}}) {
    SCOPED_TRACE(c.scale);
    std::vector<ControlPlan> plans = DesignPlans();
    for (const char* name : {"staticText1", "staticText4", "staticText3"}) {
      PlanOf(plans, name).need_width = c.label;
      PlanOf(plans, name).need_height = c.line;
    }
    PlanOf(plans, "staticText2").need_width = c.count;
    PlanOf(plans, "staticText2").need_height = c.line;
    PlanOf(plans, "stimes").need_width = c.spin_width;
    PlanOf(plans, "stimes").need_height = c.line + 17;
    for (const char* name : {"btrecord", "btrun"}) {
      PlanOf(plans, name).need_width = c.label * 3 / 4 + 8;
      PlanOf(plans, name).need_height = c.line + 10;
    }
    for (const char* name : {"choice_script", "choice_start", "choice_stop"}) {
      PlanOf(plans, name).need_height = c.line + 8;
    }
    const WindowLayout layout =
        LayOutWindow(plans, kDesignClientWidth, kDesignClientHeight, c.scale);
    ExpectArranged(plans, layout);
    EXPECT_GE(layout.client_width, std::lround(350 * c.scale));
    EXPECT_GE(layout.client_height, std::lround(163 * c.scale));
  }
}

TEST(WindowLayoutTest, UsableScale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [reported, used] : std::vector<std::pair<double, double>>{{1.0, 1.0},
                                                                             {1.25, 1.25},
                                                                             {2.0, 2.0},
                                                                             {0.75, 0.75},
                                                                             {0.0, 1.0},
                                                                             {-1.0, 1.0},
                                                                             {nan, 1.0},
                                                                             {inf, 1.0},
                                                                             {100.0, 1.0}}) {
    EXPECT_EQ(UsableScale(reported), used) << reported;
  }
}

TEST(WindowLayoutTest, DesignedBoxes) {
  EXPECT_EQ(DesignedBox("choice_script"), (Box{79, 15, 108, 25}));
  EXPECT_EQ(DesignedBox("no such control"), Box{});
  // No two designed controls over each other: the layout relies on it.
  const auto& design = WindowDesign();
  for (size_t a = 0; a < design.size(); ++a) {
    for (size_t b = a + 1; b < design.size(); ++b) {
      EXPECT_FALSE(Overlap(design[a].box, design[b].box)) << design[a].name << design[b].name;
    }
  }
}

}  // namespace
}  // namespace quillimo
