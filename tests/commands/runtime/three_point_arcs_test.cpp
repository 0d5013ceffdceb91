// The arc record and the bulge of the arc through three picked points.
#include "commands/runtime/three_point_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;

TEST(ThreePointArcs, GiveCentreStartSweepAndBulge) {
  struct Case {
    Vec2 start, through, end;
    Vec2 centre;
    double start_angle, sweep, bulge;
  };
  const Case cases[] = {
      // Over the top from (0,0) to (2,0): clockwise.
      {{0, 0}, {1, 1}, {2, 0}, {1, 0}, kPi, -kPi, -1.0},
      {{0, 0}, {1, -1}, {2, 0}, {1, 0}, kPi, kPi, 1.0},
      // A quarter counter-clockwise about the origin.
      {{1, 0}, {std::sqrt(0.5), std::sqrt(0.5)}, {0, 1}, {0, 0}, 0.0, kPi / 2, std::tan(kPi / 8)},
      // Three quarters clockwise: the through point lies beyond the end going counter-clockwise.
      {{1, 0}, {-1, 0}, {0, 1}, {0, 0}, 0.0, -1.5 * kPi, std::tan(-1.5 * kPi / 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.through.x << "," << c.through.y);
    const std::optional<CircularCurveParams> arc =
        arcSourceFromThreePoints(c.start, c.through, c.end);
    ASSERT_TRUE(arc.has_value());
    EXPECT_NEAR(arc->center.x, c.centre.x, 1e-12);
    EXPECT_NEAR(arc->center.y, c.centre.y, 1e-12);
    const double radius = distance(c.start, c.centre);
    EXPECT_NEAR(arc->axisX.x, radius, 1e-12);
    EXPECT_EQ(arc->axisX.y, 0.0);
    EXPECT_EQ(arc->axisY.x, 0.0);
    EXPECT_NEAR(arc->axisY.y, radius, 1e-12);
    EXPECT_NEAR(arc->start, c.start_angle, 1e-12);
    EXPECT_NEAR(arc->sweep, c.sweep, 1e-12);
    EXPECT_EQ(arc->isFullCurve, 0);

    const std::optional<double> bulge = bulgeThroughThreePoints(c.start, c.through, c.end);
    ASSERT_TRUE(bulge.has_value());
    EXPECT_NEAR(*bulge, c.bulge, 1e-15 * std::max(1.0, std::fabs(c.bulge)));
  }
}

TEST(ThreePointArcs, CentreOfAnUnevenTriangle) {
  const std::optional<CircularCurveParams> arc = arcSourceFromThreePoints({3, 1}, {5, 4}, {7, 0});
  ASSERT_TRUE(arc.has_value());
  EXPECT_NEAR(arc->center.x, 37.0 / 7.0, 1e-12);
  EXPECT_NEAR(arc->center.y, 23.0 / 14.0, 1e-12);
  EXPECT_TRUE(bulgeThroughThreePoints({3, 1}, {5, 4}, {7, 0}).has_value());
}

TEST(ThreePointArcs, RefuseDegenerateInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    Vec2 start, through, end;
  } cases[] = {
      {"collinear", {0, 0}, {1, 0}, {2, 0}},
      {"collinear, through beyond the end", {0, 0}, {3, 3}, {2, 2}},
      {"through on the start", {0, 0}, {0, 0}, {2, 0}},
      {"through on the end", {0, 0}, {2, 0}, {2, 0}},
      {"start on the end", {1, 1}, {2, 3}, {1, 1}},
      {"not a number", {0, 0}, {nan, 1}, {2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(arcSourceFromThreePoints(c.start, c.through, c.end).has_value());
    EXPECT_FALSE(bulgeThroughThreePoints(c.start, c.through, c.end).has_value());
  }
  // A centre so far away that the three angles round to one: no whole-turn arc.
  EXPECT_FALSE(arcSourceFromThreePoints({3, 1}, {-1e12, 0}, {1, 1}).has_value());
  EXPECT_FALSE(bulgeThroughThreePoints({3, 1}, {-1e12, 0}, {1, 1}).has_value());
  // Nearly collinear relative to the size of the figure: no bulge.
  EXPECT_FALSE(bulgeThroughThreePoints({0, 0}, {1e6, 1e-7}, {2e6, 0}).has_value());
  // So close to a full turn that the bulge passes 1e6.
  EXPECT_FALSE(bulgeThroughThreePoints({0, 0}, {0, 2}, {-1e-7, 0}).has_value());
}

}  // namespace
}  // namespace kv
