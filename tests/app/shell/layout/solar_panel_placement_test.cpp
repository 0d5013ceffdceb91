#include "app/shell/layout/solar_panel_placement.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

// Side column from top 0: the available height is bottom - 53.
TEST(SolarPanelPlacement, ScalesDownWhenSpaceIsShort) {
  struct Case {
    const char* name;
    float canvasLeft, canvasRight, sideLeft, sideBottom;
    bool visible;
    float scale, width, height;
  };
  const Case cases[] = {
      {"room for scale 1", 0, 516, 600, 566 + 53, true, 1.0f, 438, 566},
      {"half height", 0, 516, 600, 283 + 53, true, 0.5f, 219, 283},
      {"narrow canvas", 0, 219 + 16, 600, 2000, false, 1.0f, 0, 0},  // 219 < 240
      {"width 240", 0, 240 + 16, 600, 2000, true, 240.0f / 438.0f, 240, 566 * 240.0f / 438.0f},
      {"height 260", 0, 1000, 600, 260 + 53, true, 260.0f / 566.0f, 438 * 260.0f / 566.0f, 260},
      {"height 259", 0, 1000, 600, 259 + 53, false, 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SolarPanelPlacement p =
        fitSolarPanel(c.canvasLeft, c.canvasRight, c.sideLeft, 0.0f, c.sideBottom);
    EXPECT_EQ(p.visible, c.visible);
    EXPECT_FLOAT_EQ(p.scale, c.scale);
    EXPECT_NEAR(p.width, c.width, 1e-3);
    EXPECT_NEAR(p.height, c.height, 1e-3);
    EXPECT_FLOAT_EQ(p.y, 45.0f);
    if (!c.visible) {
      EXPECT_FLOAT_EQ(p.x, c.canvasLeft);
    }
  }
}

TEST(SolarPanelPlacement, SitsBesideTheSideColumnInsideTheCanvas) {
  // The default window: canvas 67..1199, side column 1208 from 90 to 804.
  const SolarPanelPlacement p = fitSolarPanel(67, 1199, 1208, 90, 804);
  EXPECT_TRUE(p.visible);
  EXPECT_FLOAT_EQ(p.x, 753);  // 762 would end past the canvas
  EXPECT_FLOAT_EQ(p.y, 135);
  // A side column further left: 8 units from it.
  EXPECT_FLOAT_EQ(fitSolarPanel(67, 1199, 900, 90, 804).x, 900 - 438 - 8);
  // Far left: the canvas's left bound.
  EXPECT_FLOAT_EQ(fitSolarPanel(67, 1199, 100, 90, 804).x, 75);
  // Scaled to the canvas's width: both bounds meet 8 units inside it.
  EXPECT_FLOAT_EQ(fitSolarPanel(0, 300, 900, 90, 804).x, 8);
}

TEST(SolarPanelPlacement, MapsWindowPointsIntoThePanel) {
  const SolarPanelPlacement p = fitSolarPanel(0, 516, 600, 0, 283 + 53);
  ASSERT_FLOAT_EQ(p.scale, 0.5f);
  EXPECT_FLOAT_EQ(p.toPanelX(p.x + 10), p.x + 20);
  EXPECT_FLOAT_EQ(p.toPanelY(p.y + 100), p.y + 200);
  EXPECT_FLOAT_EQ(p.toPanelX(p.x), p.x);
}

}  // namespace
}  // namespace kv::ui
