// Spline validity, evaluation and the sampling rule of curve data.
#include "core/curve/nurbs_curve.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/curve/checked_u32.h"
#include "core/geometry/segment_distance.h"

namespace kv {
namespace {

// A clamped spline of the given degree with `spans` unit-length non-empty spans.
NurbsCurveData clampedSpline(std::uint32_t degree, std::size_t spans) {
  NurbsCurveData data;
  data.degree = degree;
  // The knot count must be control points + degree + 1. Degree 3 with 2 spans gives 5 control
  // points and the 9 knots 0 0 0 0 1 2 2 2 2.
  const std::size_t n = spans + degree;
  for (std::size_t i = 0; i < n; ++i) {
    // x equals the index, so the ends are easy to predict, and y cycles through 0, 1, 2 to bend
    // the curve where there are enough points.
    data.controlPoints.push_back({static_cast<double>(i), static_cast<double>(i % 3)});
    data.weights.push_back(1.0);
  }
  for (std::uint32_t i = 0; i < degree; ++i)
    data.knots.push_back(0.0);
  // This loop adds each end value once more, so both ends appear degree + 1 times, which is what
  // clamps the curve to its first and last control points.
  for (std::size_t i = 0; i <= spans; ++i)
    data.knots.push_back(static_cast<double>(i));
  for (std::uint32_t i = 0; i < degree; ++i)
    data.knots.push_back(static_cast<double>(spans));
  return data;
}

// The unit circle as four rational quadratic quarters, counter-clockwise from (1, 0), with the
// parameter running from 0 to 4. The corner points of the square carry the weight cos 45 degrees,
// which makes each quarter an exact arc, and the double knots at 1, 2 and 3 put the curve on the
// points between them. The first control point is repeated at the end to close it.
NurbsCurveData unitCircle() {
  const double h = std::sqrt(2.0) / 2.0;
  NurbsCurveData data;
  data.degree = 2;
  data.controlPoints = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                        {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  data.knots = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
  data.weights = {1, h, 1, h, 1, h, 1, h, 1};
  return data;
}

// Expects the call to throw Error, or a type derived from it, with exactly this message. An
// exception of another type is not caught here and leaves the function, so gtest reports it as a
// failure of the whole test.
template <typename Error>
void expectThrowWithMessage(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    // Reached only when the call returned without throwing.
    ADD_FAILURE() << "expected an error: " << message;
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), message);
  }
}

