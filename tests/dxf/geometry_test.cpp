// Record points, OCS axes, INSERT placement, arc and bulge flattening, and B-splines.
#include "dxf/dxf_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/geometry/segment_distance.h"
#include "dxf/dxf_group.h"
#include "dxf/rational_bspline.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;

void expectNearPoint(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(ReadDxfPoint, ReadsFirstGroupsScaledAndRefusesNonFinite) {
  const DxfRecord record{"LINE", {{10, "1.5"}, {20, "-2"}, {10, "99"}}};
  expectNearPoint(readDxfPoint(record, 10, 20, 25.4), {38.1, -50.8});
  expectNearPoint(readDxfPoint(record, 11, 21, 2.0), {0.0, 0.0});
  const DxfRecord bad{"LINE", {{10, "1"}, {20, "nan"}}};
  try {
    readDxfPoint(bad, 10, 20, 1.0);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "non-finite number in DXF group 20");
  }
  EXPECT_THROW(dxfExtrusionAxes(DxfRecord{"ARC", {{230, "inf"}}}), std::runtime_error);
}

TEST(DxfExtrusionAxes, FollowsTheArbitraryAxisRule) {
  const DxfOcsAxes world = dxfExtrusionAxes(DxfRecord{"ARC", {}});
  EXPECT_TRUE(isWorldOcs(world));

  const DxfOcsAxes flipped = dxfExtrusionAxes(DxfRecord{"ARC", {{230, "-1"}}});
  EXPECT_NEAR(flipped.ax.x, -1.0, 1e-15);
  EXPECT_NEAR(flipped.ay.y, 1.0, 1e-15);
  EXPECT_FALSE(isWorldOcs(flipped));
  expectNearPoint(ocsToWorldXY(flipped, 1.0, 2.0, 0.0), {-1.0, 2.0});

  // A zero extrusion counts as the world z axis.
  EXPECT_TRUE(isWorldOcs(dxfExtrusionAxes(DxfRecord{"ARC", {{230, "0"}}})));

  // Along world x the other pivot is used: Ax = Z x N = (0, 1, 0).
  const DxfOcsAxes sideways = dxfExtrusionAxes(DxfRecord{"ARC", {{210, "1"}, {230, "0"}}});
  EXPECT_NEAR(sideways.ax.y, 1.0, 1e-15);
  EXPECT_NEAR(sideways.ay.z, 1.0, 1e-15);
}

TEST(ComposeInsertPlacement, ScalesRotatesAndOffsetsAroundTheBase) {
  const Vec2 t{10.0, 20.0};
  const AffineFunction2D rotated =
      composeInsertPlacement(t, {1.0, 0.0}, 2.0, 1.0, kPi / 2, {0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0});
  expectNearPoint(rotated.apply({2.0, 0.0}), {10.0, 22.0});
  expectNearPoint(rotated.apply({1.0, 0.0}), t);

  // The array offset is added after scaling and before rotation.
  const AffineFunction2D offset = composeInsertPlacement({0.0, 0.0}, {0.0, 0.0}, 3.0, 3.0, kPi / 2,
                                                         {5.0, 0.0}, {1.0, 0.0}, {0.0, 1.0});
  expectNearPoint(offset.apply({0.0, 0.0}), {0.0, 5.0});
  expectNearPoint(offset.apply({1.0, 0.0}), {0.0, 8.0});

  // A mirrored OCS x axis flips the result.
  const AffineFunction2D mirrored = composeInsertPlacement({0.0, 0.0}, {0.0, 0.0}, 1.0, 1.0, 0.0,
                                                           {0.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0});
  expectNearPoint(mirrored.apply({2.0, 3.0}), {-2.0, 3.0});
}

TEST(AppendArcPoints, StepsAtMostTwoAndAHalfDegrees) {
  struct Case {
    const char* name;
    double start;
    double end;
    bool ccw;
    std::size_t points;
  };
  const Case cases[] = {
      {"quarter", 0.0, kPi / 2, true, 37},
      {"ten degrees", 0.0, 10.0 * kPi / 180.0, true, 9},
      {"equal angles make a circle", 1.0, 1.0, true, 145},
      {"clockwise quarter", 0.0, -kPi / 2, false, 37},
      {"clockwise the long way", 0.0, kPi / 2, false, 109},
      {"huge negative sweep ends", 0.0, -1e300, true, 0},  // counted below, no endless loop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec2> points;
    appendArcPoints(points, {0.0, 0.0}, 1.0, c.start, c.end, c.ccw);
    if (c.points != 0) {
      EXPECT_EQ(points.size(), c.points);
      expectNearPoint(points.front(), {std::cos(c.start), std::sin(c.start)});
    } else {
      EXPECT_GE(points.size(), 9u);
      EXPECT_LE(points.size(), 146u);
    }
  }
  std::vector<Vec2> none;
  appendArcPoints(none, {0.0, 0.0}, 1.0, 0.0, std::nan(""), true);
  EXPECT_TRUE(none.empty());
  std::vector<Vec2> many;
  appendArcPoints(many, {0.0, 0.0}, 1.0, 0.0, 1e12, true);
  EXPECT_EQ(many.size(), 65537u);  // bounded however many turns the angles ask for
}

