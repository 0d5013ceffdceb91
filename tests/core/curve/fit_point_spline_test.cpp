// The B-spline through fit points: it passes through each of them, keeps given end tangents and
// refuses what gives no curve.
#include "core/curve/fit_point_spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/curve_distance.h"

namespace kv {
namespace {

// The unit direction of a clamped curve at its start or end: that of its first or last leg of
// control points.
Vec2 endDirection(const NurbsCurveData& curve, bool atStart) {
  const std::vector<Vec2>& p = curve.controlPoints;
  // A clamped curve leaves its first control point along the first leg and arrives along the last.
  // This needs at least two control points and a leg that is not zero, or the division gives NaN.
  const Vec2 leg = atStart ? p[1] - p[0] : p[p.size() - 1] - p[p.size() - 2];
  const double length = std::hypot(leg.x, leg.y);
  return {leg.x / length, leg.y / length};
}

// Interpolates each case, then checks the curve's form, its distance from each fit point, its two
// ends and the direction of the tangents that were given.
TEST(FitPointSpline, PassesThroughEveryFitPointAndKeepsTheGivenEndTangents) {
  struct Case {
    const char* name;
    std::vector<Vec2> fit;
    std::optional<Vec2> start;
    std::optional<Vec2> end;
    // The degree expected is the number of distinct points and given tangents less one, at most 3.
    // Two points alone give 1; two points with both tangents give 4 - 1 = 3.
    std::uint32_t degree;
  };
  const std::vector<Vec2> wave = {{0, 0}, {10, 20}, {30, 30}, {40, 0}, {60, -10}};
  const Case cases[] = {
      {"two points", {{1, 1}, {5, 3}}, {}, {}, 1},
      {"three points", {{0, 0}, {5, 5}, {10, 0}}, {}, {}, 2},
      {"five points", wave, {}, {}, 3},
      {"five points, both tangents", wave, Vec2{1, 0}, Vec2{0, -1}, 3},
      {"five points, start tangent", wave, Vec2{0, 3}, {}, 3},
      {"two points, both tangents", {{0, 0}, {10, 0}}, Vec2{0, 1}, Vec2{0, -1}, 3},
      {"repeated point counts once", {{0, 0}, {0, 0}, {5, 5}, {10, 0}}, {}, {}, 2},
      {"closed ring", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}, {}, 3},
      {"many points, far from the origin",
       [] {
         // Sixty points near (1e6, 2e6) show whether large coordinates spoil the accuracy of a
         // curve only about 150 wide.
         std::vector<Vec2> points;
         for (int i = 0; i < 60; ++i)
           points.push_back({1e6 + i * 2.5, 2e6 + 40.0 * std::sin(i * 0.1)});
         return points;
       }(),
       Vec2{1, 0}, Vec2{1, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<NurbsCurveData> curve = interpolateFitPoints(c.fit, c.start, c.end);
    ASSERT_TRUE(curve);
    EXPECT_TRUE(curve->isValid());
    EXPECT_EQ(curve->degree, c.degree);
    EXPECT_EQ(curve->flags, kPlanarSplineFlag);
    // The tolerance scales with the largest offset from the first fit point, not with the
    // coordinates. For the sixty points that is 59 * 2.5 = 147.5, so about 1.5e-7 is allowed
    // despite coordinates in the millions.
    double size = 0.0;
    for (const Vec2& p : c.fit)
      size = std::max({size, std::fabs(p.x - c.fit[0].x), std::fabs(p.y - c.fit[0].y)});
    // Distance to the curve is measured because the parameters at which it meets the inner fit
    // points are not returned.
    for (const Vec2& p : c.fit)
      EXPECT_LE(test::distanceToCurve(*curve, p), 1e-9 * size) << p.x << ", " << p.y;
    // The parameter range is 0 to 1, and the curve must start and end on the outer fit points, not
    // merely pass near them.
    const Vec2 first = evaluateNurbs(*curve, 0.0);
    const Vec2 last = evaluateNurbs(*curve, 1.0);
    EXPECT_NEAR(first.x, c.fit.front().x, 1e-9 * size);
    EXPECT_NEAR(first.y, c.fit.front().y, 1e-9 * size);
    EXPECT_NEAR(last.x, c.fit.back().x, 1e-9 * size);
    EXPECT_NEAR(last.y, c.fit.back().y, 1e-9 * size);
    for (const auto& [tangent, atStart] : {std::pair{c.start, true}, std::pair{c.end, false}}) {
      if (!tangent) continue;
      const Vec2 direction = endDirection(*curve, atStart);
      // Only direction is kept: the start tangent (0, 3) is compared as (0, 1).
      const double length = std::hypot(tangent->x, tangent->y);
      EXPECT_NEAR(direction.x, tangent->x / length, 1e-9);
      EXPECT_NEAR(direction.y, tangent->y / length, 1e-9);
    }
  }
}

TEST(FitPointSpline, UnusableTangentsAreLeftOut) {
  const std::vector<Vec2> fit = {{0, 0}, {5, 5}, {10, 0}};
  const std::optional<NurbsCurveData> plain = interpolateFitPoints(fit);
  ASSERT_TRUE(plain);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Zero, too short to have a usable direction, and not a number. Each must give exactly the curve
  // made without tangents, not a refusal.
  for (const Vec2 tangent : {Vec2{0, 0}, Vec2{1e-13, 0}, Vec2{nan, 1}}) {
    const std::optional<NurbsCurveData> curve = interpolateFitPoints(fit, tangent, tangent);
    ASSERT_TRUE(curve);
    EXPECT_EQ(*curve, *plain);
  }
}

TEST(FitPointSpline, RefusesWhatGivesNoCurve) {
  const double inf = std::numeric_limits<double>::infinity();
  // In the last case the points are finite but 2e308 apart, beyond the largest double of about
  // 1.8e308.
  const std::vector<std::vector<Vec2>> cases = {
      {},
      {{1, 1}},
      {{1, 1}, {1, 1}, {1, 1}},  // one distinct point
      {{0, 0}, {inf, 1}, {2, 2}},
      {{0, 0}, {1e308, 0}, {-1e308, 0}},  // the chord length overflows
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(interpolateFitPoints(cases[i]));
  }
  // Both sides of the count limit: each end tangent adds a control point.
  std::vector<Vec2> most;
  // Two places are left free, so with both tangents the curve has exactly kMaxNurbsControlPoints
  // control points.
  for (std::size_t i = 0; i < kMaxNurbsControlPoints - 2; ++i)
    most.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
  EXPECT_TRUE(interpolateFitPoints(most, Vec2{1, 0}, Vec2{1, 0}));
  most.push_back({static_cast<double>(most.size()), 0.0});
  // With kMaxNurbsControlPoints - 1 points this is refused although no tangent is given: room for
  // two tangents is kept in any case.
  EXPECT_FALSE(interpolateFitPoints(most));
}

}  // namespace
}  // namespace kv
