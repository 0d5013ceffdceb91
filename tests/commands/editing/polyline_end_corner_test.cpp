// FILLET and CHAMFER between a polyline end and another object: working segments, the splice,
// trim and join choices, widths, and every refusal.
#include "commands/editing/polyline_end_corner.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "commands/editing/curve_sampling.h"
#include "commands/editing/polyline_end_segment.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using kv::test::kQuarterBulge;

// Checks the corner between an end segment of a polyline and another object, rounded or cut off.
// Each pick chooses a segment and the part of it that stays. A fillet with trim and join gives one
// polyline running from the first object to the second; trim alone gives two parts plus the arc,
// as a chamfer gives two parts plus a line; without trim only the arc is added. In the usual
// drawing the path below crosses the line x = 10 at (10, 0), so trimming takes 2 units off its
// end.
const std::vector<Vec2> kEll = {{0, 10}, {0, 0}, {12, 0}};
// The same shape drawn from the other end, so that the segment on the x axis comes first instead
// of last.
const std::vector<Vec2> kEllReversed = {{12, 0}, {0, 0}, {0, 10}};

FilletOptions fillet(double radius, bool trim, bool join) {
  FilletOptions options;
  options.radius = radius;
  options.trim = trim;
  options.join = join;
  return options;
}

// EXPECT is used because ASSERT cannot leave a function that returns a value. The empty list lets
// the caller's comparison fail instead of reading a path that is not there.
std::vector<PolylineVertex> verticesOf(GeometryStore& store, std::uint64_t id) {
  const std::optional<PathRecord> path = store.findPath(id);
  EXPECT_TRUE(path) << id;
  return path ? path->vertices : std::vector<PolylineVertex>{};
}

// The ell polyline and the LINE (10,-3)-(10,10), with their picks, in either order.
struct EndsDrawing {
  GeometryStore store;
  std::uint64_t polyline = 0;
  std::uint64_t line = 0;

  // The two colours tell which object's style a new entity took over.
  explicit EndsDrawing(const std::vector<Vec2>& ell) {
    polyline = test::addPolyline(store, ell, false, test::styleWithColor(1));
    line = test::addLine(store, {10, -3}, {10, 10}, test::styleWithColor(2));
  }
};

TEST(PolylineEndSegment, PicksTheFirstOrLastSegment) {
  GeometryStore store;
  const std::uint64_t id =
      test::addPolyline(store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {20, 10}}, false);
  struct Case {
    Vec2 pick;
    bool found;
    bool atStart;
    Vec2 anchor;
  };
  // The anchor is the inner end of the segment, the vertex shared with the rest of the polyline:
  // (10, 0) for the first and (10, 10) for the last. (11, 5) is 1 from the middle segment, which
  // cannot be an end, and (5, 5) is 5 from both the first and the middle one.
  const Case cases[] = {
      {{5, 1}, true, true, {10, 0}},
      {{15, 9}, true, false, {10, 10}},
      {{11, 5}, false, false, {}},  // the middle segment
      {{5, 5}, false, false, {}},   // halfway between the first two segments
  };
  for (const Case& c : cases) {
    const std::optional<PolylineEndSegment> end = polylineEndSegment(store, id, c.pick);
    ASSERT_EQ(end.has_value(), c.found) << c.pick.x << "," << c.pick.y;
    if (!end) continue;
    EXPECT_TRUE(end->isMultiSegment);
    EXPECT_EQ(end->atStart, c.atStart);
    test::expectNear(end->anchor, c.anchor);
  }
  const std::uint64_t line = test::addLine(store, {0, 0}, {4, 0});
  // A LINE counts as its own end segment, so it is found with isMultiSegment false; a ray or a
  // missing pick finds nothing.
  const std::optional<PolylineEndSegment> whole = polylineEndSegment(store, line, Vec2{3, 1});
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->isLine);
  EXPECT_FALSE(whole->isMultiSegment);
  test::expectNear(whole->anchor, {4, 0});
  EXPECT_FALSE(polylineEndSegment(store, test::addRay(store, {0, 0}, {1, 0}), Vec2{1, 1}));
  EXPECT_FALSE(polylineEndSegment(store, line, std::nullopt));
}

