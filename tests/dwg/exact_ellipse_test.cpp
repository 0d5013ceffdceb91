// Exact ellipse conversion: control nets, segment counts, orientation and refused input.
#include "dwg/exact_ellipse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;
// Converts ellipse arcs to degree 2 rational curves and compares control points, weights, knots
// and flags with values worked out by hand. Most tests start from flatEllipse, run it through
// convert and check the net with expectNet; one samples the curve against the ellipse equation
// instead. The refusal tests call the converter directly, because they need a result object that
// already holds data.
const double kHalfSqrt2 = std::cos(kPi / 4.0);

// Half axes 2 along x and 2 * 0.5 = 1 along y, so the expected nets consist of small whole
// numbers.
EllipseDefinition flatEllipse(double start, double end) {
  EllipseDefinition e;
  e.majorX = 2.0;
  e.ratio = 0.5;
  e.start = start;
  e.end = end;
  e.extrusionZ = 1.0;
  return e;
}

ExactNurbsResult convert(const EllipseDefinition& e) {
  ExactNurbsResult result;
  ellipseToExactNurbs(result, e);
  return result;
}

void expectNet(const NurbsCurveData& nurbs, const std::vector<Vec2>& points) {
  // A failed ASSERT leaves only this helper, not the calling test; it keeps the loop from reading
  // past the shorter list.
  ASSERT_EQ(nurbs.controlPoints.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(nurbs.controlPoints[i].x, points[i].x, 1e-12);
    EXPECT_NEAR(nurbs.controlPoints[i].y, points[i].y, 1e-12);
  }
}

TEST(EllipseToExactNurbs, FullEllipseHasFourClosedSegments) {
  const ExactNurbsResult r = convert(flatEllipse(0.0, 2.0 * kPi));
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_TRUE(r.reason.empty());
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.nurbs.degree, 2u);
  // One more than the 12 of an open curve; the difference marks closure.
  EXPECT_EQ(r.nurbs.flags, 13u);
  EXPECT_EQ(r.nurbs.knots,
            (std::vector<double>{0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}));
  expectNet(r.nurbs,
            {{2, 0}, {2, 1}, {0, 1}, {-2, 1}, {-2, 0}, {-2, -1}, {0, -1}, {2, -1}, {2, 0}});
  // sin(2 pi) is not exactly 0 in doubles, so an end point computed from the angle would miss the
  // start by a tiny amount that the 1e-12 tolerance above lets pass.
  EXPECT_EQ(r.nurbs.controlPoints.back(), r.nurbs.controlPoints.front());  // exactly
  ASSERT_EQ(r.nurbs.weights.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    // Even points lie on the ellipse and weigh 1. Odd ones are the corners where the end tangents
    // of a quarter meet, with weight cos(45 degrees).
    EXPECT_DOUBLE_EQ(r.nurbs.weights[i], i % 2 == 0 ? 1.0 : 0.7071067811865476);
  }
}

