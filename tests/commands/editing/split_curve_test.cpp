// SPLIT of lines, polylines (at a vertex, inside straight and bulged segments) and curves.
#include "commands/editing/split_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addLine;
using test::addPolyline;

// Cuts entities with splitCurveAtPoint and reads both pieces back from the store. The pick need
// not lie on the curve: the cut falls on the nearest point of it. A split returns two ids, the
// piece from the source's start first, and the pieces take the source's place. A refusal returns
// an empty list and running out of ids throws, and in both cases the source has to remain.
TEST(SplitCurveAtPoint, LineCutAtTheProjection) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {10, 0}, test::styleWithColor(3));
  const std::vector<std::uint64_t> ids = splitCurveAtPoint(store, line, {4, 3});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_FALSE(store.containsEntity(line));
  const LineRecord first = *store.findLine(ids[0]);
  const LineRecord second = *store.findLine(ids[1]);
  test::expectNear(first.a, {0, 0});
  test::expectNear(first.b, {4, 0});
  test::expectNear(second.a, {4, 0});
  test::expectNear(second.b, {10, 0});
  EXPECT_EQ(second.style.color, 3u);
}

TEST(SplitCurveAtPoint, PolylineAtAVertexAndInsideAnArc) {
  GeometryStore store;
  const std::uint64_t bent =
      addPolyline(store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, false);
  // The pick is the middle vertex itself. Both pieces end on it, and neither gains a zero-length
  // segment.
  std::vector<std::uint64_t> ids = splitCurveAtPoint(store, bent, {10, 0});
  ASSERT_EQ(ids.size(), 2u);
  test::expectPoints(test::vertexPoints(*store.findPath(ids[0])), {{0, 0}, {10, 0}});
  test::expectPoints(test::vertexPoints(*store.findPath(ids[1])), {{10, 0}, {10, 10}});

  // Bulge is the tangent of a quarter of the swept angle, so 1 is a half circle, here of radius 10
  // over (0, 10). The pick (0, 12) falls on that top point, halfway along, where the width going
  // from 2 to 4 has reached 3.
  const std::vector<PolylineVertex> half = {{{10, 0}, 1.0, 2.0, 4.0}, {{-10, 0}, 0.0, 0, 0}};
  const std::uint64_t arc = addPolyline(store, half, false);
  ids = splitCurveAtPoint(store, arc, {0, 12});
  ASSERT_EQ(ids.size(), 2u);
  const PathRecord first = *store.findPath(ids[0]);
  const PathRecord second = *store.findPath(ids[1]);
  ASSERT_EQ(first.vertices.size(), 2u);
  ASSERT_EQ(second.vertices.size(), 2u);
  test::expectNear(first.vertices[1].point, {0, 10});
  test::expectNear(second.vertices[0].point, {0, 10});
  // Each piece sweeps 90 degrees, so its bulge is tan(22.5 degrees), about 0.414, and not half of
  // the old bulge.
  EXPECT_NEAR(first.vertices[0].bulge, 0.41421356, 1e-6);
  EXPECT_NEAR(second.vertices[0].bulge, 0.41421356, 1e-6);
  // The width runs on across the cut.
  EXPECT_NEAR(first.vertices[0].endWidth, 3.0, 1e-6);
  EXPECT_NEAR(second.vertices[0].startWidth, 3.0, 1e-6);
  EXPECT_EQ(second.vertices[0].endWidth, 4.0);
}

TEST(SplitCurveAtPoint, CurveChainCutOnItsNearestChord) {
  GeometryStore store;
  const std::vector<Vec2> chain = {{0, 0}, {10, 0}, {10, 10}};
  const std::uint64_t curve = store.addPath(chain, false, EntityKind::kCurve, {});
  // The pick is 2 away from the second chord and about 4.47 from the first, so the cut is at (10,
  // 4).
  const std::vector<std::uint64_t> ids = splitCurveAtPoint(store, curve, {12, 4});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(store.entityKind(ids[0]), static_cast<std::uint8_t>(EntityKind::kCurve));
  test::expectPoints(store.copyPathPoints(ids[0]), {{0, 0}, {10, 0}, {10, 4}});
  test::expectPoints(store.copyPathPoints(ids[1]), {{10, 4}, {10, 10}});
}

TEST(SplitCurveAtPoint, RefusalsLeaveTheDrawingUnchanged) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {10, 0});
  const std::uint64_t bent =
      addPolyline(store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, false);
  const std::uint64_t closed =
      addPolyline(store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, true);
  const std::vector<Vec2> chain = {{0, 0}, {10, 0}, {10, 10}};
  const std::uint64_t curve = store.addPath(chain, false, EntityKind::kCurve, {});
  const std::uint64_t ray = test::addRay(store, {0, 0}, {1, 0});
  Vec2 at{1, 1};
  const std::uint64_t point = store.addPoint(at, {});
  const test::StoreSnapshot before = test::snapshot(store);
  struct Case {
    std::uint64_t id;
    Vec2 pick;
  };
  // The open curves are picked at or past an end, where one piece would have no length: (0, 5)
  // projects onto the line's start, and (10.5, 0) lies beyond its end. The closed polyline is
  // refused even for a pick in the middle of a segment.
  const Case cases[] = {
      {line, {0, 5}},
      {line, {10.5, 0}},
      {bent, {0, 0}},
      {bent, {10, 11}},
      {closed, {5, 0}},
      {curve, {-1, 0}},
      {curve, {10, 10 + 1e-12}},
      {ray, {5, 0}},
      {point, {1, 1}},
      {999, {0, 0}},
  };
  // The store is shared by all rows and compared once after the loop, so a row that changed it
  // would also affect the rows after it.
  for (const Case& c : cases)
    EXPECT_TRUE(splitCurveAtPoint(store, c.id, c.pick).empty()) << c.id;
  test::expectUnchanged(store, before);
}

TEST(SplitCurveAtPoint, ExhaustedIdsKeepTheSource) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {10, 0});
  const std::uint64_t bent =
      addPolyline(store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, false);
  const std::vector<std::uint64_t> live = test::liveIds(store);
  for (const std::uint64_t id : {line, bent}) {
    // Set up again for each source, so that the second split also starts with one id where two are
    // needed.
    test::leaveOneId(store);
    // (5, 0) is inside the line and inside the polyline's first segment, so the lack of ids is
    // what stops the split.
    EXPECT_THROW(splitCurveAtPoint(store, id, {5, 0}), std::overflow_error);
    EXPECT_EQ(test::liveIds(store), live);
  }
}

}  // namespace
}  // namespace kv