TEST(AppendBulgeSegment, FlattensHalfCirclesOnTheBulgeSide) {
  std::vector<Vec2> below;
  appendBulgeSegment(below, {0.0, 0.0}, {2.0, 0.0}, 1.0);
  expectNearPoint(below.front(), {0.0, 0.0});
  expectNearPoint(below.back(), {2.0, 0.0});
  expectNearPoint(below[below.size() / 2], {1.0, -1.0});

  std::vector<Vec2> above;
  appendBulgeSegment(above, {0.0, 0.0}, {2.0, 0.0}, -1.0);
  expectNearPoint(above[above.size() / 2], {1.0, 1.0});

  // Consecutive segments share their joint point once.
  std::vector<Vec2> chain;
  appendBulgeSegment(chain, {0.0, 0.0}, {2.0, 0.0}, 1.0);
  const std::size_t first = chain.size();
  appendBulgeSegment(chain, {2.0, 0.0}, {4.0, 0.0}, 1.0);
  EXPECT_EQ(chain.size(), 2 * first - 1);

  std::vector<Vec2> straight;
  appendBulgeSegment(straight, {0.0, 0.0}, {1.0, 1.0}, 0.0);
  appendBulgeSegment(straight, {1.0, 1.0}, {1.0, 1.0}, 0.5);  // zero chord: nothing added
  EXPECT_EQ(straight, (std::vector<Vec2>{{0.0, 0.0}, {1.0, 1.0}}));
}

// Vertices so far apart that the chord's square overflows still make their half circle, and an
// arc whose centre cannot be held keeps its chord: neither leaves a path without points.
TEST(AppendBulgeSegment, HugeChordsKeepTheirPoints) {
  std::vector<Vec2> far;
  appendBulgeSegment(far, {0.0, 0.0}, {6e154, 0.0}, 1.0);
  ASSERT_GT(far.size(), 2u);
  for (const Vec2& p : far)
    ASSERT_TRUE(isFinite(p)) << p.x << ", " << p.y;
  // Relative to the chord: the ends where the vertices are, the middle one radius below.
  const double chord = 6e154;
  EXPECT_NEAR(far.front().x / chord, 0.0, 1e-12);
  EXPECT_NEAR(far.front().y / chord, 0.0, 1e-12);
  EXPECT_NEAR(far.back().x / chord, 1.0, 1e-12);
  EXPECT_NEAR(far[far.size() / 2].y / chord, -0.5, 1e-12);

  std::vector<Vec2> overflowing;
  appendBulgeSegment(overflowing, {-1.5e308, 0.0}, {1.5e308, 0.0}, 1e-9);
  EXPECT_EQ(overflowing, (std::vector<Vec2>{{-1.5e308, 0.0}, {1.5e308, 0.0}}));
}

TEST(ClampedUniformKnots, ClampsBothEnds) {
  EXPECT_EQ(clampedUniformKnots(4, 3), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(clampedUniformKnots(5, 2), (std::vector<double>{0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}));
  EXPECT_EQ(clampedUniformKnots(2, 0), (std::vector<double>{0, 0, 1, 1}));
}

TEST(EvaluateRationalBSpline, EvaluatesByDeBoor) {
  const std::vector<Vec2> points = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  const std::vector<double> knots = clampedUniformKnots(4, 3);
  expectNearPoint(evaluateRationalBSpline(points, {}, knots, 3, 0.0), {0, 0});
  expectNearPoint(evaluateRationalBSpline(points, {}, knots, 3, 1.0), {4, 0});
  expectNearPoint(evaluateRationalBSpline(points, {}, knots, 3, 0.5), {2.0, 1.5});

  // A rational quadratic quarter circle.
  const std::vector<Vec2> quarter = {{1, 0}, {1, 1}, {0, 1}};
  const std::vector<double> weights = {1, std::sqrt(0.5), 1};
  const Vec2 mid = evaluateRationalBSpline(quarter, weights, clampedUniformKnots(3, 2), 2, 0.5);
  EXPECT_NEAR(std::hypot(mid.x, mid.y), 1.0, 1e-12);

  // Too few knots or points for the degree, and no points, give the origin.
  expectNearPoint(evaluateRationalBSpline(points, {}, std::vector<double>{0, 1}, 3, 0.5), {0, 0});
  expectNearPoint(evaluateRationalBSpline(std::vector<Vec2>{{5, 5}}, {}, knots, 3, 0.5), {0, 0});
  expectNearPoint(evaluateRationalBSpline({}, {}, knots, 3, 0.5), {0, 0});
}

TEST(SampleSplineEdge, FollowsAShortCornerSpanAsCloselyAsTheLongRuns) {
  // A boundary edge of two straight runs joined by a quarter circle of radius 1 around (10, 1),
  // the corner a thousandth of the parameter range.
  const std::vector<Vec2> net = {{0, 0}, {5, 0}, {10, 0}, {11, 0}, {11, 1}, {11, 6}, {11, 11}};
  const std::vector<double> weights = {1, 1, 1, std::sqrt(0.5), 1, 1, 1};
  const std::vector<double> knots = {0, 0, 0, 10, 10, 10.01, 10.01, 20, 20, 20};
  const std::vector<Vec2> samples = sampleSplineEdge(net, weights, knots, 2);
  // 168 segments, 56 on each piece.
  ASSERT_EQ(samples.size(), 169u);
  double nearest = 1.0;
  const Vec2 cornerMiddle{10.0 + std::sqrt(0.5), 1.0 - std::sqrt(0.5)};
  for (std::size_t i = 0; i + 1 < samples.size(); ++i)
    nearest = std::min(nearest, pointSegmentDistance(cornerMiddle, samples[i], samples[i + 1]));
  EXPECT_LT(nearest, 1e-3);
  for (std::size_t i = 57; i <= 112; ++i)
    EXPECT_NEAR(distance(samples[i], Vec2{10, 1}), 1.0, 1e-9) << i;
}

}  // namespace
}  // namespace kv
