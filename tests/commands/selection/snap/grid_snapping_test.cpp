// Polar increments, rectangular and polar grid nodes, and the drawing's own grid.
#include "commands/selection/snap/grid_snapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/geometry/quantize.h"
#include "document/document.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

// The tolerance holds for each axis on its own, so a point may lie up to tolerance times the
// square root of 2 away and still pass.
void expectSnappedNear(Vec2 actual, Vec2 expected, double tolerance = 1e-4) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(SnapToPolarIncrement, KeepsTheDistanceAndSnapsTheDirection) {
  // The cursor lies atan(1/10) = 5.7 degrees off the zero reference, which rounds to 0 steps of 15
  // degrees, while its distance of sqrt(101) is carried over to the new direction.
  const Vec2 snapped = snapToPolarIncrement({0, 0}, {10, 1}, 0.0, 15.0);
  expectSnappedNear(snapped, {std::sqrt(101.0), 0.0});
  EXPECT_NEAR(snapped.x, 10.0499, 1e-4);
  // The near comparison above treats both zeros as equal, so the sign bit has to be tested
  // separately.
  EXPECT_FALSE(std::signbit(snapped.y));  // the snapped angle is +0, not -0
  // About a base and from a turned reference: 40 degrees off a 30-degree reference rounds to 45.
  const double reference = 30.0 * std::numbers::pi / 180.0;
  // The cursor stands at 70 degrees absolute, 40 from the reference. 40 / 15 = 2.67 rounds to 3
  // steps, and 30 + 45 gives the expected 75.
  const double cursorAngle = 70.0 * std::numbers::pi / 180.0;
  const Vec2 base{5, 5};
  const Vec2 turned = snapToPolarIncrement(
      base, base + Vec2{std::cos(cursorAngle), std::sin(cursorAngle)} * 2.0, reference, 15.0);
  const double expected = 75.0 * std::numbers::pi / 180.0;
  expectSnappedNear(turned, base + Vec2{std::cos(expected), std::sin(expected)} * 2.0, 1e-9);
}

TEST(SnapToPolarIncrement, UnusableInputLeavesThePoint) {
  // Each case spoils one thing about the increment or the point, and the name shows in the trace
  // when a case fails.
  const struct {
    const char* name;
    Vec2 point;
    double increment;
  } cases[] = {{"increment 0", {10, 1}, 0.0},        {"increment NaN", {10, 1}, kNaN},
               {"negative increment", {10, 1}, -15}, {"infinite increment", {10, 1}, kInf},
               {"point on the base", {0, 0}, 15.0},  {"tiny step", {10, 1}, 1e-12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 out = snapToPolarIncrement({0, 0}, c.point, 0.0, c.increment);
    // Exact equality is meant: the input point must come back as it was, not recomputed from an
    // angle and a distance, which could differ in the last bits.
    EXPECT_EQ(out, c.point);
  }
}

TEST(SnapToRectGrid, NearestNodeWithRoundingToEvenOnTies) {
  // The two ties show the rule: 15 / 10 = 1.5 goes up to 2, while 25 / 10 = 2.5 goes down to 2.
  // The last row checks that negative offsets round to the nearest node and not towards zero: -2.6
  // becomes -3.
  const struct {
    Vec2 cursor;
    std::int64_t i, j;
    Vec2 point;
  } cases[] = {{{14, 26}, 1, 3, {10, 30}},
               {{15, 0}, 2, 0, {20, 0}},
               {{25, 0}, 2, 0, {20, 0}},
               {{-14, -26}, -1, -3, {-10, -30}}};
  for (const auto& c : cases) {
    // The empty rotation stands for an unturned grid, so the indices follow the drawing's own
    // axes.
    const std::optional<GridSnapResult> node = snapToRectGrid(c.cursor, {0, 0}, {}, 10.0);
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->gridKind, kGridKindRectangular);
    EXPECT_EQ(node->firstIndex, c.i);
    EXPECT_EQ(node->secondIndex, c.j);
    // The values are offsets along the grid axes, index times step. They are compared exactly
    // because these small whole products have no rounding error.
    EXPECT_EQ(node->firstValue, static_cast<double>(c.i) * 10.0);
    EXPECT_EQ(node->secondValue, static_cast<double>(c.j) * 10.0);
    EXPECT_EQ(node->point, c.point);
    EXPECT_EQ(node->step, 10.0);
  }
}

