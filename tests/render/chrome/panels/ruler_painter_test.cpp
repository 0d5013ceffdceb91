// The canvas rulers: their bars, step, tick levels and the tick bound.
#include <cmath>

#include "tests/render/chrome/panels/chrome_fixture.h"

namespace kv::ui::testing {
namespace {

class RulerTest : public ChromeTest {
 protected:
  void SetUp() override {
    ChromeTest::SetUp();
    buildLayout(-1, true);
  }

  void paintRulers(double scale, Vec2 centre) {
    paintWith([&] { renderer.drawRulers(layout, scale, centre); });
  }

  // The top bar's ticks: x and length.
  std::vector<std::pair<float, float>> topTicks() const {
    std::vector<std::pair<float, float>> ticks;
    for (const DrawRecord* line : trace.ofKind(DrawKind::Line))
      if (line->rect.left == line->rect.right)
        ticks.emplace_back(line->rect.left, line->rect.bottom - line->rect.top);
    return ticks;
  }

  // The length of the top tick within a pixel of x, 0 when none.
  float tickAt(float x) const {
    for (const auto& [tickX, length] : topTicks())
      if (std::fabs(tickX - x) <= 1.0f) return length;
    return 0.0f;
  }
};

TEST_F(RulerTest, MillimetreRulerAtOnePixelPerMillimetre) {
  paintRulers(1.0, {0.0, 0.0});
  const auto fills = trace.ofKind(DrawKind::FillRect);
  ASSERT_EQ(fills.size(), 3u);
  expectRect(fills[0]->rect, 67, 90, 1143, 120);
  EXPECT_EQ(tickAt(605.0f), 14.0f);
  EXPECT_EQ(tickAt(705.0f), 5.0f);
  EXPECT_EQ(tickAt(655.0f), 0.0f);
  const DrawRecord* unit = trace.findText("MM");
  ASSERT_NE(unit, nullptr);
  expectRect(unit->rect, layout.rulerCorner.left, layout.rulerCorner.top, layout.rulerCorner.right,
             layout.rulerCorner.bottom);
  // The right bar's ticks run along its left edge.
  bool vertical = false;
  for (const DrawRecord* line : trace.ofKind(DrawKind::Line))
    vertical = vertical || (line->rect.top == line->rect.bottom && line->rect.left == 1143.0f);
  EXPECT_TRUE(vertical);
}

TEST_F(RulerTest, StepFollowsTheZoom) {
  struct Case {
    double scale;
    double stepPixels;
  };
  for (const Case& c : {Case{0.02, 20.0}, Case{0.05, 5.0}}) {
    SCOPED_TRACE(c.scale);
    paintRulers(c.scale, {0.0, 0.0});
    const auto ticks = topTicks();
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_NEAR(ticks[1].first - ticks[0].first, c.stepPixels, 1e-3);
  }
  // Multiples of 10000 mm are the long ticks at 0.02 px/mm, of 1000 mm the middle ones.
  paintRulers(0.02, {0.0, 0.0});
  EXPECT_EQ(tickAt(605.0f + 200.0f), 14.0f);
  paintRulers(0.5, {0.0, 0.0});
  EXPECT_EQ(tickAt(605.0f + 500.0f), 9.0f);
}

TEST_F(RulerTest, SwitchesChooseWhatIsDrawn) {
  renderer.rulerTick100 = renderer.rulerTick1000 = renderer.rulerTick10000 = false;
  paintRulers(1.0, {0.0, 0.0});
  EXPECT_TRUE(trace.records.empty());

  renderer.rulerTick100 = true;
  paintRulers(0.05, {0.0, 0.0});
  EXPECT_EQ(tickAt(605.0f + 5.0f), 5.0f);
  EXPECT_EQ(tickAt(605.0f + 500.0f), 0.0f);  // 10000 mm
  EXPECT_EQ(tickAt(605.0f), 0.0f);
}

TEST_F(RulerTest, InchRulerLabelsItsCorner) {
  renderer.rulerUnit = 3;
  paintRulers(1.0, {0.0, 0.0});
  EXPECT_NE(trace.findText("IN"), nullptr);
  EXPECT_EQ(trace.findText("MM"), nullptr);
  EXPECT_FALSE(topTicks().empty());
}

TEST_F(RulerTest, EmptyBarsOrDegenerateScaleDrawNothing) {
  for (const double scale : {0.0, 1e-13, std::nan("")}) {
    SCOPED_TRACE(scale);
    paintRulers(scale, {0.0, 0.0});
    EXPECT_TRUE(trace.records.empty());
  }
  layout.rulerTop = {};
  paintRulers(1.0, {0.0, 0.0});
  EXPECT_TRUE(trace.records.empty());
}

TEST_F(RulerTest, FarCentreEndsEachBarWithinTheTickBound) {
  paintRulers(1.0, {1e300, 1e300});
  EXPECT_LE(trace.ofKind(DrawKind::Line).size(), 2u * 25000u);
  // At 1e20 a 100 mm step is lost in the value's precision: one tick per bar, not the same
  // tick drawn until the bound.
  paintRulers(1.0, {1e20, 1e20});
  EXPECT_EQ(trace.ofKind(DrawKind::Line).size(), 2u);
}

}  // namespace
}  // namespace kv::ui::testing