TEST(FilletWithPolyline, TrimAndJoinInEitherOrder) {
  // The order of the arguments sets the direction: the vertices run from the far end of the first
  // object to the far end of the second.
  const std::vector<PolylineVertex> polylineFirst = {{{0, 10}, 0, 0, 0},
                                                     {{0, 0}, 0, 0, 0},
                                                     {{8, 0}, kQuarterBulge, 0, 0},
                                                     {{10, 2}, 0, 0, 0},
                                                     {{10, 10}, 0, 0, 0}};
  // The same outline run the other way. The arc now leaves from (10, 2) and turns right, so its
  // bulge moves there and changes sign.
  const std::vector<PolylineVertex> lineFirst = {{{10, 10}, 0, 0, 0},
                                                 {{10, 2}, -kQuarterBulge, 0, 0},
                                                 {{8, 0}, 0, 0, 0},
                                                 {{0, 0}, 0, 0, 0},
                                                 {{0, 10}, 0, 0, 0}};
  struct Case {
    const char* name;
    std::vector<Vec2> ell;
    bool lineFirst;
    std::vector<PolylineVertex> expected;
  };
  const Case cases[] = {
      {"polyline first", kEll, false, polylineFirst},
      {"LINE first", kEll, true, lineFirst},
      {"polyline given reversed", kEllReversed, false, polylineFirst},
  };
  for (const Case& c : cases) {
    EndsDrawing d(c.ell);
    FilletResult result;
    const bool done = c.lineFirst
                          ? filletWithPolyline(d.store, d.line, d.polyline, fillet(2, true, true),
                                               Vec2{10, 8}, Vec2{6, 0}, result)
                          : filletWithPolyline(d.store, d.polyline, d.line, fillet(2, true, true),
                                               Vec2{6, 0}, Vec2{10, 8}, result);
    ASSERT_TRUE(done) << c.name;
    // Joined, everything is one polyline: there are no pieces, the fillet and the result share one
    // id, and no other entity is left. Its style comes from whichever object was passed first.
    EXPECT_EQ(result, (FilletResult{result.filletId, 0, 0, result.filletId})) << c.name;
    test::expectVertices(verticesOf(d.store, result.filletId), c.expected);
    EXPECT_EQ(test::liveIds(d.store), std::vector<std::uint64_t>{result.filletId}) << c.name;
    EXPECT_EQ(d.store.entityStyle(result.filletId)->color, c.lineFirst ? 2u : 1u);
  }
}

TEST(FilletWithPolyline, AFirstSegmentAtStartRunsThePolylineBackwards) {
  GeometryStore store;
  const std::uint64_t polyline = test::addPolyline(
      store,
      std::vector<PolylineVertex>{{{12, 0}, 0, 0, 0}, {{0, 0}, 0.3, 1, 2}, {{0, 10}, 0, 0, 0}});
  const std::uint64_t line = test::addLine(store, {10, -3}, {10, 10});
  FilletResult result;
  ASSERT_TRUE(filletWithPolyline(store, polyline, line, fillet(2, true, true), Vec2{6, 0},
                                 Vec2{10, 8}, result));
  // A vertex holds the bulge and widths of the segment leaving it. Run backwards, the segment
  // between (0, 0) and (0, 10) leaves from (0, 10), so its values move there: bulge 0.3 becomes
  // -0.3, and the widths 1 to 2 become 2 to 1.
  test::expectVertices(verticesOf(store, result.filletId), {{{0, 10}, -0.3, 2, 1},
                                                            {{0, 0}, 0, 0, 0},
                                                            {{8, 0}, kQuarterBulge, 0, 0},
                                                            {{10, 2}, 0, 0, 0},
                                                            {{10, 10}, 0, 0, 0}});
}

