// Bulge arc expansion and the similarity transform of polyline vertices.
#include "core/curve/bulge_polyline.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/geometry/affine_function.h"

namespace kv {
namespace {

// Checks how vertices with bulges become plain points and how a matrix is applied to such vertices
// in place. Expansion is pinned by point counts first, then by where the points lie, then by
// bulges so large that the arithmetic nears or passes its limits. The transform tests build a
// matrix, apply it and compare points, bulges and widths; a refused matrix must leave the vertices
// as they were.
TEST(ExpandBulgePolyline, PointCounts) {
  struct Case {
    const char* name;
    std::vector<PolylineVertex> vertices;
    bool closed;
    std::size_t points;
  };
  // A half circle takes 144 pieces of 1.25 degrees, which with the start point makes 145. A closed
  // outline does not repeat its first point, whether or not the input did, so both squares give 4.
  const Case cases[] = {
      {"no vertices", {}, false, 0},
      {"one vertex", {{{1, 1}}}, false, 1},
      {"half circle", {{{0, 0}, 1.0}, {{2, 0}}}, false, 145},
      {"clockwise half circle", {{{0, 0}, -1.0}, {{2, 0}}}, false, 145},
      {"bulge below 1e-12 is straight", {{{0, 0}, 1e-13}, {{2, 0}}}, false, 2},
      {"vertices 1e-10 apart give one point", {{{0, 0}}, {{1e-10, 0}}}, false, 1},
      {"closed square", {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}}, true, 4},
      {"closed square repeating its first vertex",
       {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}, {{0, 0}}},
       true,
       4},
      {"NaN bulge is drawn as its chord",
       {{{0, 0}, std::numeric_limits<double>::quiet_NaN()}, {{2, 0}}},
       false,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Vec2> points = expandBulgePolyline(c.vertices, c.closed);
    EXPECT_EQ(points.size(), c.points);
    for (const Vec2& p : points)
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

TEST(ExpandBulgePolyline, HalfCircleLiesOnItsCircleOnTheRightSide) {
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means 180 degrees, and a positive
  // one turns counter-clockwise. Here the circle has its centre at (1, 0) and radius 1.
  const std::vector<PolylineVertex> ccw = {{{0, 0}, 1.0}, {{2, 0}}};
  const std::vector<Vec2> points = expandBulgePolyline(ccw, false);
  ASSERT_EQ(points.size(), 145u);
  for (const Vec2& p : points)
    EXPECT_NEAR(distance(p, {1, 0}), 1.0, 1e-12);
  // Counter-clockwise from (0,0) to (2,0) passes below the chord.
  EXPECT_NEAR(points[72].x, 1.0, 1e-12);
  // Index 72 of 144 pieces is the middle of the arc.
  EXPECT_NEAR(points[72].y, -1.0, 1e-12);
  EXPECT_EQ(points.back(), (Vec2{2, 0}));
}

TEST(ExpandBulgePolyline, ClosingSegmentCarriesTheLastBulge) {
  // Two vertices, closed: a straight segment out and a half circle back.
  const std::vector<PolylineVertex> vertices = {{{0, 0}}, {{2, 0}, 1.0}};
  const std::vector<Vec2> points = expandBulgePolyline(vertices, true);
  // 1 + 1 + 143 intermediate points; the closing copy of (0,0) is removed.
  ASSERT_EQ(points.size(), 145u);
  // Indices 0 and 1 are the vertices and 2 to 144 the arc, so its middle is 1 + 72 = 73.
  // Counter-clockwise from (2, 0) back to (0, 0) passes above the chord.
  EXPECT_NEAR(points[73].y, 1.0, 1e-12);
  EXPECT_FALSE(nearlyEqual(points.front(), points.back()));
}

TEST(ExpandBulgePolyline, HugeBulges) {
  // A large bulge is an almost full circle of 288 pieces.
  const std::vector<PolylineVertex> nearlyFull = {{{0, 0}, 1e6}, {{2, 0}}};
  const std::vector<Vec2> arc = expandBulgePolyline(nearlyFull, false);
  ASSERT_EQ(arc.size(), 289u);
  for (const Vec2& p : arc)
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // One whose centre overflows falls back to its chord rather than to NaN points.
  const std::vector<PolylineVertex> overflow = {{{0, 0}, 1e300}, {{2, 0}}};
  // The comparison is exact: the fallback gives the two vertices and nothing between them.
  EXPECT_EQ(expandBulgePolyline(overflow, false), (std::vector<Vec2>{{0, 0}, {2, 0}}));
}

// Builds a counter-clockwise rotation with uniform scale, followed by a shift. It starts from the
// translation and overwrites only the upper left 2 by 2 block, so the shift is neither rotated nor
// scaled.
Matrix3 similarity(double degrees, double scale, Vec2 shift) {
  const double a = degrees * std::numbers::pi / 180.0;
  Matrix3 m = Matrix3::translation(shift);
  m.m[0][0] = scale * std::cos(a);
  m.m[0][1] = -scale * std::sin(a);
  m.m[1][0] = scale * std::sin(a);
  m.m[1][1] = scale * std::cos(a);
  return m;
}

TEST(TransformPolylineVertices, RotationWithScaleDoublesWidthsAndKeepsBulges) {
  std::vector<PolylineVertex> vertices = {{{1, 0}, 0.5, 1.0, 2.0}, {{0, 1}, -0.25, 3.0, 0.0}};
  ASSERT_TRUE(transformPolylineVertices(vertices, similarity(30, 2, {10, 20})));
  EXPECT_NEAR(vertices[0].point.x, 10 + 2 * std::cos(std::numbers::pi / 6), 1e-12);
  EXPECT_NEAR(vertices[0].point.y, 20 + 2 * std::sin(std::numbers::pi / 6), 1e-12);
  // A bulge measures an angle, which rotation and uniform scale leave alone; widths are lengths
  // and take the factor 2.
  EXPECT_DOUBLE_EQ(vertices[0].bulge, 0.5);
  EXPECT_DOUBLE_EQ(vertices[1].bulge, -0.25);
  EXPECT_NEAR(vertices[0].startWidth, 2.0, 1e-12);
  EXPECT_NEAR(vertices[0].endWidth, 4.0, 1e-12);
  EXPECT_NEAR(vertices[1].startWidth, 6.0, 1e-12);
}

TEST(TransformPolylineVertices, MirrorNegatesBulges) {
  std::vector<PolylineVertex> vertices = {{{1, 2}, 0.5, 1.0, 1.0}};
  // A default Matrix3 is the identity, so this flips x only. Mirroring reverses the turning
  // direction and with it the bulge's sign, while the widths keep their size because the scale is
  // 1 in magnitude.
  Matrix3 mirror;
  mirror.m[0][0] = -1.0;
  ASSERT_TRUE(transformPolylineVertices(vertices, mirror));
  EXPECT_EQ(vertices[0].point, (Vec2{-1, 2}));
  EXPECT_EQ(vertices[0].bulge, -0.5);
  EXPECT_EQ(vertices[0].startWidth, 1.0);
}

TEST(TransformPolylineVertices, RefusesNonSimilaritiesAndLeavesVertices) {
  struct Case {
    const char* name;
    Matrix3 matrix;
  };
  // Scaling 2 by 1 or shearing would turn an arc into a piece of an ellipse, which a bulge cannot
  // describe.
  Matrix3 stretch;
  stretch.m[0][0] = 2.0;
  Matrix3 shear;
  shear.m[0][1] = 0.5;
  // Both axes shrink equally and stay perpendicular, so a check of those two properties alone
  // would let this matrix through.
  Matrix3 collapse;
  collapse.m[0][0] = 0.0;
  collapse.m[1][1] = 0.0;
  Matrix3 nan;
  nan.m[0][0] = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"scale 2 by 1", stretch}, {"shear", shear}, {"zero", collapse}, {"NaN", nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PolylineVertex> vertices = {{{1, 2}, 0.5, 1.0, 1.0}};
    // Refusal is all or nothing: point, bulge and widths are compared with a copy taken before the
    // call.
    const std::vector<PolylineVertex> before = vertices;
    EXPECT_FALSE(transformPolylineVertices(vertices, c.matrix));
    EXPECT_EQ(vertices, before);
  }
}

}  // namespace
}  // namespace kv
