// Tests of the box functions of staged DWG entities.
#include "dwg/semantic/dwg_box_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dwg/staging/dwg_staged_entity.h"

namespace kv {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// The loop adds one turn at a time until the end lies strictly above the start, and the function
// must match it to the last bit. For 3 and -20 that takes four turns and gives about 5.13. Equal
// angles, as in the first case, are raised by a full turn, and an end already above its start
// stays as it is.
TEST(DwgBoxFunctions, RaiseAngleAboveEqualsStepwiseAdditionForFewTurns) {
  const std::pair<double, double> cases[] = {{0.0, 0.0},   {1.0, 0.5},      {3.0, -20.0},
                                             {-1.0, -1.0}, {100.0, -300.0}, {0.5, 1.0}};
  for (const auto& [start, end] : cases) {
    double stepwise = end;
    while (stepwise <= start)
      stepwise += kTurn;
    EXPECT_EQ(raiseAngleAbove(start, end), stepwise) << start << " " << end;
  }
}

// Stepping is impossible here: near 1e300 neighbouring doubles are about 1.5e284 apart, so adding
// a turn changes nothing and the loop would never end.
TEST(DwgBoxFunctions, RaiseAngleAboveIsBoundedForFarApartAngles) {
  const std::pair<double, double> cases[] = {{1e15, -1e15}, {1e15, 0.0}, {1e300, -1e300}};
  for (const auto& [start, end] : cases) {
    const double raised = raiseAngleAbove(start, end);
    EXPECT_GT(raised, start);
    // The result may exceed one turn by the rounding of large doubles, hence a tolerance that
    // grows with the start. At 1e15 doubles are 0.125 apart and the tolerance is about 1.
    EXPECT_LE(raised - start, kTurn + std::fabs(start) * 1e-15 + 1e-9);
  }
  // A NaN end has to come back as NaN instead of being turned into a usable angle.
  EXPECT_TRUE(std::isnan(raiseAngleAbove(0.0, std::nan(""))));
}

TEST(DwgBoxFunctions, SaturatingCountsStopAtTheLimit) {
  EXPECT_EQ(saturatingLeafSum(2, 3), 5u);
  EXPECT_EQ(saturatingLeafSum(kDwgLeafCountLimit, 0), kDwgLeafCountLimit);
  EXPECT_EQ(saturatingLeafSum(kDwgLeafCountLimit - 1, 1), kDwgLeafCountLimit);
  EXPECT_EQ(saturatingLeafSum(kDwgLeafCountLimit - 1, 2), kDwgLeafCountLimit);
  EXPECT_EQ(saturatingLeafProduct(6, 10), 60u);
  EXPECT_EQ(saturatingLeafProduct(1'000'000, 0), 0u);
  // The true product, 1e20, does not fit in 64 bits, whose largest unsigned value is about 1.8e19.
  // The overflow has to be recognised without relying on the multiplied value, which would have
  // wrapped.
  EXPECT_EQ(saturatingLeafProduct(10'000'000'000, 10'000'000'000), kDwgLeafCountLimit);
  // The largest product below the limit is still exact.
  EXPECT_EQ(saturatingLeafProduct(1, kDwgLeafCountLimit - 1), kDwgLeafCountLimit - 1);
  // The limit is odd, so twice (limit - 1) / 2 is exactly limit - 1. The next factor gives limit +
  // 1, which is clamped.
  EXPECT_EQ(saturatingLeafProduct(2, (kDwgLeafCountLimit - 1) / 2), kDwgLeafCountLimit - 1);
  EXPECT_EQ(saturatingLeafProduct(2, (kDwgLeafCountLimit + 1) / 2), kDwgLeafCountLimit);
}

TEST(DwgBoxFunctions, ArcBoundsTakeOnlyTheExtremesTheSweepPasses) {
  struct Case {
    double start;
    double sweep;
    Aabb2 expected;
  };
  // The sine and cosine of 45 degrees, the coordinates of the arc ends below. The sweep from 45 to
  // 135 degrees passes only the extreme at 90 degrees, so that box reaches 1 at the top but stops
  // at h on its other sides.
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {0.0, kTurn, {-1, -1, 1, 1}},
      {std::numbers::pi / 4, std::numbers::pi / 2, {-h, h, h, 1}},
      // Clockwise from 45 degrees to -45 degrees passes the 0 degree extreme.
      {std::numbers::pi / 4, -std::numbers::pi / 2, {h, -h, 1, h}},
  };
  for (const Case& c : cases) {
    Aabb2 box;
    includeArcBounds(box, {0, 0}, 1.0, c.start, c.sweep);
    EXPECT_NEAR(box.minX, c.expected.minX, 1e-12);
    EXPECT_NEAR(box.minY, c.expected.minY, 1e-12);
    EXPECT_NEAR(box.maxX, c.expected.maxX, 1e-12);
    EXPECT_NEAR(box.maxY, c.expected.maxY, 1e-12);
  }
  // A radius of zero or a NaN angle must add nothing, which leaves the default box in its empty
  // state.
  Aabb2 untouched;
  includeArcBounds(untouched, {0, 0}, 0.0, 0.0, 1.0);
  includeArcBounds(untouched, {0, 0}, 1.0, std::nan(""), 1.0);
  EXPECT_FALSE(untouched.isValid());
}

