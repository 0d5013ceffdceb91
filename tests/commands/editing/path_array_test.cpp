// ARRAYPATH: the path model, item placements by count and spacing, and the copies.
#include "commands/editing/path_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addLine;
using test::addPolyline;

// Checks how items are spread along a path by count or by spacing, how each placement is turned,
// and which copies reach the store. arrayPathBlockPlacements returns one matrix per item, or
// nothing when it refuses; arrayAlongPath adds copies of the sources along the path and returns
// their ids, or an empty list. The square below is 400 long and starts at (0, 0), so items 100
// apart fall exactly on its corners.
const std::vector<Vec2> kSquarePath = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

ArrayPathOptions byCount(int count) {
  ArrayPathOptions options;
  options.itemCount = count;
  return options;
}

// itemCount keeps its default of 2 here; useSpacing makes the spacing decide instead.
ArrayPathOptions bySpacing(double spacing) {
  ArrayPathOptions options;
  options.useSpacing = true;
  options.spacing = spacing;
  return options;
}

TEST(ArrayPathOptions, Defaults) {
  const ArrayPathOptions options;
  EXPECT_EQ(options.itemCount, 2);
  EXPECT_EQ(options.spacing, 0.0);
  EXPECT_FALSE(options.useSpacing);
  EXPECT_FALSE(options.alignToTangent);
  EXPECT_FALSE(options.hasBasePoint);
}

