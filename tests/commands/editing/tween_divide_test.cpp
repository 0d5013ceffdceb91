// Points along chains, TWEENCURVE and DIVIDE: placement, limits and rethrown adder errors.
#include "commands/editing/tween_divide.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "commands/editing/curve_sampling.h"
#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addLine;

// Fractions are shares of the total chain length, not of the vertex count, so the legs decide
// where a fraction lands.
TEST(PointAtFraction, WalksTheChainByLength) {
  const std::vector<Vec2> bent = {{0, 0}, {10, 0}, {10, 10}};
  struct Case {
    std::vector<Vec2> chain;
    double fraction;
    Vec2 expected;
  };
  // The bent chain is 20 long, so 0.25 is 5 along the first leg and 0.75 is 15 along, 5 up the
  // second. Fractions outside 0 to 1 stop at the ends. An empty chain gives the origin, and a
  // chain of zero length gives its own point instead of dividing by that length.
  const Case cases[] = {
      {bent, 0.25, {5, 0}},    {bent, 0.75, {10, 5}},
      {bent, -1.0, {0, 0}},    {bent, 2.0, {10, 10}},
      {bent, 0.5, {10, 0}},    {{}, 0.5, {0, 0}},
      {{{3, 4}}, 0.5, {3, 4}}, {{{3, 4}, {3, 4}}, 0.5, {3, 4}},
  };
  for (const Case& c : cases)
    test::expectNear(pointAtFraction(c.chain, c.fraction), c.expected, 1e-12);
}

TEST(CurvePoints, LinesAndPathsButNoRays) {
  Document doc;
  const std::uint64_t line = addLine(doc.store, {1, 2}, {3, 4});
  const std::uint64_t closed =
      test::addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}, true);
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  Vec2 at{1, 1};
  const std::uint64_t point = doc.store.addPoint(at, {});
  test::expectPoints(curvePoints(doc, line), {{1, 2}, {3, 4}});
  // The closing edge is not spelled out: a closed triangle gives three points, with the first one
  // not repeated at the end.
  test::expectPoints(curvePoints(doc, closed), {{0, 0}, {1, 0}, {1, 1}});
  EXPECT_TRUE(curvePoints(doc, ray).empty());
  EXPECT_TRUE(curvePoints(doc, point).empty());
}

TEST(DivideCurve, PointsAtEqualStepsWithinTheLimit) {
  Document doc;
  const std::uint64_t line = addLine(doc.store, {0, 0}, {10, 0}, test::styleWithColor(5));
  const std::vector<std::uint64_t> ids = divideCurve(doc, line, 4);
  // Four parts need three dividing points, at 10 * i / 4; the ends of the line get no point.
  ASSERT_EQ(ids.size(), 3u);
  const double xs[] = {2.5, 5.0, 7.5};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::optional<PointRecord> point = doc.store.findPoint(ids[i]);
    ASSERT_TRUE(point);
    test::expectNear(point->position, {xs[i], 0});
    EXPECT_EQ(point->style.color, 5u);
  }
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  // Taken after the ray is added, so the ray itself does not count as a change made by the refused
  // calls.
  const test::StoreSnapshot before = test::snapshot(doc.store);
  // A count below 2 has no inner point to place, and 50002 parts would need 50001 points.
  for (const int count : {1, 0, -5, 50002})
    EXPECT_TRUE(divideCurve(doc, line, count).empty()) << count;
  EXPECT_TRUE(divideCurve(doc, ray, 4).empty());
  test::expectUnchanged(doc.store, before);
}

TEST(MakeTweenCurves, CurvesBetweenTwoChains) {
  Document doc;
  const std::uint64_t lower = addLine(doc.store, {0, 0}, {10, 0}, test::styleWithColor(9));
  const std::uint64_t upper = addLine(doc.store, {0, 10}, {10, 10});
  std::vector<std::uint64_t> ids = makeTweenCurves(doc, lower, upper, 1);
  ASSERT_EQ(ids.size(), 1u);
  std::optional<PathRecord> curve = doc.store.findPath(ids[0]);
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->kind, EntityKind::kCurve);
  EXPECT_FALSE(curve->closed);
  EXPECT_EQ(curve->style.color, 9u);
  const std::vector<Vec2> midway = doc.store.copyPathPoints(ids[0]);
  // Each tween curve here has eight points, which makes seven intervals: point i lies at x = 10 *
  // i / 7, halfway between y 0 and y 10.
  ASSERT_EQ(midway.size(), 8u);
  for (std::size_t i = 0; i < midway.size(); ++i)
    test::expectNear(midway[i], {10.0 * static_cast<double>(i) / 7.0, 5.0});

  ids = makeTweenCurves(doc, lower, upper, 3);
  ASSERT_EQ(ids.size(), 3u);
  // Curve e sits at the share (e + 1) / (count + 1) of the gap, so three curves over a gap of 10
  // start at y 2.5, 5 and 7.5.
  for (std::size_t e = 0; e < ids.size(); ++e)
    EXPECT_NEAR(doc.store.copyPathPoints(ids[e]).front().y, 2.5 * static_cast<double>(e + 1), 1e-6);

  const test::StoreSnapshot before = test::snapshot(doc.store);
  EXPECT_TRUE(makeTweenCurves(doc, lower, upper, 0).empty());
  EXPECT_TRUE(makeTweenCurves(doc, lower, upper, 50001).empty());
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  const test::StoreSnapshot withRay = test::snapshot(doc.store);
  EXPECT_TRUE(makeTweenCurves(doc, lower, ray, 1).empty());
  test::expectUnchanged(doc.store, withRay);
  // Adding the ray moved the id counter on, which is why the refused ray call is compared with the
  // later snapshot.
  EXPECT_NE(before.nextEntityId, withRay.nextEntityId);
}

TEST(TweenAndDivide, ExhaustedIdsLeaveTheLiveIdsTheyFound) {
  Document doc;
  const std::uint64_t lower = addLine(doc.store, {0, 0}, {10, 0});
  const std::uint64_t upper = addLine(doc.store, {0, 10}, {10, 10});
  test::leaveOneId(doc.store);
  const std::vector<std::uint64_t> live = test::liveIds(doc.store);
  // Two curves need two ids. The second add throws, and the curve already added must be gone again
  // before the error reaches the caller.
  EXPECT_THROW(makeTweenCurves(doc, lower, upper, 2), std::overflow_error);
  EXPECT_EQ(test::liveIds(doc.store), live);
  test::leaveOneId(doc.store);
  // Three parts mean two points, so DIVIDE also runs out of ids on its second add.
  EXPECT_THROW(divideCurve(doc, lower, 3), std::overflow_error);
  EXPECT_EQ(test::liveIds(doc.store), live);
}

}  // namespace
}  // namespace kv