TEST(NurbsCurveData, ValidityRules) {
  struct Case {
    const char* name;
    std::function<void(NurbsCurveData&)> change;
    bool valid;
  };
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case changes one thing in a valid cubic with knots 0 0 0 0 1 2 2 2 2, so a wrong verdict
  // points at a single rule. Values on a limit, such as 1e12, stand beside values just over it.
  const Case cases[] = {
      {"unchanged cubic", [](NurbsCurveData&) {}, true},
      {"degree 0", [](NurbsCurveData& d) { d.degree = 0; }, false},
      {"knot count one short", [](NurbsCurveData& d) { d.knots.pop_back(); }, false},
      {"knot count one over", [](NurbsCurveData& d) { d.knots.push_back(d.knots.back()); }, false},
      {"weight count short", [](NurbsCurveData& d) { d.weights.pop_back(); }, false},
      {"weight of 0", [](NurbsCurveData& d) { d.weights[1] = 0.0; }, false},
      {"weight above 1e12", [](NurbsCurveData& d) { d.weights[1] = 1.0000001e12; }, false},
      {"weight of 1e12", [](NurbsCurveData& d) { d.weights[1] = 1e12; }, true},
      {"subnormal weight", [](NurbsCurveData& d) { d.weights[1] = 4.9e-324; }, true},
      {"decreasing knot",
       [](NurbsCurveData& d) {
         // The knots now read 0 0 0 0 1.5 0.5 2 and so on: the count still fits and only the order
         // is broken.
         d.knots[5] = 0.5;
         d.knots[4] = 1.5;
       },
       false},
      {"NaN knot", [](NurbsCurveData& d) { d.knots[0] = nan; }, false},
      {"control point at 1e12",
       [](NurbsCurveData& d) {
         // The limit applies to the magnitude, so -1e12 is accepted as well.
         d.controlPoints[2] = {1e12, -1e12};
       },
       true},
      {"control point above 1e12", [](NurbsCurveData& d) { d.controlPoints[2].x = 1.0000001e12; },
       false},
      {"NaN control point", [](NurbsCurveData& d) { d.controlPoints[2].y = nan; }, false},
      {"too few control points",
       [](NurbsCurveData& d) {
         // Five control points with degree 5 need 5 + 5 + 1 = 11 knots. The two added knots supply
         // them, so the refusal comes from having fewer than degree + 1 = 6 control points and not
         // from the knot count.
         d.degree = 5;
         d.knots.push_back(2);
         d.knots.push_back(2);
       },
       false},
      {"empty domain",
       [](NurbsCurveData& d) {
         // Equal knots are not decreasing and their count is right, but the parameter range has no
         // length.
         for (double& k : d.knots)
           k = 1.0;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, so that changes do not add up.
    NurbsCurveData data = clampedSpline(3, 2);
    c.change(data);
    EXPECT_EQ(data.isValid(), c.valid);
  }
}

TEST(NurbsCurveData, DegreeAndControlPointLimits) {
  EXPECT_TRUE(clampedSpline(256, 1).isValid());
  EXPECT_FALSE(clampedSpline(257, 1).isValid());
  // At degree 1 there is one control point more than spans, so these two lines stand exactly on
  // the limit and one above it.
  EXPECT_TRUE(clampedSpline(1, kMaxNurbsControlPoints - 1).isValid());
  EXPECT_FALSE(clampedSpline(1, kMaxNurbsControlPoints).isValid());
}

TEST(NurbsCurveTessellation, SegmentCountFollowsSpansAndDegree) {
  struct Case {
    const char* name;
    std::uint32_t degree;
    std::size_t spans;
    std::size_t points;
  };
  // Points are segments plus one. There are 24 segments per span, but at least 48 and at most
  // 16384: three spans give 72, one span is raised to 48, and 1,000 spans are cut from 24000. A
  // high degree lowers the count further: 12 spans of degree 256 get 244 segments instead of 288.
  const Case cases[] = {
      {"cubic with one span", 3, 1, 49},
      {"cubic with three spans", 3, 3, 73},
      {"cubic with 1,000 spans", 3, 1000, 16385},
      {"degree 256 with many spans", 256, 12, 245},
      {"straight line", 1, 1, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NurbsCurveData data = clampedSpline(c.degree, c.spans);
    const std::vector<Vec2> points = tessellateNurbs(data);
    ASSERT_EQ(points.size(), c.points);
    // Clamped ends: the samples start and end on the first and last control points.
    EXPECT_NEAR(points.front().x, data.controlPoints.front().x, 1e-9);
    EXPECT_NEAR(points.back().x, data.controlPoints.back().x, 1e-9);
    EXPECT_NEAR(points.back().y, data.controlPoints.back().y, 1e-9);
  }
}

TEST(NurbsCurveTessellation, EmptySpansDoNotCount) {
  NurbsCurveData data = clampedSpline(2, 3);
  // Knots 0 0 0 1 2 3 3 3 become 0 0 0 1 1 3 3 3: the second span collapses.
  data.knots[4] = 1.0;
  ASSERT_TRUE(data.isValid());
  // Two non-empty spans give 2 * 24 = 48 segments; counting the collapsed one would give 73
  // points.
  EXPECT_EQ(tessellateNurbs(data).size(), 49u);
}

// The farthest the curve strays from its samples, looked at in the middle of every segment of
// a fine parameter grid.
double largestDeviation(const NurbsCurveData& data, const std::vector<Vec2>& samples) {
  const std::vector<double> fine =
      spanSampleParameters(data.knots, data.degree, data.controlPoints.size(), 4096);
  // For each curve point the nearest of all chords is taken, so a corner that the samples skip
  // shows up as a large value. With fewer than two samples there is no chord and the result is
  // infinite.
  double worst = 0.0;
  for (double t : fine) {
    const Vec2 exact = evaluateNurbs(data, t);
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
      nearest = std::min(nearest, pointSegmentDistance(exact, samples[i], samples[i + 1]));
    worst = std::max(worst, nearest);
  }
  return worst;
}

TEST(NurbsCurveTessellation, ShortSpansAreFollowedAsCloselyAsLongOnes) {
  // Cubic Bezier pieces joined by triple knots, as a closed outline of straight runs and small
  // rounded corners keeps them: a run along x, a corner taking a hundredth of the parameter
  // range (rational, like an arc), a run up, and a second corner twenty times longer in
  // parameter than the first.
  NurbsCurveData data;
  data.degree = 3;
  // Four cubic pieces that share their end points need 4 * 3 + 1 = 13 control points, and with
  // degree 3 that makes 17 knots.
  data.controlPoints = {{0, 0},  {3, 0},  {7, 0},   {10, 0},     {10.55, 0},  {11, 0.45}, {11, 1},
                        {11, 4}, {11, 8}, {11, 11}, {11, 11.55}, {10.55, 12}, {10, 12}};
  data.weights = {1, 1, 1, 1, 0.8, 0.8, 1, 1, 1, 1, 0.8, 0.8, 1};
  // The first corner lasts only 0.01 of a range of 20.2. Ninety-six equal steps would be about
  // 0.21 long and could pass over it without a single sample.
  data.knots = {0, 0, 0, 0, 10, 10, 10, 10.01, 10.01, 10.01, 20, 20, 20, 20.2, 20.2, 20.2, 20.2};
  ASSERT_TRUE(data.isValid());
  const std::vector<Vec2> samples = tessellateNurbs(data);
  // Four spans: 96 segments, 24 on each piece whatever its parameter length.
  ASSERT_EQ(samples.size(), 97u);
  // Samples 24 and 48 are the ends of the first run and of the first corner, so the joins
  // themselves are sampled.
  EXPECT_NEAR(samples[24].x, 10.0, 1e-12);
  EXPECT_NEAR(samples[48].y, 1.0, 1e-12);
  // A corner of radius one in 24 chords strays about a thousandth from them; leaving it out
  // would cut it off by more than half a unit.
  EXPECT_LT(largestDeviation(data, samples), 2e-3);
}

TEST(NurbsCurveTessellation, SpanParametersShareOutTheSegments) {
  // The empty span between the two knots at 1 gets no segment, and a parameter shared by two spans
  // is listed once.
  const std::vector<double> knots = {0, 0, 0, 1, 1, 1.5, 4, 4, 4};
  // Degree 2, six control points: spans [0, 1], [1, 1.5] and [1.5, 4]; 7 segments as 3, 2, 2.
  EXPECT_EQ(spanSampleParameters(knots, 2, 6, 7),
            (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1, 1.25, 1.5, 2.75, 4}));
  // Fewer segments than spans: the first span keeps one, the last spans go without.
  EXPECT_EQ(spanSampleParameters(knots, 2, 6, 2), (std::vector<double>{0, 1, 4}));
}

TEST(NurbsCurveTessellation, RefusesInvalidData) {
  NurbsCurveData data = clampedSpline(3, 2);
  // A zero weight makes the data invalid, and sampling must throw instead of returning an empty
  // list.
  data.weights[0] = 0.0;
  expectThrowWithMessage<std::invalid_argument>([&] { tessellateNurbs(data); },
                                                "invalid NURBS control net / knot vector");
}

TEST(NurbsCurveTessellation, FullCircleTakesTheConicPathAndStaysOnTheCircle) {
  const NurbsCurveData circle = unitCircle();
  ASSERT_TRUE(circle.isValid());
  const std::vector<Vec2> points = tessellateNurbs(circle);
  // Four non-empty spans: 96 segments.
  ASSERT_EQ(points.size(), 97u);
  // Exact equality shows that tessellateNurbs chose 96 segments by itself and took the same route
  // as the direct call.
  EXPECT_EQ(tessellateRationalQuadratic(circle, 96), points);
  for (const Vec2& p : points)
    EXPECT_NEAR(length(p), 1.0, 1e-12);
  // Each quarter gets 24 segments, so sample 24 is the end of the first one, at (0, 1).
  EXPECT_NEAR(points[24].x, 0.0, 1e-12);
  EXPECT_NEAR(points[24].y, 1.0, 1e-12);
  // The conic path agrees with general evaluation.
  for (std::size_t i = 0; i < points.size(); i += 7) {
    // The spans are equally long, so sample i lies at 4 * i / 96. Steps of 7 do not divide 24,
    // which makes the compared samples fall at different places within the quarters.
    const Vec2 exact = evaluateNurbs(circle, 4.0 * static_cast<double>(i) / 96.0);
    EXPECT_NEAR(points[i].x, exact.x, 1e-12);
    EXPECT_NEAR(points[i].y, exact.y, 1e-12);
  }
}

TEST(NurbsCurveTessellation, ConicPathRefusesOtherShapes) {
  // This spline is quadratic too, but its inner knots 1 and 2 are single, so it is not stored as
  // separate conic pieces like the circle.
  NurbsCurveData notConic = clampedSpline(2, 3);
  expectThrowWithMessage<std::invalid_argument>([&] { tessellateRationalQuadratic(notConic, 48); },
                                                "invalid NURBS control net / knot vector");
  // The circle itself is fine here; the segment count of 0 is refused, with the same message.
  expectThrowWithMessage<std::invalid_argument>(
      [&] { tessellateRationalQuadratic(unitCircle(), 0); },
      "invalid NURBS control net / knot vector");
}

TEST(NurbsCurveEvaluation, DomainEnds) {
  const NurbsCurveData data = clampedSpline(3, 4);
  // The end of the range belongs to the curve, although no span starts there: with half-open
  // spans, 4.0 would fall past the last one, [3, 4).
  const Vec2 end = evaluateNurbs(data, 4.0);
  EXPECT_NEAR(end.x, data.controlPoints.back().x, 1e-12);
  EXPECT_NEAR(end.y, data.controlPoints.back().y, 1e-12);
  const Vec2 start = evaluateNurbs(data, 0.0);
  EXPECT_EQ(start, data.controlPoints.front());

  // The nearest doubles on either side of the range are refused, so there is no tolerance at the
  // ends. NaN compares false with every bound and must still be caught.
  const double outside[] = {std::nextafter(4.0, 5.0), std::nextafter(0.0, -1.0),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (double t : outside) {
    SCOPED_TRACE(t);
    expectThrowWithMessage<std::invalid_argument>([&] { evaluateNurbs(data, t); },
                                                  "NURBS evaluation outside knot domain");
  }
}

TEST(NurbsCurveEvaluation, MatchesClosedFormBezier) {
  // One-span cubic: a Bezier curve, B(0.25) by the Bernstein polynomials.
  NurbsCurveData data = clampedSpline(3, 1);
  // Four control points fit the knots 0 0 0 0 1 1 1 1 made above, so replacing them keeps the
  // counts consistent.
  data.controlPoints = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  const double t = 0.25;
  const double s = 1.0 - t;
  // At t = 0.25 the factors are 27/64, 27/64, 9/64 and 1/64, which gives x = (27 + 27 + 4) / 64 =
  // 0.90625 and y = (54 + 18) / 64 = 1.125.
  const double b[] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
  Vec2 expected;
  for (int i = 0; i < 4; ++i)
    expected = expected + data.controlPoints[i] * b[i];
  const Vec2 got = evaluateNurbs(data, t);
  EXPECT_NEAR(got.x, expected.x, 1e-12);
  EXPECT_NEAR(got.y, expected.y, 1e-12);
}

TEST(NurbsCurveEvaluation, NonPositiveDenominatorIsADomainError) {
  NurbsCurveData data = clampedSpline(1, 1);
  // Halfway along the line the weighted sum is 0.5 * 1 - 0.5 * 1 = 0, which cannot be divided by.
  // The error type differs from that for bad counts because the structure is sound and only this
  // evaluation fails.
  data.weights = {1.0, -1.0};
  expectThrowWithMessage<std::domain_error>([&] { evaluateNurbs(data, 0.5); },
                                            "invalid NURBS denominator");
}

TEST(NurbsCurveEvaluation, InconsistentCountsAreRefusedNotRead) {
  NurbsCurveData data = clampedSpline(3, 2);
  // Five control points of degree 3 need 9 knots. The counts must be checked before the span
  // search, which would otherwise read past the three that are left.
  data.knots.resize(3);
  expectThrowWithMessage<std::invalid_argument>([&] { evaluateNurbs(data, 0.5); },
                                                "invalid NURBS control net / knot vector");
  data = clampedSpline(3, 2);
  // Here the arrays agree with each other, but the degree is above the limit of 256 and far too
  // high for five control points.
  data.degree = 300;
  expectThrowWithMessage<std::invalid_argument>([&] { evaluateNurbs(data, 0.5); },
                                                "invalid NURBS control net / knot vector");
}

TEST(CheckedU32, PassesValuesThatFitAndNamesTheOverflow) {
  // 2^32 - 1 is the largest value that fits. One more throws std::length_error carrying the
  // caller's own text, so the message tells which count overflowed.
  EXPECT_EQ(checkedU32(0xFFFFFFFFull, "arena overflow"), 0xFFFFFFFFu);
  expectThrowWithMessage<std::length_error>(
      [] { checkedU32(0x100000000ull, "STRETCH arena overflow"); }, "STRETCH arena overflow");
}

}  // namespace
}  // namespace kv