TEST(ArrayPathBlockPlacements, ItemsByCountAndSpacing) {
  Document doc;
  const std::uint64_t line = addLine(doc.store, {0, 0}, {100, 0});
  const std::uint64_t square = addPolyline(doc.store, kSquarePath, true);
  struct Case {
    const char* name;
    std::uint64_t path;
    ArrayPathOptions options;
    std::vector<Vec2> items;  // empty: refused
  };
  // An open path has an item at both ends, so 5 items on 100 units make 4 gaps of 25. A closed
  // path has as many gaps as items, 400 / 4 = 100, since an item at its end would sit on the
  // first. By spacing, a remainder stays empty: 30 stops at 90, while 25 reaches the end. More
  // than 10000 items are refused, and 100 / 0.00999 is about 10010.
  const Case cases[] = {
      {"line count 5", line, byCount(5), {{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}}},
      {"square count 4", square, byCount(4), {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
      {"spacing 30", line, bySpacing(30), {{0, 0}, {30, 0}, {60, 0}, {90, 0}}},
      {"spacing 25", line, bySpacing(25), {{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}}},
      {"square spacing 100", square, bySpacing(100), {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
      {"spacing 0", line, bySpacing(0), {}},
      {"spacing -1", line, bySpacing(-1), {}},
      {"spacing 1e-13", line, bySpacing(1e-13), {}},
      {"over 10000 by spacing", line, bySpacing(0.00999), {}},
      {"count 10001", line, byCount(10001), {}},
      {"count 0", line, byCount(0), {}},
  };
  for (const Case& c : cases) {
    // The base point is the origin, so applying a placement to (0, 0) gives the spot where the
    // item lands.
    const std::optional<std::vector<Matrix3>> placed =
        arrayPathBlockPlacements(doc, c.path, c.options, {0, 0});
    if (c.items.empty()) {
      EXPECT_FALSE(placed) << c.name;
      continue;
    }
    ASSERT_TRUE(placed) << c.name;
    ASSERT_EQ(placed->size(), c.items.size()) << c.name;
    for (std::size_t i = 0; i < c.items.size(); ++i)
      test::expectNear((*placed)[i].apply({0, 0}), c.items[i], 1e-9);
  }
}

TEST(ArrayPathBlockPlacements, TurnsWithTheTangentOfAnArc) {
  Document doc;
  const std::vector<PolylineVertex> half = {{{10, 0}, 1.0, 0, 0}, {{-10, 0}, 0.0, 0, 0}};
  const std::uint64_t arc = addPolyline(doc.store, half);
  ArrayPathOptions options = byCount(3);
  options.alignToTangent = true;
  const std::optional<std::vector<Matrix3>> placed =
      arrayPathBlockPlacements(doc, arc, options, {0, 0});
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 3u);
  const Vec2 points[] = {{10, 0}, {0, 10}, {-10, 0}};
  // The arc runs counter-clockwise about (0, 0), so its tangent points up at the start, left at
  // the top and down at the end.
  const double angles[] = {90.0, 180.0, -90.0};
  for (std::size_t i = 0; i < 3; ++i) {
    const Matrix3& m = (*placed)[i];
    test::expectNear(m.apply({0, 0}), points[i], 1e-9);
    // The first column is the image of the x axis, so its angle is the turn. The remainder drops
    // full turns, because atan2 may give 180 degrees as -180.
    const double angle = std::atan2(m.m[1][0], m.m[0][0]);
    EXPECT_NEAR(std::fabs(std::remainder(angle - test::degrees(angles[i]), 2 * M_PI)), 0.0, 1e-9)
        << i;
  }
}

TEST(BuildArrayPathCurve, RaysAndLengthlessPathsGiveNoPath) {
  Document doc;
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  const std::vector<Vec2> same = {{5, 5}, {5, 5}, {5, 5}};
  const std::uint64_t collapsed = doc.store.addPath(same, false, EntityKind::kCurve, {});
  Vec2 at{1, 1};
  const std::uint64_t point = doc.store.addPoint(at, {});
  for (const std::uint64_t id : {ray, collapsed, point})
    EXPECT_FALSE(arrayPathFromEntity(doc, id)) << id;
  const std::uint64_t square = addPolyline(doc.store, kSquarePath, true);
  EXPECT_EQ(arrayPathFromEntity(doc, square), 400.0);
  ArrayPathCurve curve;
  // The extreme third argument is refused, while a segment without length is accepted but not
  // stored. Neither call may leave anything in segments.
  EXPECT_FALSE(curve.appendSegment({0, 0}, {1, 0}, 2e6));
  EXPECT_TRUE(curve.appendSegment({0, 0}, {0, 0}, 0.0));
  EXPECT_TRUE(curve.segments.empty());
}

TEST(ArrayAlongPath, CopiesLandWithTheBoundsCentreOnThePath) {
  Document doc;
  const std::uint64_t path = addLine(doc.store, {0, 0}, {100, 0});
  const std::uint64_t square =
      addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true,
                  test::styleWithColor(12));
  const std::uint64_t sources[] = {square};
  const std::vector<std::uint64_t> ids = arrayAlongPath(doc, sources, path, byCount(3));
  ASSERT_EQ(ids.size(), 3u);
  // No base point is set, so the centre of the source's bounds, (5, 5), is what lands on the path:
  // the first copy covers -5 to 5 on both axes.
  const double xs[] = {0.0, 50.0, 100.0};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Aabb2 box = doc.store.entityBounds(ids[i]);
    EXPECT_NEAR((box.minX + box.maxX) / 2.0, xs[i], 1e-9);
    EXPECT_NEAR((box.minY + box.maxY) / 2.0, 0.0, 1e-9);
    EXPECT_EQ(doc.store.entityStyle(ids[i])->color, 12u);
  }
  EXPECT_TRUE(doc.store.containsEntity(square));
}

TEST(ArrayAlongPath, RefusalsLeaveTheDrawingUnchanged) {
  Document doc;
  const std::uint64_t path = addLine(doc.store, {0, 0}, {100, 0});
  const std::uint64_t line = addLine(doc.store, {0, 0}, {1, 1});
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  std::vector<std::uint64_t> six;
  for (int i = 0; i < 6; ++i)
    six.push_back(addLine(doc.store, {0, 0}, {1.0, 1.0 + i}));
  const test::StoreSnapshot before = test::snapshot(doc.store);
  struct Case {
    const char* name;
    std::vector<std::uint64_t> sources;
    std::uint64_t path;
    ArrayPathOptions options;
  };
  // A count of 10000 is below the refused 10001, so the six sources fail on their total of 60000
  // copies. A good source listed next to a bad one must not be copied alone.
  const Case cases[] = {
      {"no sources", {}, path, byCount(3)},
      {"source is the path", {line, path}, path, byCount(3)},
      {"unknown source", {line, 999}, path, byCount(3)},
      {"six sources by 10000", six, path, byCount(10000)},
      {"ray path", {line}, ray, byCount(3)},
      {"count 10001", {line}, path, byCount(10001)},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(arrayAlongPath(doc, c.sources, c.path, c.options).empty()) << c.name;
  test::expectUnchanged(doc.store, before);
}

TEST(ArrayAlongPath, ExhaustedIdsLeaveTheLiveIdsItFound) {
  Document doc;
  const std::uint64_t path = addLine(doc.store, {0, 0}, {100, 0});
  const std::uint64_t line = addLine(doc.store, {0, 0}, {1, 1});
  test::leaveOneId(doc.store);
  const std::vector<std::uint64_t> live = test::liveIds(doc.store);
  const std::uint64_t sources[] = {line};
  // Three copies need more ids than are left, so the call throws instead of returning an empty
  // list. No copy made before the throw may stay; only the live ids are compared, not the id
  // counter.
  EXPECT_THROW(arrayAlongPath(doc, sources, path, byCount(3)), std::overflow_error);
  EXPECT_EQ(test::liveIds(doc.store), live);
}

}  // namespace
}  // namespace kv
