// Area properties, principal moments and the even-odd point test.
#include "core/command_geometry/polygon_area_properties.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks area, centroid and moments of outlines against textbook values, then feeds the same
// result to principalMoments, which depends on its valid flag and centroidal moments. A square and
// a rectangle far from the origin cover the normal path, and degenerate outlines cover the
// refusals. The even-odd point test is checked separately on plain vertex lists.
TEST(PolygonAreaProperties, UnitSquareEitherWayRound) {
  const std::vector<Vec2> ccw = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Vec2> cw = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (const auto* outline : {&ccw, &cw}) {
    SCOPED_TRACE(outline == &ccw ? "ccw" : "cw");
    const PolygonAreaProperties p = polygonAreaProperties(*outline);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.signedArea, outline == &ccw ? 1.0 : -1.0);
    EXPECT_EQ(p.area, 1.0);
    EXPECT_DOUBLE_EQ(p.centroidX, 0.5);
    EXPECT_DOUBLE_EQ(p.centroidY, 0.5);
    // About the origin the square has 1/12 + 1 * 0.5 * 0.5 = 1/3, and its product moment is 0 +
    // 0.5 * 0.5 = 1/4. Both stay positive for the clockwise outline, whose signed area is -1.
    EXPECT_DOUBLE_EQ(p.ixx, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.iyy, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.ixy, 1.0 / 4.0);
    EXPECT_NEAR(p.ixxCentroid, 1.0 / 12.0, 1e-15);
    EXPECT_NEAR(p.iyyCentroid, 1.0 / 12.0, 1e-15);
    EXPECT_EQ(p.ixyCentroid, 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of the zero needs a check of its own.
    EXPECT_FALSE(std::signbit(p.ixyCentroid));
    const PrincipalMoments m = principalMoments(p);
    ASSERT_TRUE(m.valid);
    EXPECT_NEAR(m.maximum, 1.0 / 12.0, 1e-15);
    EXPECT_NEAR(m.minimum, 1.0 / 12.0, 1e-15);
    // With equal moments every axis is a principal one; the angle is then 0 by convention.
    EXPECT_EQ(m.angle, 0.0);
  }
}

TEST(PolygonAreaProperties, FarAwayRectangleAndItsPrincipalAxes) {
  const std::vector<Vec2> rect = {{1000, 500}, {1002, 500}, {1002, 501}, {1000, 501}};
  const PolygonAreaProperties p = polygonAreaProperties(rect);
  ASSERT_TRUE(p.valid);
  EXPECT_DOUBLE_EQ(p.area, 2.0);
  EXPECT_DOUBLE_EQ(p.centroidX, 1001.0);
  EXPECT_DOUBLE_EQ(p.centroidY, 500.5);
  // For width 2 and height 1 these are 2 * 1^3 / 12 and 1 * 2^3 / 12. The tolerance is tight on
  // purpose: the moment about the origin is near 2,004,002, where doubles lie about 2e-10 apart,
  // so subtracting the offset term from it could not reach 1e-12.
  EXPECT_NEAR(p.ixxCentroid, 2.0 / 12.0, 1e-12);
  EXPECT_NEAR(p.iyyCentroid, 8.0 / 12.0, 1e-12);
  // Parallel axes: about the origin the moment grows by area times the squared offset.
  EXPECT_NEAR(p.iyy, 8.0 / 12.0 + 2.0 * 1001.0 * 1001.0, 1e-6);
  const PrincipalMoments m = principalMoments(p);
  ASSERT_TRUE(m.valid);
  EXPECT_NEAR(m.maximum, 8.0 / 12.0, 1e-12);
  EXPECT_NEAR(m.minimum, 2.0 / 12.0, 1e-12);
  // The larger moment is about the y axis, and that direction is reported as -pi/2, not +pi/2.
  EXPECT_DOUBLE_EQ(m.angle, -std::numbers::pi / 2);
}

TEST(PolygonAreaProperties, DegenerateOutlinesAreInvalidAndZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Too few points, points on one line, and a NaN coordinate in an otherwise usable triangle.
  const std::vector<std::vector<Vec2>> cases = {
      {{0, 0}, {1, 1}},
      {{0, 0}, {1, 1}, {2, 2}},
      {{0, 0}, {1, 0}, {nan, 1}},
  };
  for (const auto& outline : cases) {
    SCOPED_TRACE(outline.size());
    const PolygonAreaProperties p = polygonAreaProperties(outline);
    EXPECT_FALSE(p.valid);
    EXPECT_EQ(p.area, 0.0);
    EXPECT_EQ(p.centroidX, 0.0);
    // An invalid input stays invalid here instead of giving moments of zero that look real.
    EXPECT_FALSE(principalMoments(p).valid);
  }
}

TEST(PointInPolygonEvenOdd, InsideOutsideAndTooFewVertices) {
  const std::vector<Vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  EXPECT_TRUE(pointInPolygonEvenOdd(square, {2, 2}));
  EXPECT_FALSE(pointInPolygonEvenOdd(square, {5, 2}));
  EXPECT_FALSE(pointInPolygonEvenOdd(square, {2, -1}));
  // The point lies on the segment itself, but fewer than three vertices enclose nothing.
  EXPECT_FALSE(pointInPolygonEvenOdd(std::vector<Vec2>{{0, 0}, {4, 0}}, {1, 0}));
  // A self-overlapping outline counts crossings: the doubly covered part is outside.
  const std::vector<Vec2> twice = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
  EXPECT_FALSE(pointInPolygonEvenOdd(twice, {2, 2}));
}

}  // namespace
}  // namespace kv
