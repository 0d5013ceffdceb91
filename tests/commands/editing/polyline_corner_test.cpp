// FILLET and CHAMFER at a vertex of one polyline: the cut corner, widths and every refusal.
#include "commands/editing/polyline_corner.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using kv::test::kQuarterBulge;

// Checks the rounding or cutting of one corner inside an open polyline, chosen by a pick on each
// of its two segments. A chamfer or a trimming fillet replaces the polyline by a new one under a
// new id, while a fillet without trimming adds only the arc. A refusal returns false, clears the
// output ids and leaves the store alone; running out of ids throws. The path below turns left by
// 90 degrees at (10, 0), the corner most tests cut.
const std::vector<Vec2> kBent = {{0, 0}, {10, 0}, {10, 10}};

FilletOptions fillet(double radius, bool trim = true) {
  FilletOptions options;
  options.radius = radius;
  options.trim = trim;
  return options;
}

TEST(FilletPolylineVertex, TrimReplacesThePolyline) {
  Document doc;
  const std::uint64_t id = test::addPolyline(doc.store, kBent, false, test::styleWithColor(3));
  FilletResult result;
  ASSERT_TRUE(filletPolylineVertex(doc, id, fillet(2), Vec2{5, 0}, Vec2{10, 5}, result));
  EXPECT_NE(result.filletId, id);
  // The pieces have no ids of their own, because the arc and both shortened segments form one
  // polyline.
  EXPECT_EQ(result, (FilletResult{result.filletId, 0, 0, result.filletId}));
  EXPECT_FALSE(doc.store.containsEntity(id));
  const PathRecord path = *doc.store.findPath(result.filletId);
  EXPECT_EQ(path.style.color, 3u);
  // In a right angle the tangent points lie one radius from the corner, at (8, 0) and (10, 2). The
  // bulge at (8, 0) describes the arc leaving that vertex: tan(90 / 4 degrees), about 0.414,
  // positive for a left turn.
  test::expectVertices(
      path.vertices,
      {{{0, 0}, 0, 0, 0}, {{8, 0}, kQuarterBulge, 0, 0}, {{10, 2}, 0, 0, 0}, {{10, 10}, 0, 0, 0}});
}

TEST(FilletPolylineVertex, WithoutTrimAddsTheArcOnly) {
  Document doc;
  const std::uint64_t id = test::addPolyline(doc.store, kBent);
  FilletResult result;
  ASSERT_TRUE(filletPolylineVertex(doc, id, fillet(2, false), Vec2{5, 0}, Vec2{10, 5}, result));
  EXPECT_TRUE(doc.store.containsEntity(id));
  test::expectVertices(doc.store.findPath(result.filletId)->vertices,
                       {{{8, 0}, kQuarterBulge, 0, 0}, {{10, 2}, 0, 0, 0}});
  EXPECT_EQ(result.resultId, result.filletId);
}

TEST(FilletPolylineVertex, WidthsRunAcrossTheNewCorner) {
  Document doc;
  const std::vector<PolylineVertex> wide = {
      {{0, 0}, 0, 1, 3}, {{10, 0}, 0, 3, 1}, {{10, 10}, 0, 0, 0}};
  const std::uint64_t id = test::addPolyline(doc.store, wide);
  FilletResult result;
  ASSERT_TRUE(filletPolylineVertex(doc, id, fillet(2), Vec2{5, 0}, Vec2{10, 5}, result));
  // Widths are read off at the cuts: 1 + (3 - 1) * 0.8 = 2.6 at (8, 0), and 3 - (3 - 1) * 0.2 =
  // 2.6 at (10, 2). The arc joins them without a step.
  test::expectVertices(doc.store.findPath(result.filletId)->vertices,
                       {{{0, 0}, 0, 1, 2.6},
                        {{8, 0}, kQuarterBulge, 2.6, 2.6},
                        {{10, 2}, 0, 2.6, 1},
                        {{10, 10}, 0, 0, 0}});
}

