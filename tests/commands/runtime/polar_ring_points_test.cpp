// Arc points along a ring and the points CURVE adds between two grid nodes.
#include "commands/runtime/polar_ring_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/geometry/quantize.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;
// Checks how arcs are turned into points at two levels. appendArcPoints divides a sweep into steps
// and appends quantised points without the start; appendSnapJoint uses the polar nodes of two
// snaps to decide whether a curve follows the ring, leaves it for another one, or goes straight to
// the next point. Angles are passed in radians except for the ray step, which is in degrees, and
// this factor converts the readable values in the tables.
constexpr double kDegree = kPi / 180.0;
using Points = std::vector<Vec2>;

// Rounds with the same quantizeCoordinate as the code under test, so end points can be compared
// exactly instead of within a tolerance.
Vec2 onCircle(Vec2 centre, double radius, double angle) {
  return {quantizeCoordinate(centre.x + radius * std::cos(angle)),
          quantizeCoordinate(centre.y + radius * std::sin(angle))};
}

TEST(AppendArcPoints, StepsAreClampedAndThePointsQuantised) {
  struct Case {
    double start, end, step;
    std::size_t count;
  };
  // The count is the sweep divided by the step, with the step held between 1 and 10 degrees. A
  // step of 1.0 radian is about 57 degrees and drops to 10, so a quarter gives 90 / 10 = 9. A
  // sweep of 270 degrees is taken as -90, which also gives 9.
  const Case cases[] = {
      {0.0, kPi / 2, 0.0, 90},              // a quarter in 1-degree steps
      {0.0, kPi / 2, -2.0 * kDegree, 45},   // |step|
      {0.0, kPi / 2, 1.0, 9},               // at most 10 degrees
      {0.0, -kPi / 2, 30.0 * kDegree, 9},   // clockwise
      {0.0, 1.5 * kPi, 10.0 * kDegree, 9},  // the short way: a quarter clockwise
      {kPi, -kPi, 10.0 * kDegree, 0},       // a whole turn is no sweep
      {0.0, 1e-13, 1.0, 0},                 // too small
      {0.0, kPi / 2, std::nan(""), 90},     // a step that is no number takes the finest
      {0.0, 0.5 * kDegree, 1.0, 1},         // at least one point
  };
  const Vec2 centre{10.0, -5.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.step);
    // Starts with an unrelated point to show that the function appends and keeps what is there,
    // hence count + 1 below.
    Points points{{1, 1}};
    appendArcPoints(points, centre, 3.0, c.start, c.end, c.step);
    ASSERT_EQ(points.size(), c.count + 1);
    if (c.count == 0) continue;
    EXPECT_EQ(points.back(), onCircle(centre, 3.0, c.end));  // the last exactly at the end
    for (std::size_t i = 1; i < points.size(); ++i) {
      // Rounding moves a point slightly off the circle, so the radius is compared with a
      // tolerance. Quantising a stored point again must not change it.
      EXPECT_NEAR(distance(points[i], centre), 3.0, 1e-6);
      EXPECT_EQ(points[i].x, quantizeCoordinate(points[i].x));
      EXPECT_EQ(points[i].y, quantizeCoordinate(points[i].y));
    }
  }
}

// One bad value among centre, radius and angles is enough to add nothing, so no NaN or infinite
// coordinate enters the curve.
TEST(AppendArcPoints, AddsNothingForADegenerateOrNonFiniteArc) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Vec2 centre;
    double radius, start, end;
  } cases[] = {
      {{0, 0}, 1e-15, 0, 1}, {{0, 0}, -1, 0, 1},  {{0, 0}, inf, 0, 1}, {{0, 0}, nan, 0, 1},
      {{nan, 0}, 1, 0, 1},   {{0, 0}, 1, inf, 1}, {{0, 0}, 1, 0, nan},
  };
  for (const auto& c : cases) {
    Points points;
    appendArcPoints(points, c.centre, c.radius, c.start, c.end, 0.1);
    EXPECT_TRUE(points.empty());
  }
}