TEST(EllipseToExactNurbs, QuarterEllipseIsOneOpenSegment) {
  const ExactNurbsResult r = convert(flatEllipse(0.0, kPi / 2.0));
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_FALSE(r.closed);
  EXPECT_EQ(r.nurbs.flags, 12u);
  EXPECT_EQ(r.nurbs.knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  expectNet(r.nurbs, {{2, 0}, {2, 1}, {0, 1}});
  // Compared bit for bit, so the middle weight must equal std::cos(kPi / 4.0) exactly, not just
  // closely.
  EXPECT_EQ(r.nurbs.weights, (std::vector<double>{1.0, kHalfSqrt2, 1.0}));
}

// The curve is exact: every sampled point satisfies the ellipse equation in its own frame.
TEST(EllipseToExactNurbs, SampledPointsLieOnTheRotatedEllipse) {
  EllipseDefinition e;
  e.centerX = 10.0;
  e.centerY = -4.0;
  e.majorX = 3.0;
  e.majorY = 4.0;  // length 5, rotated
  e.ratio = 0.3;
  // Neither end lies on an axis, and the sweep of 4.4 is no whole number of quarters: 4.4 / 1.571
  // = 2.8, which takes 3 segments.
  e.start = 0.7;
  e.end = 5.1;
  e.extrusionZ = 1.0;
  const ExactNurbsResult r = convert(e);
  ASSERT_TRUE(r.ok) << r.reason;
  // (3, 4) divided by its length 5.
  const Vec2 u{0.6, 0.8};  // major axis direction
  for (int i = 0; i <= 200; ++i) {
    SCOPED_TRACE(i);
    const Vec2 p = evaluateNurbs(r.nurbs, i / 200.0);
    const double dx = p.x - e.centerX;
    const double dy = p.y - e.centerY;
    const double along = (dx * u.x + dy * u.y) / 5.0;
    // Projects on the axis turned a quarter left and divides by the minor half axis, 5 * 0.3 =
    // 1.5.
    const double across = (-dx * u.y + dy * u.x) / (5.0 * 0.3);
    EXPECT_NEAR(along * along + across * across, 1.0, 1e-12);
  }
  // The curve runs from the start parameter to the end parameter.
  const Vec2 first = evaluateNurbs(r.nurbs, 0.0);
  const Vec2 last = evaluateNurbs(r.nurbs, 1.0);
  // The minor axis vector is (-4, 3) * 0.3 = (-1.2, 0.9), which gives the minus sign in x.
  const auto at = [&](double a) {
    return Vec2{e.centerX + std::cos(a) * 3.0 - std::sin(a) * 4.0 * 0.3,
                e.centerY + std::cos(a) * 4.0 + std::sin(a) * 3.0 * 0.3};
  };
  EXPECT_NEAR(first.x, at(e.start).x, 1e-12);
  EXPECT_NEAR(first.y, at(e.start).y, 1e-12);
  EXPECT_NEAR(last.x, at(e.end).x, 1e-12);
  EXPECT_NEAR(last.y, at(e.end).y, 1e-12);
}

TEST(EllipseToExactNurbs, SegmentCountFollowsTheSweep) {
  struct Case {
    const char* name;
    double start;
    double end;
    std::size_t segments;
    bool closed;
  };
  // The count is the sweep over a quarter turn, rounded up and held at 4: 3.0 / 1.571 = 1.9 gives
  // 2, and 4.0 gives 2.5, so 3. From 1 to 0 the sweep becomes 2 pi - 1 = 5.28, which gives 4. A
  // gap of 1e-7 already leaves the curve open.
  const Case cases[] = {
      {"three radians", 0.0, 3.0, 2, false},
      {"four radians", 0.0, 4.0, 3, false},
      {"two turns", 0.0, 4.0 * kPi, 4, true},
      {"a turn less 1e-7", 0.0, 2.0 * kPi - 1e-7, 4, false},
      {"backwards sweep wraps forward", 1.0, 0.0, 4, false},
      {"start beyond a turn", 7.0, 7.5, 1, false},
      // (start + 2 pi) - start rounds an ulp short of, or past, a full turn.
      {"a turn from 3.7", 3.7, 3.7 + 2.0 * kPi, 4, true},
      {"a turn from 5.3", 5.3, 5.3 + 2.0 * kPi, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactNurbsResult r = convert(flatEllipse(c.start, c.end));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.closed, c.closed);
    // Each segment adds two points to the shared start. A degree 2 curve needs three more knots
    // than points, hence 2n + 4.
    EXPECT_EQ(r.nurbs.controlPoints.size(), 2 * c.segments + 1);
    EXPECT_EQ(r.nurbs.knots.size(), 2 * c.segments + 4);
    EXPECT_EQ(r.nurbs.flags, c.closed ? 13u : 12u);
    if (c.closed) {
      EXPECT_EQ(r.nurbs.controlPoints.back(), r.nurbs.controlPoints.front());
    }
  }
}

TEST(EllipseToExactNurbs, DownwardExtrusionMirrorsTheMinorAxis) {
  EllipseDefinition e = flatEllipse(0.0, kPi / 2.0);
  e.extrusionZ = -1.0;
  const ExactNurbsResult r = convert(e);
  ASSERT_TRUE(r.ok) << r.reason;
  // The same parameters now run clockwise, from (2, 0) down to (0, -1).
  expectNet(r.nurbs, {{2, 0}, {2, -1}, {0, -1}});
}

TEST(EllipseToExactNurbs, RefusesBadInputWithItsReasonAndKeepsTheCurve) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    EllipseDefinition ellipse;
    const char* reason;
  };
  // Spoils a single valid half ellipse per case, so the reported reason can be traced to the
  // changed fields.
  const auto with = [](auto change) {
    EllipseDefinition e = flatEllipse(0.0, kPi);
    change(e);
    return e;
  };
  const Case cases[] = {
      {"NaN start", with([&](EllipseDefinition& e) { e.start = kNan; }), "nonfinite_ellipse_field"},
      {"infinite centre",
       with([](EllipseDefinition& e) { e.centerY = std::numeric_limits<double>::infinity(); }),
       "nonfinite_ellipse_field"},
      {"ratio 0", with([](EllipseDefinition& e) { e.ratio = 0.0; }),
       "invalid_ellipse_axis_or_ratio"},
      {"ratio 1.5", with([](EllipseDefinition& e) { e.ratio = 1.5; }),
       "invalid_ellipse_axis_or_ratio"},
      {"axis 1e-13", with([](EllipseDefinition& e) { e.majorX = 1e-13; }),
       "invalid_ellipse_axis_or_ratio"},
      {"axis 2e12", with([](EllipseDefinition& e) { e.majorX = 2e12; }),
       "invalid_ellipse_axis_or_ratio"},
      {"extrusion 0", with([](EllipseDefinition& e) { e.extrusionZ = 0.0; }),
       "invalid_ellipse_axis_or_ratio"},
      {"sweep 2e8", with([](EllipseDefinition& e) { e.end = 2e8; }), "ellipse_sweep_out_of_bounds"},
      {"start equals end", with([](EllipseDefinition& e) { e.end = e.start; }),
       "degenerate_ellipse_sweep"},
      {"net beyond 1e12", with([](EllipseDefinition& e) {
         // Centre and axis are each acceptable alone; only their sum, 1.1e12, passes the limit, so
         // this is caught on the finished net.
         e.centerX = 9e11;
         e.majorX = 2e11;
       }),
       "invalid_rational_spline_control_net"},
  };
  // Degree 7 with one point cannot be mistaken for a converted curve, so any write to it shows.
  NurbsCurveData given;
  given.degree = 7;
  given.controlPoints = {{1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactNurbsResult r;
    r.nurbs = given;
    // Preset to true so that the refusal has to reset it.
    r.closed = true;
    ellipseToExactNurbs(r, c.ellipse);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.closed);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.nurbs, given);
  }
}

TEST(EllipseToExactNurbs, SuccessClearsAnEarlierReason) {
  ExactNurbsResult r;
  // Equal angles are refused rather than read as a full turn. The same object is then reused, so
  // the old reason would remain if success did not clear it.
  ellipseToExactNurbs(r, flatEllipse(1.0, 1.0));
  ASSERT_EQ(r.reason, "degenerate_ellipse_sweep");
  ellipseToExactNurbs(r, flatEllipse(0.0, 1.0));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.reason.empty());
}

}  // namespace
}  // namespace kv