TEST(ChamferPolylineVertex, FirstDistanceFromTheSegmentPickedFirst) {
  struct Case {
    Vec2 firstPick;
    Vec2 secondPick;
    Vec2 p1;
    Vec2 p2;
  };
  // The distance 2 goes with the segment picked first and 3 with the other. After the swap, 2 is
  // measured up from (10, 0) to (10, 2) and 3 back to (7, 0), but the vertices keep the order of
  // the polyline.
  const Case cases[] = {
      {{5, 0}, {10, 5}, {8, 0}, {10, 3}}, {{10, 5}, {5, 0}, {7, 0}, {10, 2}},  // picks swapped
  };
  for (const Case& c : cases) {
    Document doc;
    const std::uint64_t id = test::addPolyline(doc.store, kBent);
    std::uint64_t made = 0;
    ASSERT_TRUE(chamferPolylineVertex(doc, id, 2, 3, c.firstPick, c.secondPick, made));
    EXPECT_FALSE(doc.store.containsEntity(id));
    test::expectPoints(test::vertexPoints(*doc.store.findPath(made)),
                       {{0, 0}, c.p1, c.p2, {10, 10}});
  }
}

TEST(PolylineVertexCorner, RefusalsLeaveTheDrawingUnchanged) {
  Document doc;
  const std::uint64_t bent = test::addPolyline(doc.store, kBent);
  const std::uint64_t longer =
      test::addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {20, 10}});
  const std::uint64_t closed = test::addPolyline(doc.store, kBent, true);
  const std::uint64_t straight =
      test::addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {10, 0}, {20, 0}});
  const std::uint64_t bulged = test::addPolyline(
      doc.store,
      std::vector<PolylineVertex>{{{0, 0}, 0.5, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}});
  const std::uint64_t twoVertices = test::addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {1, 0}});
  const test::StoreSnapshot before = test::snapshot(doc.store);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::uint64_t id;
    double radius;
    std::optional<Vec2> firstPick;
    std::optional<Vec2> secondPick;
  };
  // Radius 10 would use up both segments entirely. The pick (9, 1) is exactly 1 from either
  // segment, so it names neither. The straight polyline has no angle at (10, 0) to round.
  const Case cases[] = {
      {"radius too large", bent, 10, Vec2{5, 0}, Vec2{10, 5}},
      {"pick halfway", bent, 2, Vec2{9, 1}, Vec2{10, 5}},
      {"same segment", bent, 2, Vec2{5, 0}, Vec2{6, 0}},
      {"not adjacent", longer, 1, Vec2{5, 0}, Vec2{15, 10}},
      {"missing pick", bent, 2, Vec2{5, 0}, std::nullopt},
      {"closed", closed, 1, Vec2{5, 0}, Vec2{10, 5}},
      {"no turn", straight, 1, Vec2{5, 0}, Vec2{15, 0}},
      {"bulged segment", bulged, 1, Vec2{5, 0}, Vec2{10, 5}},
      {"two vertices", twoVertices, 0.1, Vec2{0.2, 0}, Vec2{0.8, 0}},
      {"zero radius", bent, 0, Vec2{5, 0}, Vec2{10, 5}},
      {"NaN radius", bent, kNaN, Vec2{5, 0}, Vec2{10, 5}},
  };
  for (const Case& c : cases) {
    // Starting from non-zero ids shows that a refusal resets the result rather than leaving old
    // values.
    FilletResult result{1, 2, 3, 4};
    EXPECT_FALSE(
        filletPolylineVertex(doc, c.id, fillet(c.radius), c.firstPick, c.secondPick, result))
        << c.name;
    EXPECT_EQ(result, FilletResult{}) << c.name;
  }
  std::uint64_t made = 7;
  // The second distance is valid, so the first alone is refused: 1e-10 is too short to count, and
  // 10 reaches the far end of the segment.
  for (const double d : {0.0, 1e-10, 10.0, kNaN})
    EXPECT_FALSE(chamferPolylineVertex(doc, bent, d, 2, Vec2{5, 0}, Vec2{10, 5}, made)) << d;
  EXPECT_EQ(made, 0u);
  EXPECT_FALSE(chamferPolylineVertex(doc, bulged, 1, 1, Vec2{5, 0}, Vec2{10, 5}, made));
  test::expectUnchanged(doc.store, before);
}

TEST(PolylineVertexCorner, ExhaustedIdsKeepThePolyline) {
  Document doc;
  const std::uint64_t id = test::addPolyline(doc.store, kBent);
  doc.store.nextEntityId = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::uint64_t> live = test::liveIds(doc.store);
  FilletResult result;
  // The polyline must still be among the live ids afterwards: it may not be lost when its
  // replacement gets no id.
  EXPECT_THROW(filletPolylineVertex(doc, id, fillet(2), Vec2{5, 0}, Vec2{10, 5}, result),
               std::overflow_error);
  EXPECT_EQ(test::liveIds(doc.store), live);
}

}  // namespace
}  // namespace kv