TEST(FilletWithPolyline, TrimOnlyKeepsEachObjectsStyle) {
  EndsDrawing d(kEll);
  FilletResult result;
  ASSERT_TRUE(filletWithPolyline(d.store, d.polyline, d.line, fillet(2, true, false), Vec2{6, 0},
                                 Vec2{10, 8}, result));
  EXPECT_EQ(result.resultId, result.filletId);
  test::expectVertices(verticesOf(d.store, result.firstPieceId),
                       {{{0, 10}, 0, 0, 0}, {{0, 0}, 0, 0, 0}, {{8, 0}, 0, 0, 0}});
  // The trimmed LINE comes back as a path with two vertices, not as a LINE.
  test::expectVertices(verticesOf(d.store, result.secondPieceId),
                       {{{10, 2}, 0, 0, 0}, {{10, 10}, 0, 0, 0}});
  test::expectVertices(verticesOf(d.store, result.filletId),
                       {{{8, 0}, kQuarterBulge, 0, 0}, {{10, 2}, 0, 0, 0}});
  EXPECT_EQ(d.store.entityStyle(result.firstPieceId)->color, 1u);
  EXPECT_EQ(d.store.entityStyle(result.secondPieceId)->color, 2u);
  EXPECT_EQ(d.store.entityStyle(result.filletId)->color, 1u);
  EXPECT_FALSE(d.store.containsEntity(d.polyline));
  EXPECT_FALSE(d.store.containsEntity(d.line));
}

TEST(FilletWithPolyline, WithoutTrimAddsOnlyTheArc) {
  EndsDrawing d(kEll);
  FilletResult result;
  ASSERT_TRUE(filletWithPolyline(d.store, d.polyline, d.line, fillet(2, false, false), Vec2{6, 0},
                                 Vec2{10, 8}, result));
  // With nothing trimmed there are no pieces to report, and both originals stay, including the
  // stretch from (10, 0) to (12, 0).
  EXPECT_EQ(result, (FilletResult{result.filletId, 0, 0, result.filletId}));
  test::expectVertices(verticesOf(d.store, result.filletId),
                       {{{8, 0}, kQuarterBulge, 0, 0}, {{10, 2}, 0, 0, 0}});
  EXPECT_TRUE(d.store.containsEntity(d.polyline));
  EXPECT_TRUE(d.store.containsEntity(d.line));
}

TEST(FilletWithPolyline, AWideSegmentKeepsItsWidthProfile) {
  GeometryStore store;
  const std::uint64_t polyline = test::addPolyline(
      store,
      std::vector<PolylineVertex>{{{0, 10}, 0, 1, 1}, {{0, 0}, 0, 1, 3}, {{10, 0}, 0, 0, 0}});
  const std::uint64_t line = test::addLine(store, {12, -3}, {12, 10});
  FilletResult result;
  // The line x = 12 meets the x axis at (12, 0), and a radius of 2 puts the tangent point at (10,
  // 0), exactly the end of the segment. It is neither shortened nor lengthened, so its widths must
  // come through unchanged.
  ASSERT_TRUE(filletWithPolyline(store, polyline, line, fillet(2, true, true), Vec2{5, 0},
                                 Vec2{12, 8}, result));
  // The segment runs from width 1 at (0, 0) to 3 at (10, 0); the fillet starts at (10, 0).
  const std::vector<PolylineVertex> vertices = verticesOf(store, result.filletId);
  ASSERT_EQ(vertices.size(), 5u);
  EXPECT_NEAR(vertices[1].startWidth, 1.0, 1e-9);
  EXPECT_NEAR(vertices[1].endWidth, 3.0, 1e-9);
  test::expectNear(vertices[2].point, {10, 0});
}