// Rings are 50 apart, so ring 2 has radius 100. The stored angle leaves out the grid's offset,
// which enters only the point; callers must pass matching values for ray and degrees.
GridSnapResult polarNode(std::int64_t ring, std::int64_t ray, double degrees, Vec2 centre,
                         double offset) {
  GridSnapResult snap;
  snap.gridKind = kGridKindPolar;
  snap.firstIndex = ring;
  snap.secondIndex = ray;
  snap.firstValue = 50.0 * static_cast<double>(ring);
  snap.secondValue = degrees * kDegree;
  snap.point = onCircle(centre, snap.firstValue, offset + snap.secondValue);
  snap.step = 50.0;
  return snap;
}

// Both nodes lie on ring 2 and are 90 degrees apart. The non-zero offset would expose code that
// forgets to add it to the stored angles, because the last point would miss the target node.
TEST(AppendSnapJoint, FollowsTheRingOfTwoNodes) {
  const Vec2 centre{3, 4};
  const double offset = 0.25;
  const GridSnapResult from = polarNode(2, 2, 30.0, centre, offset);
  const GridSnapResult to = polarNode(2, 8, 120.0, centre, offset);
  Points points;
  appendSnapJoint(points, from, to, centre, offset, 15.0);
  // The previous node first, then 7.5-degree steps kept to 5 degrees: 18 of them.
  ASSERT_EQ(points.size(), 19u);
  EXPECT_EQ(points.front(), from.point);
  EXPECT_NEAR(distance(points.back(), to.point), 0.0, 1e-6);
  for (const Vec2 p : points)
    EXPECT_NEAR(distance(p, centre), 100.0, 1e-5);

  // The same node again adds nothing.
  const std::size_t before = points.size();
  appendSnapJoint(points, to, to, centre, offset, 15.0);
  EXPECT_EQ(points.size(), before);
}

TEST(AppendSnapJoint, OtherRingsTakeTheArcThenTheNode) {
  const Vec2 centre{0, 0};
  const GridSnapResult from = polarNode(1, 0, 0.0, centre, 0.0);
  struct Case {
    const char* what;
    GridSnapResult to;
    std::size_t count;  // appended after the previous node
  };
  // A ray step of 10 gives arc steps of 5 degrees, so 60 degrees make 12 points and the node
  // itself is the thirteenth. On the same ray there is no sweep and only the node is added.
  const Case cases[] = {
      {"another ring and ray: arc on the old ring, then the node", polarNode(3, 4, 60.0, centre, 0),
       13},
      {"another ring on the same ray: the node only", polarNode(3, 0, 0.0, centre, 0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Points points{from.point};
    appendSnapJoint(points, from, c.to, centre, 0.0, 10.0);
    ASSERT_EQ(points.size(), c.count + 1);
    EXPECT_EQ(points.back(), c.to.point);
    if (c.count > 1) {
      // The last point but one has to be on the old ring of radius 50 at 60 degrees, so the curve
      // turns first and then runs outward along the ray to ring 3.
      EXPECT_NEAR(distance(points[points.size() - 2], onCircle(centre, 50.0, 60.0 * kDegree)), 0.0,
                  1e-6);
    }
  }
}

// One rectangular node on either side rules out an arc. The list starts empty and the previous
// point is still not added, unlike on a shared polar ring.
TEST(AppendSnapJoint, RectangularNodesAddOnlyThePoint) {
  GridSnapResult rectangular;
  rectangular.point = {7, 8};
  const GridSnapResult polar = polarNode(1, 2, 30.0, {0, 0}, 0.0);
  for (const auto& [previous, next] :
       {std::pair{rectangular, polar}, std::pair{polar, rectangular}}) {
    Points points;
    appendSnapJoint(points, previous, next, {0, 0}, 0.0, 15.0);
    EXPECT_EQ(points, Points{next.point});
  }
}

}  // namespace
}  // namespace kv
