/*
 * Checks the colours the chrome painters take from the live palette, and two small geometry
 * helpers. ThemeScope publishes a palette before the colour functions are read, and expectColor()
 * compares their results with a packed RGB value and an alpha. The dimming and geometry tests need
 * no theme.
 */
#include "render/chrome/theme_colors.h"

#include <gtest/gtest.h>

#include "app/shell/theme/ui_theme.h"
#include "render/chrome/panel_geometry.h"
#include "tests/render/chrome/theme_scope.h"

namespace kv::ui {
namespace {

using testing::ThemeScope;

// Canvas channels run from 0 to 1, so they are scaled to 255 before comparison; the tolerances
// absorb float rounding.
void expectColor(const platform::CanvasColor& color, std::uint32_t rgb, double alpha) {
  EXPECT_NEAR(color.red * 255.0, (rgb >> 16) & 0xFF, 1e-3);
  EXPECT_NEAR(color.green * 255.0, (rgb >> 8) & 0xFF, 1e-3);
  EXPECT_NEAR(color.blue * 255.0, rgb & 0xFF, 1e-3);
  EXPECT_NEAR(color.alpha, alpha, 1e-6);
}

TEST(ThemeColors, DimmingRoundsEachChannelHalfUp) {
  // 0.7 × 255 = 178.5 rounds up to 179 (B3), and 0.3 × 255 = 76.5 to 77 (4D).
  EXPECT_EQ(dimColor70(0xFFFFFF), 0xB3B3B3u);
  EXPECT_EQ(dimColor30(0xFFFFFF), 0x4D4D4Du);
  EXPECT_EQ(dimColor70(0x0A0100), 0x070100u);  // 0.7 of 1 rounds up to 1
  EXPECT_EQ(dimColor30(0xFF000000), 0u) << "the top byte is not a channel";
}

TEST(ThemeColors, SurfacesTakeTheDarkThemesDenserOpacities) {
  {
    ThemeScope light(UiTheme::Light);
    expectColor(panelFillColor(), 0xFBF9F4, 0.88);
    expectColor(cardFillColor(), 0xFBF9F4, 0.95);
    expectColor(borderColor(), 0xD8D4CA, 0.45);
    expectColor(textColor(), 0x124337, 1.0);
  }
  // The light scope sits in its own block because its destructor sets Light again; ending after
  // this line, it would undo the dark theme.
  ThemeScope dark(UiTheme::Dark);
  EXPECT_TRUE(isDarkTheme());
  expectColor(panelFillColor(), 0x505050, 0.94);
  expectColor(cardFillColor(), 0x5A5A5A, 0.97);
  expectColor(borderColor(), 0x686868, 0.85);
  expectColor(inputFieldColor(), 0x3D3D3D, 0.98);
  expectColor(highlightColor(), 0xD4B36D, 1.0);
  expectColor(accentBackgroundColor(), 0x355F53, 1.0);
}

TEST(PanelGeometry, PointTowardStaysOnTheSegment) {
  const platform::CanvasPoint from{1.0f, 1.0f};
  const platform::CanvasPoint to{4.0f, 5.0f};  // 5 apart
  struct Case {
    float distance;
    float x, y;
  };
  // Halfway along the segment, 2.5 of 5, gives (1 + 1.5, 1 + 2). A distance past the end stops at
  // the end point and a negative one at the start.
  const Case cases[] = {{2.5f, 2.5f, 3.0f}, {50.0f, 4.0f, 5.0f}, {-1.0f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    const platform::CanvasPoint p = pointToward(from, to, c.distance);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
  }
  // A segment of zero length has no direction to divide out; the start point must come back
  // exactly.
  const platform::CanvasPoint same = pointToward(from, from, 3.0f);
  EXPECT_EQ(same.x, from.x);
  EXPECT_EQ(same.y, from.y);
  const platform::CanvasRoundedRect rounded = roundedRect({0, 0, 10, 10}, 4.0f);
  EXPECT_EQ(rounded.radiusX, 4.0f);
  EXPECT_EQ(rounded.radiusY, 4.0f);
}

}  // namespace
}  // namespace kv::ui