TEST(FilletWithPolyline, AnArcEndedPolylineFirstRunsFromTheFirstObject) {
  // The polyline ends in an arc that rises from (0, 0) to (12, 0) below the x axis.
  const std::vector<PolylineVertex> arcEnded = {
      {{0, 10}, 0, 0, 0}, {{0, 0}, 0.2, 0, 0}, {{12, 0}, 0, 0, 0}};
  std::vector<PolylineVertex> polylineFirst;
  std::vector<PolylineVertex> lineFirst;
  for (const bool firstIsLine : {false, true}) {
    GeometryStore store;
    const std::uint64_t polyline = test::addPolyline(store, arcEnded);
    const std::uint64_t line = test::addLine(store, {10, -6}, {10, 10});
    FilletResult result;
    // A bulge of 0.2 on a chord of 12 gives a depth of 0.2 * 6 = 1.2, so the pick (6, -1.2) is the
    // lowest point of the arc.
    const bool done = firstIsLine ? filletWithPolyline(store, line, polyline, fillet(1, true, true),
                                                       Vec2{10, 8}, Vec2{6, -1.2}, result)
                                  : filletWithPolyline(store, polyline, line, fillet(1, true, true),
                                                       Vec2{6, -1.2}, Vec2{10, 8}, result);
    ASSERT_TRUE(done) << firstIsLine;
    (firstIsLine ? lineFirst : polylineFirst) = verticesOf(store, result.filletId);
  }
  ASSERT_EQ(polylineFirst.size(), 5u);
  test::expectNear(polylineFirst.front().point, {0, 10});
  // Reversing one result in place must give the other, which checks both orders without writing
  // out the tangent points on the arc.
  reversePolylineVertices(lineFirst);
  test::expectVertices(polylineFirst, lineFirst);
}

TEST(ChamferWithPolyline, TwoPartsAndTheChamferLine) {
  EndsDrawing d(kEll);
  std::uint64_t chamfer = 0;
  ASSERT_TRUE(
      chamferWithPolyline(d.store, d.polyline, d.line, 2, 3, Vec2{6, 0}, Vec2{10, 8}, chamfer));
  const std::optional<LineRecord> line = d.store.findLine(chamfer);
  ASSERT_TRUE(line);
  // The corner is (10, 0): 2 back along the polyline gives (8, 0), and 3 up the LINE gives (10,
  // 3). The chamfer runs from the first object to the second.
  test::expectNear(line->a, {8, 0});
  test::expectNear(line->b, {10, 3});
  EXPECT_EQ(line->style.color, 1u);
  std::vector<std::vector<Vec2>> parts;
  // Only the chamfer's id is returned, so the two parts are found as the other live entities. The
  // checks below expect the polyline's part before the LINE's.
  for (const std::uint64_t id : test::liveIds(d.store)) {
    if (id != chamfer) parts.push_back(test::vertexPoints(*d.store.findPath(id)));
  }
  ASSERT_EQ(parts.size(), 2u);
  test::expectPoints(parts[0], {{0, 10}, {0, 0}, {8, 0}});
  test::expectPoints(parts[1], {{10, 3}, {10, 10}});
}

TEST(ChamferWithPolyline, AnArcEndMeetsTheChamferAtBothParts) {
  GeometryStore store;
  const std::uint64_t polyline = test::addPolyline(
      store,
      std::vector<PolylineVertex>{{{0, 10}, 0, 0, 0}, {{0, 0}, 0.2, 0, 0}, {{12, 0}, 0, 0, 0}});
  const std::uint64_t line = test::addLine(store, {10, -6}, {10, 10});
  std::uint64_t chamfer = 0;
  ASSERT_TRUE(
      chamferWithPolyline(store, polyline, line, 1, 1, Vec2{6, -1.2}, Vec2{10, 8}, chamfer));
  const LineRecord cut = *store.findLine(chamfer);
  std::vector<std::vector<PolylineVertex>> parts;
  for (const std::uint64_t id : test::liveIds(store)) {
    if (id != chamfer) parts.push_back(verticesOf(store, id));
  }
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_EQ(parts[0].size(), 3u);
  test::expectNear(parts[0][0].point, {0, 10});
  test::expectNear(parts[0][1].point, {0, 0});
  EXPECT_GT(parts[0][1].bulge, 0.0);  // the kept arc turns as before
  // The cut points are not written out as numbers; each part is compared with the end of the
  // chamfer line it has to touch.
  test::expectNear(parts[0][2].point, cut.a);
  ASSERT_EQ(parts[1].size(), 2u);
  test::expectNear(parts[1][0].point, cut.b);
  test::expectNear(parts[1][1].point, {10, 10});
  EXPECT_NEAR(cut.b.x, 10.0, 1e-6);  // cut from the LINE
}

