// Grid line builders: budgets, major lines, rings that cannot reach the view, far views.
#include "render/screen/grid_lines.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace kv::render {
namespace {

std::array<Vec2, 4> box(double x0, double y0, double x1, double y1) {
  return {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}};
}

TEST(GridLines, SmallViewSnapsOutwardsAndOverhangsByAStep) {
  // Base 10 at 1 px/unit is under the 12 px gap, so the step is 20: six lines per family.
  const GridLineSet set = buildGridLines(box(0, 0, 100, 100), {0, 0}, 0.0, 10, 1.0, 12);
  EXPECT_FALSE(set.polar);
  EXPECT_DOUBLE_EQ(set.spacing, 20);
  EXPECT_DOUBLE_EQ(set.polarStepDegrees, 0);
  ASSERT_EQ(set.lines.size(), 12u);
  // Constant-u lines first, overhanging the view by one step at each end.
  EXPECT_EQ(set.lines[0].start, (Vec2{0, -20}));
  EXPECT_EQ(set.lines[0].end, (Vec2{0, 120}));
  EXPECT_EQ(set.lines[6].start, (Vec2{-20, 0}));
  EXPECT_EQ(set.lines[6].end, (Vec2{120, 0}));
}

TEST(GridLines, MillionsOfCellsStayWithinBudget) {
  const GridLineSet set = buildGridLines(box(-1e7, -1e7, 1e7, 1e7), {0, 0}, 0.3, 1.0, 1e3, 12);
  EXPECT_LE(set.lines.size(), 512u);
  EXPECT_GT(set.lines.size(), 100u);
  EXPECT_GT(set.spacing, 1e4);
}

TEST(GridLines, MajorLinesCountFromTheDrawingSpacing) {
  // Base 1 at 2.4 px/unit needs a step of 5: lines at 0, 5, 10, ... alternate major.
  const GridLineSet set = buildGridLines(box(0.5, 0.5, 49.5, 49.5), {0, 0}, 0.0, 1.0, 2.4, 12);
  ASSERT_DOUBLE_EQ(set.spacing, 5);
  ASSERT_GE(set.lines.size(), 4u);
  for (const GridLine& line : set.lines) {
    const double coordinate = line.start.x == line.end.x ? line.start.x : line.start.y;
    SCOPED_TRACE(coordinate);
    EXPECT_EQ(line.major, std::fmod(coordinate, 10.0) == 0.0);
  }
}

TEST(GridLines, RotatedGridMapsBackToTheWorld) {
  const double angle = std::numbers::pi / 2;
  const GridLineSet set = buildGridLines(box(0, 0, 30, 30), {0, 0}, angle, 10, 1.0, 5);
  ASSERT_FALSE(set.lines.empty());
  // At a quarter turn the lines of constant u lie at world y = u, on multiples of the step.
  std::size_t alongY = 0;
  for (const GridLine& line : set.lines) {
    if (std::fabs(line.start.y - line.end.y) >= 1e-9) continue;
    ++alongY;
    EXPECT_NEAR(std::remainder(line.start.y, 10), 0, 1e-9);
  }
  EXPECT_GE(alongY, 4u);
}

TEST(GridLines, NoZoomGivesNoLinesButASpacing) {
  const GridLineSet rect = buildGridLines(box(0, 0, 10, 10), {0, 0}, 0, 10, 0.0, 12);
  EXPECT_TRUE(rect.lines.empty());
  EXPECT_DOUBLE_EQ(rect.spacing, 10);
  const GridLineSet polar = buildPolarGridLines(box(0, 0, 10, 10), {0, 0}, 0, 10, 0.0, 15, 12);
  EXPECT_TRUE(polar.lines.empty());
  EXPECT_TRUE(polar.polar);
  EXPECT_DOUBLE_EQ(polar.spacing, 10);
  EXPECT_DOUBLE_EQ(polar.polarStepDegrees, 0);
}

TEST(GridLines, PolarGridAroundAVisibleCentre) {
  const GridLineSet set = buildPolarGridLines(box(-50, -50, 50, 50), {0, 0}, 0, 10, 2.0, 15, 12);
  EXPECT_TRUE(set.polar);
  EXPECT_DOUBLE_EQ(set.polarStepDegrees, 15);
  ASSERT_GE(set.lines.size(), 24u);
  // 24 spokes, axis directions major.
  for (int j = 0; j < 24; ++j)
    EXPECT_EQ(set.lines[j].major, j % 6 == 0) << j;
  EXPECT_EQ(set.lines[0].start, (Vec2{0, 0}));
  // The first ring is ring 1, starting on the grid's x axis.
  EXPECT_DOUBLE_EQ(set.lines[24].start.x, 10);
  EXPECT_DOUBLE_EQ(set.lines[24].start.y, 0);
  EXPECT_LE(set.lines.size(), 4096u);
}

TEST(GridLines, PolarGridSkipsRingsThatCannotReachTheView) {
  // Centre 1000 units left of a 100-unit view: no ring smaller than the gap is drawn.
  const GridLineSet set = buildPolarGridLines(box(1000, -50, 1100, 50), {0, 0}, 0, 10, 1.0, 15, 12);
  ASSERT_GT(set.lines.size(), 24u);
  for (std::size_t i = 24; i < set.lines.size(); ++i)
    EXPECT_GE(std::hypot(set.lines[i].start.x, set.lines[i].start.y),
              1000 - 2 * set.spacing - 1e-6);
  // A huge view keeps the ring and line budgets.
  const GridLineSet wide =
      buildPolarGridLines(box(-1e6, -1e6, 1e6, 1e6), {0, 0}, 0, 1, 1e3, 0.1, 12);
  EXPECT_LE(wide.lines.size(), 4096u);
  EXPECT_LE(1e6 * std::sqrt(2.0) / wide.spacing, 48.0 + 1e-9);
}

TEST(GridLines, FarViewsStayBounded) {
  // Quotients beyond the 64-bit range: the builders must neither convert them nor spin.
  for (const double at : {1e300, -1e300, 1e20}) {
    SCOPED_TRACE(at);
    const GridLineSet rect =
        buildGridLines(box(at, at, at + 1000, at + 1000), {0, 0}, 0.2, 1.0, 1.0, 12);
    EXPECT_LE(rect.lines.size(), 512u);
    for (const GridLine& line : rect.lines)
      EXPECT_FALSE(line.major);
    const GridLineSet polar =
        buildPolarGridLines(box(at, at, at + 1000, at + 1000), {0, 0}, 0.2, 1.0, 1.0, 15, 12);
    EXPECT_LE(polar.lines.size(), 4096u);
    // Centred at the far point itself.
    const GridLineSet centred = buildPolarGridLines(box(at - 500, at - 500, at + 500, at + 500),
                                                    {at, at}, 0, 1.0, 1.0, 15, 12);
    EXPECT_LE(centred.lines.size(), 4096u);
  }
}

}  // namespace
}  // namespace kv::render