TEST(SnapToRectGrid, RotatedFrameAndQuantisedPoint) {
  // A grid turned 90 degrees about (1, 1): its x axis points up.
  const std::optional<GridSnapResult> node =
      snapToRectGrid({1.2, 4.1}, {1, 1}, GridRotation::ofAngle(std::numbers::pi / 2), 1.5);
  // The cursor is (0.2, 3.1) from the origin. With x pointing up, y points left, so this reads as
  // 3.1 and -0.2 in the grid's frame. 3.1 / 1.5 = 2.07 rounds to 2, which puts the node 3 units
  // above (1, 1).
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->firstIndex, 2);   // 3.1 along the grid's x axis
  EXPECT_EQ(node->secondIndex, 0);  // -0.2 along its y axis
  // Quantising a second time must change nothing, which shows that the node was already rounded
  // when it was returned.
  EXPECT_EQ(node->point, quantizePoint(node->point));
  expectSnappedNear(node->point, {1, 4}, 1e-9);
}

TEST(SnapToRectGrid, RefusesUnusableInput) {
  // Each call spoils a single argument, in turn the cursor, the origin, the step (zero, then
  // negative) and the rotation, so a refusal can be traced to that argument.
  EXPECT_FALSE(snapToRectGrid({kNaN, 0}, {0, 0}, {}, 10).has_value());
  EXPECT_FALSE(snapToRectGrid({0, 0}, {0, kInf}, {}, 10).has_value());
  EXPECT_FALSE(snapToRectGrid({0, 0}, {0, 0}, {}, 0).has_value());
  EXPECT_FALSE(snapToRectGrid({0, 0}, {0, 0}, {}, -1).has_value());
  EXPECT_FALSE(snapToRectGrid({0, 0}, {0, 0}, {kNaN, 0, 0, 1}, 10).has_value());
  // The index would lie beyond 64 bits.
  EXPECT_FALSE(snapToRectGrid({1e300, 0}, {0, 0}, {}, 1e-10).has_value());
}

TEST(SnapToPolarGrid, CentreIsRingZero) {
  // The cursor is about 0.001 from the centre, which rounds to ring 0. Its direction of 21.8
  // degrees would round to ray 1, yet the ray index must be 0 because all rays meet at the centre.
  const std::optional<GridSnapResult> node = snapToPolarGrid({0.001, 0.0004}, {0, 0}, 0, 10, 15);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->gridKind, kGridKindPolar);
  EXPECT_EQ(node->firstIndex, 0);
  EXPECT_EQ(node->secondIndex, 0);
  EXPECT_EQ(node->secondValue, 0.0);
  EXPECT_EQ(node->point, (Vec2{0, 0}));
  // The reported step is the ring spacing, not the 15-degree angle step.
  EXPECT_EQ(node->step, 10.0);
}

TEST(SnapToPolarGrid, RingAndRayNearestTheCursor) {
  // 23 units out at 50 degrees from a zero direction of 10 degrees: ring 2, ray 3 (45 degrees).
  const double zero = 10.0 * std::numbers::pi / 180.0;
  // The cursor's absolute direction is 10 + 50 = 60 degrees. 23 / 10 = 2.3 gives ring 2, and 50 /
  // 15 = 3.33 gives ray 3.
  const double at = 60.0 * std::numbers::pi / 180.0;
  const Vec2 centre{100, -50};
  const std::optional<GridSnapResult> node =
      snapToPolarGrid(centre + Vec2{std::cos(at), std::sin(at)} * 23.0, centre, zero, 10, 15);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->firstIndex, 2);
  EXPECT_EQ(node->secondIndex, 3);
  EXPECT_EQ(node->firstValue, 20.0);
  // The second value is in radians and counts from the zero direction, so it is 45 degrees,
  // although the node itself lies at 10 + 45 = 55 degrees absolute.
  EXPECT_NEAR(node->secondValue, 45.0 * std::numbers::pi / 180.0, 1e-12);
  const double phi = 55.0 * std::numbers::pi / 180.0;
  expectSnappedNear(node->point, centre + Vec2{std::cos(phi), std::sin(phi)} * 20.0, 1e-6);
}