TEST(DwgBoxFunctions, TransformAndInflateKeepTheEmptyBoxEmpty) {
  const AffineFunction2D turn{0.0, 0.0, 0.0, 1.0, -1.0, 0.0};  // 90 degrees
  // The turn sends (2, 1) to (-1, 2), so the minimum and maximum have to be taken again from the
  // transformed corners.
  EXPECT_EQ(transformBounds({0, 0, 2, 1}, turn), (Aabb2{-1, 0, 0, 2}));
  EXPECT_FALSE(transformBounds(Aabb2::empty(), turn).isValid());
  // Each side grows by the factor times the extent: 0.5 * 10 = 5 in x. The height of 0 counts as
  // 1e-9, so even a flat box gains a little thickness.
  EXPECT_EQ(inflateBounds({0, 0, 10, 0}, 0.5), (Aabb2{-5, -0.5e-9, 15, 0.5e-9}));
  EXPECT_FALSE(inflateBounds(Aabb2::empty(), 1.0).isValid());
}

TEST(DwgBoxFunctions, BulgePolylineFlattensHalfCircles) {
  DwgStagedEntity polyline;
  polyline.type = static_cast<std::uint8_t>(DwgStagedType::Polyline);
  polyline.vertices = {{0, 0}, {2, 0}};
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means half a turn. On a chord of
  // length 2 that gives radius 1 around (1, 0), the centre used in the distance check below.
  polyline.bulges = {1.0};  // a half circle to the right of the chord's direction reversed
  std::vector<Vec2> points;
  flattenBulgePolyline(polyline, points);
  ASSERT_EQ(points.size(), 1u + 32u);  // pi / (pi / 32) arc points after the first vertex
  EXPECT_NEAR(points.back().x, 2.0, 1e-12);
  EXPECT_NEAR(points.back().y, 0.0, 1e-12);
  for (const Vec2& p : points)
    EXPECT_NEAR(length(p - Vec2{1, 0}), 1.0, 1e-12);
  Aabb2 box;
  includeBulgePolylineBounds(box, polyline);
  EXPECT_NEAR(box.minY, -1.0, 1e-12);  // a positive bulge turns counter-clockwise, below
  EXPECT_NEAR(box.maxY, 0.0, 1e-12);

  // A closed square whose last vertex repeats the first loses the duplicate.
  polyline.vertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Without bulges all edges are straight. The closing edge ends at the first vertex, which would
  // make a fifth point if it were kept.
  polyline.bulges.clear();
  polyline.closed = true;
  flattenBulgePolyline(polyline, points);
  EXPECT_EQ(points.size(), 4u);
  // One vertex makes no line. The points of the previous call must be cleared too, as the output
  // is replaced each time.
  polyline.vertices.resize(1);
  flattenBulgePolyline(polyline, points);
  EXPECT_TRUE(points.empty());
}

TEST(DwgBoxFunctions, ArrayCellRangeCoversEveryTouchingCell) {
  const Aabb2 cell{0, 0, 1, 1};
  const Vec2 centre{0.5, 0.5};
  using Range = std::pair<std::int32_t, std::int32_t>;
  // Ranges include both ends, so {0, -1}, with its last cell before its first, means that no cell
  // qualifies.
  EXPECT_EQ(arrayCellRange({0, 0, 1, 1}, cell, centre, {2, 0}, 0), (Range{0, -1}));
  // A single cell is returned even though the query is far from it, so the range may hold cells
  // that do not touch the query.
  EXPECT_EQ(arrayCellRange({50, 50, 51, 51}, cell, centre, {2, 0}, 1), (Range{0, 0}));
  // With no spacing all 7 cells lie on top of each other, and none can be ruled out.
  EXPECT_EQ(arrayCellRange({0, 0, 1, 1}, cell, centre, {0, 0}, 7), (Range{0, 6}));
  // Cells at x 0, 2, 4, ...: a query around x 10 touches cell 5 and keeps one cell of margin.
  EXPECT_EQ(arrayCellRange({10, 0, 10.5, 1}, cell, centre, {2, 0}, 100), (Range{3, 7}));
  EXPECT_EQ(arrayCellRange({-100, 0, -90, 1}, cell, centre, {2, 0}, 100), (Range{0, -1}));
}

TEST(DwgBoxFunctions, AppendUniqueIdsKeepsInputOrderAtBothSizes) {
  std::vector<std::uint32_t> ids = {5, 1};
  appendUniqueIds(ids, std::vector<std::uint32_t>{1, 7, 7, 2});
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{5, 1, 7, 2}));
  std::vector<std::uint32_t> many;
  for (std::uint32_t i = 0; i < 40; ++i)
    many.push_back(39 - i);
  // Of the 40 ids only 3 is already present, so 39 are added to the two existing ones, making 41.
  // They keep their descending input order, from 39 at index 2 down to 0 at the end.
  std::vector<std::uint32_t> large = {3, 100};
  appendUniqueIds(large, many);
  ASSERT_EQ(large.size(), 41u);
  EXPECT_EQ(large[2], 39u);
  EXPECT_EQ(large.back(), 0u);
}

}  // namespace
}  // namespace kv