TEST(PolylineEnds, Refusals) {
  EndsDrawing d(kEll);
  // This ray covers the same x = 10 as the LINE and gets the same picks, so only its being a ray
  // can cause the refusal.
  const std::uint64_t ray = test::addRay(d.store, {10, -3}, {0, 1});
  const std::uint64_t lone = test::addLine(d.store, {20, 0}, {30, 0});
  const std::uint64_t loneArc = test::addArc(d.store, {20, 5}, 0.5, {30, 5});
  const std::uint64_t middle =
      test::addPolyline(d.store, std::vector<Vec2>{{0, 20}, {10, 20}, {10, 30}, {20, 30}});
  const test::StoreSnapshot before = test::snapshot(d.store);
  struct Case {
    const char* name;
    std::uint64_t first;
    std::uint64_t second;
    std::optional<Vec2> firstPick;
    std::optional<Vec2> secondPick;
  };
  // The pick (1, 1) is 1 from both segments of the ell. (11, 25) is nearest to the middle segment,
  // from (10, 20) to (10, 30). The last row pairs a LINE with a lone arc, and both functions
  // refuse a pair without a polyline of several segments.
  const Case cases[] = {
      {"pick halfway", d.polyline, d.line, Vec2{1, 1}, Vec2{10, 8}},
      {"a ray", d.polyline, ray, Vec2{6, 0}, Vec2{10, 8}},
      {"same object", d.polyline, d.polyline, Vec2{6, 0}, Vec2{0, 6}},
      {"missing pick", d.polyline, d.line, Vec2{6, 0}, std::nullopt},
      {"middle segment", middle, d.line, Vec2{11, 25}, Vec2{10, 8}},
      {"no polyline takes part", lone, loneArc, Vec2{25, 0}, Vec2{25, 5}},
  };
  for (const Case& c : cases) {
    // Old values in both outputs show that a refusal clears them to 0.
    FilletResult result{1, 2, 3, 4};
    EXPECT_FALSE(filletWithPolyline(d.store, c.first, c.second, fillet(2, true, true), c.firstPick,
                                    c.secondPick, result))
        << c.name;
    EXPECT_EQ(result, FilletResult{}) << c.name;
    std::uint64_t chamfer = 9;
    EXPECT_FALSE(
        chamferWithPolyline(d.store, c.first, c.second, 2, 3, c.firstPick, c.secondPick, chamfer))
        << c.name;
    EXPECT_EQ(chamfer, 0u);
  }
  FilletResult result;
  // The objects and picks are good here, so the size alone is refused: a radius of 0, then a first
  // distance of 1e-10.
  EXPECT_FALSE(filletWithPolyline(d.store, d.polyline, d.line, fillet(0, true, true), Vec2{6, 0},
                                  Vec2{10, 8}, result));
  std::uint64_t chamfer = 0;
  EXPECT_FALSE(
      chamferWithPolyline(d.store, d.polyline, d.line, 1e-10, 3, Vec2{6, 0}, Vec2{10, 8}, chamfer));
  test::expectUnchanged(d.store, before);
}

TEST(PolylineEnds, ExhaustedIdsLeaveTheLiveIdsTheyFound) {
  EndsDrawing d(kEll);
  test::leaveOneId(d.store);
  const std::vector<std::uint64_t> live = test::liveIds(d.store);
  FilletResult result;
  // Trim without join needs three new ids, for two parts and the arc, so one is not enough. After
  // the throw both originals must be live and no new part may remain.
  EXPECT_THROW(filletWithPolyline(d.store, d.polyline, d.line, fillet(2, true, false), Vec2{6, 0},
                                  Vec2{10, 8}, result),
               std::overflow_error);
  EXPECT_EQ(test::liveIds(d.store), live);
  // The failed fillet may have moved the id counter, so it is set up again before the chamfer,
  // which also needs three ids.
  test::leaveOneId(d.store);
  std::uint64_t chamfer = 0;
  EXPECT_THROW(
      chamferWithPolyline(d.store, d.polyline, d.line, 2, 3, Vec2{6, 0}, Vec2{10, 8}, chamfer),
      std::overflow_error);
  EXPECT_EQ(test::liveIds(d.store), live);
}

}  // namespace
}  // namespace kv