TEST(SnapToPolarGrid, StepAboveHalfATurnIsRefused) {
  // A step of 180 degrees still leaves two opposite rays and is the largest accepted. The
  // remaining calls spoil the angle step, the ring step and the zero direction in turn.
  EXPECT_FALSE(snapToPolarGrid({5, 5}, {0, 0}, 0, 10, 181).has_value());
  EXPECT_TRUE(snapToPolarGrid({5, 5}, {0, 0}, 0, 10, 180).has_value());
  EXPECT_FALSE(snapToPolarGrid({5, 5}, {0, 0}, 0, 10, 0).has_value());
  EXPECT_FALSE(snapToPolarGrid({5, 5}, {0, 0}, 0, 0, 15).has_value());
  EXPECT_FALSE(snapToPolarGrid({5, 5}, {0, 0}, kNaN, 10, 15).has_value());
}

TEST(CheckedGridMultiple, RefusesUnusableSteps) {
  // The result is optional, so comparing it with a number also fails when it is empty.
  EXPECT_EQ(checkedGridMultiple(3, 2.5), 7.5);
  EXPECT_EQ(checkedGridMultiple(-4, 0.5), -2.0);
  EXPECT_FALSE(checkedGridMultiple(1, 0.0).has_value());
  EXPECT_FALSE(checkedGridMultiple(1, kNaN).has_value());
  EXPECT_FALSE(checkedGridMultiple(1, kInf).has_value());
  // The step is finite here, but the product of about 9.2e18 and 1e300 exceeds the range of a
  // double, so the product has to be checked as well as the step.
  EXPECT_FALSE(checkedGridMultiple(std::numeric_limits<std::int64_t>::max(), 1e300).has_value());
}

TEST(SnapToDrawingGrid, UsesTheStoredGridUnlessSnappingIsOff) {
  Document document;
  document.drafting.gridSnapSpacing = 10.0;
  document.gridOrigin = {1, 1};
  // No switch has been set yet, so this call also relies on a new document having grid snapping
  // on. The offset from the origin is (13, 25): 1.3 rounds to 1 and the tie 2.5 to 2, giving (10,
  // 20) + (1, 1).
  std::optional<GridSnapResult> node = snapToDrawingGrid(document, {14, 26}, std::nullopt);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->point, (Vec2{11, 21}));

  // Polar: the rings centre on the base point when there is one, else on the grid origin.
  document.drafting.polar = 1;
  // The cursor is 3.2 units from the base point, hence ring 0 and the base point itself. Measured
  // from the grid origin it would be about 60 units out.
  node = snapToDrawingGrid(document, {53, 31}, Vec2{50, 30});
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->gridKind, kGridKindPolar);
  EXPECT_EQ(node->firstIndex, 0);
  EXPECT_EQ(node->point, (Vec2{50, 30}));
  // With no base point the rings centre on (1, 1), and the cursor at distance 1.4 falls on ring 0
  // there.
  node = snapToDrawingGrid(document, {2, 2}, std::nullopt);
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->point, (Vec2{1, 1}));

  // Either switch alone must stop snapping, so the first is turned back on before the second is
  // turned off.
  document.drafting.gridSnap = 0;
  EXPECT_FALSE(snapToDrawingGrid(document, {14, 26}, std::nullopt).has_value());
  document.drafting.gridSnap = 1;
  document.drafting.snapMaster = 0;
  EXPECT_FALSE(snapToDrawingGrid(document, {14, 26}, std::nullopt).has_value());
  // Both switches are on again, so the refusal below comes from the infinite grid angle alone.
  document.drafting.snapMaster = 1;
  document.drafting.polar = 0;
  document.gridAngle = kInf;
  EXPECT_FALSE(snapToDrawingGrid(document, {14, 26}, std::nullopt).has_value());
}

}  // namespace
}  // namespace kv
