// OFFSET: the side of a pick and the parallel copies of lines, rays, polylines and curves.
#include "commands/editing/offset.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using test::addLine;
using test::addPolyline;
using test::expectPoints;

using kv::test::kInf;
using kv::test::kNaN;

// Pins down which side of an object a pick lies on and what the parallel copy at a signed distance
// looks like. Side 1 and positive distances mean left of the direction of travel, negative ones
// right. The tests go from bare segments and point lists to stored entities, where offsetSide
// gives the sign, offsetEntity adds the copy, and the copy is read back from the store by its new
// id. A refused call returns an empty optional and must leave the store as it was.
TEST(PickSideOfSegment, SidesAndTolerances) {
  struct Case {
    Vec2 pick;
    double tolerance;
    Vec2 start;
    Vec2 end;
    bool valid;
    int side;
    double squaredDistance;
  };
  // Distances are taken to the segment, not to its endless line: (20, 0) is 10 past the end, hence
  // 100, yet it is on neither side. A NaN tolerance fails every comparison, so even (5, 0) must
  // take a side, here -1, while an infinite tolerance swallows both sides.
  const Case cases[] = {
      {{5, 3}, 1e-9, {0, 0}, {10, 0}, true, 1, 9.0},
      {{5, -3}, 1e-9, {0, 0}, {10, 0}, true, -1, 9.0},
      {{20, 0}, 1e-9, {0, 0}, {10, 0}, true, 0, 100.0},     // on the extension
      {{5, 1e-10}, 1e-9, {0, 0}, {10, 0}, true, 0, 1e-20},  // within the tolerance
      {{5, 1e-10}, kNaN, {0, 0}, {10, 0}, true, 1, 1e-20},  // NaN: any side
      {{5, 0}, kNaN, {0, 0}, {10, 0}, true, -1, 0.0},
      {{5, 3}, kInf, {0, 0}, {10, 0}, true, 0, 9.0},
      {{5, 3}, 1e-9, {1, 1}, {1, 1}, false, 0, 0.0},          // no direction
      {{5e9, 1e160}, 1e-9, {0, 0}, {1e10, 0}, true, 1, 0.0},  // u squared overflows
  };
  for (const Case& c : cases) {
    const SegmentSide side = pickSideOfSegment({c.pick, c.tolerance}, c.start, c.end);
    EXPECT_EQ(side.valid, c.valid) << c.pick.x << "," << c.pick.y;
    EXPECT_EQ(side.side, c.side) << c.pick.x << "," << c.pick.y;
    // A row with an expected distance of 0 checks only valid and side. In the last row 1e160
    // squared is beyond the range of a double, but the side must still come out as 1.
    if (c.valid && std::isfinite(c.squaredDistance) && c.squaredDistance != 0.0) {
      EXPECT_DOUBLE_EQ(side.squaredDistance, c.squaredDistance);
    }
  }
}

TEST(OffsetPolylinePoints, MeetsTheOffsetLines) {
  struct Case {
    std::vector<Vec2> points;
    bool closed;
    double distance;
    std::vector<Vec2> expected;
  };
  const std::vector<Vec2> ccwSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Vec2> cwSquare = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
  // A corner lies where the shifted neighbours cross: in the first row y = 1 and x = 9 meet at (9,
  // 1), while open ends just move square to their segment. Collinear neighbours have no single
  // crossing, so (5, 0) moves straight to (5, 2). One point has no direction and gives an empty
  // list.
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, false, 1.0, {{0, 1}, {9, 1}, {9, 10}}},
      {ccwSquare, true, 1.0, {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},            // shrinks
      {cwSquare, true, 1.0, {{-1, 11}, {11, 11}, {11, -1}, {-1, -1}}},     // grows
      {{{0, 0}, {5, 0}, {10, 0}}, false, 2.0, {{0, 2}, {5, 2}, {10, 2}}},  // collinear
      {{{0, 0}}, false, 1.0, {}},
  };
  for (const Case& c : cases)
    expectPoints(offsetPolylinePoints(c.points, c.closed, c.distance), c.expected, 1e-12);
}

TEST(OffsetEntity, LineSidesAndRefusals) {
  Document doc;
  const std::uint64_t line = addLine(doc.store, {0, 0}, {10, 0}, test::styleWithColor(7));
  struct Case {
    Vec2 pick;
    std::optional<std::int32_t> side;
    Vec2 start;
    Vec2 end;
  };
  const Case cases[] = {
      {{5, 3}, 1, {0, 2}, {10, 2}},      {{5, -3}, -1, {0, -2}, {10, -2}},
      {{20, 0}, std::nullopt, {}, {}},   {{5, 1e-10}, std::nullopt, {}, {}},
      {{kNaN, 3}, std::nullopt, {}, {}},
  };
  for (const Case& c : cases) {
    const std::optional<std::int32_t> side = offsetSide(doc, line, c.pick, 1e-9);
    EXPECT_EQ(side, c.side) << c.pick.x << "," << c.pick.y;
    if (!side) continue;
    const std::optional<std::uint64_t> copy = offsetEntity(doc, line, 2.0 * *side);
    ASSERT_TRUE(copy);
    const std::optional<LineRecord> made = doc.store.findLine(*copy);
    ASSERT_TRUE(made);
    test::expectNear(made->a, c.start);
    test::expectNear(made->b, c.end);
    EXPECT_EQ(made->style.color, 7u);
  }
}

TEST(OffsetEntity, RayStaysARay) {
  Document doc;
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  EXPECT_EQ(offsetSide(doc, ray, {5, 3}, 1e-9), 1);
  EXPECT_EQ(offsetSide(doc, ray, {5, -3}, 1e-9), -1);
  const std::optional<std::uint64_t> copy = offsetEntity(doc, ray, 2.0);
  ASSERT_TRUE(copy);
  const std::optional<LineRecord> made = doc.store.findLine(*copy);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isRay);
  // For a ray, a is the start point and b a direction, so only a moves. The direction of b is
  // compared, not its length.
  test::expectNear(made->a, {0, 2});
  test::expectNear(normalized(made->b), {1, 0});
  EXPECT_EQ(doc.curveLength(*copy), 0.0);
  EXPECT_TRUE(doc.store.containsEntity(ray));
}

TEST(OffsetEntity, PolylinesArcChainsAndCurves) {
  Document doc;
  const std::uint64_t bent =
      addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, false);
  std::optional<std::uint64_t> copy = offsetEntity(doc, bent, 1.0);
  ASSERT_TRUE(copy);
  expectPoints(test::vertexPoints(*doc.store.findPath(*copy)), {{0, 1}, {9, 1}, {9, 10}});

  // Two half circles of radius 5 about (0, 0), counter-clockwise, with widths.
  const std::vector<PolylineVertex> circle = {{{5, 0}, 1.0, 0.5, 0.5}, {{-5, 0}, 1.0, 0.5, 0.5}};
  const std::uint64_t ring = addPolyline(doc.store, circle, true);
  // The ring runs counter-clockwise, so its left is towards the centre: +1 shrinks the radius from
  // 5 to 4, and -1 below grows it to 6. Arcs about the same centre keep their angle, so the bulge
  // stays 1.
  copy = offsetEntity(doc, ring, 1.0);
  ASSERT_TRUE(copy);
  const PathRecord shrunk = *doc.store.findPath(*copy);
  EXPECT_TRUE(shrunk.closed);
  expectPoints(test::vertexPoints(shrunk), {{4, 0}, {-4, 0}});
  for (const PolylineVertex& v : shrunk.vertices) {
    EXPECT_EQ(v.bulge, 1.0);
    EXPECT_EQ(v.startWidth, 0.5);
    EXPECT_EQ(v.endWidth, 0.5);
  }
  copy = offsetEntity(doc, ring, -1.0);
  ASSERT_TRUE(copy);
  expectPoints(test::vertexPoints(*doc.store.findPath(*copy)), {{6, 0}, {-6, 0}});

  const std::vector<Vec2> curvePoints = {{0, 0}, {10, 0}, {10, 10}};
  const std::uint64_t curve = doc.store.addPath(curvePoints, false, EntityKind::kCurve, {});
  copy = offsetEntity(doc, curve, -1.0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(doc.store.entityKind(*copy), static_cast<std::uint8_t>(EntityKind::kCurve));
  expectPoints(doc.store.copyPathPoints(*copy), {{0, -1}, {11, -1}, {11, 10}});
}

TEST(OffsetEntity, RefusalsLeaveTheDrawingUnchanged) {
  Document doc;
  const std::vector<PolylineVertex> circle = {{{5, 0}, 1.0, 0, 0}, {{-5, 0}, 1.0, 0, 0}};
  const std::uint64_t ring = addPolyline(doc.store, circle, true);
  const std::vector<PolylineVertex> mixed = {
      {{0, 0}, 0.0, 0, 0}, {{10, 0}, 1.0, 0, 0}, {{10, 10}, 0.0, 0, 0}};
  const std::uint64_t mixedId = addPolyline(doc.store, mixed, false);
  const std::vector<PolylineVertex> twoCircles = {
      {{0, 0}, 1.0, 0, 0}, {{10, 0}, 1.0, 0, 0}, {{30, 0}, 0.0, 0, 0}};
  const std::uint64_t twoCirclesId = addPolyline(doc.store, twoCircles, false);
  const std::uint64_t zeroLine = addLine(doc.store, {3, 3}, {3, 3});
  const std::uint64_t line = addLine(doc.store, {0, 0}, {10, 0});
  Vec2 at{1, 1};
  const std::uint64_t point = doc.store.addPoint(at, {});
  const std::uint64_t text = doc.store.addText(at, "A", 1.0, 0.0, {}, "", 0, 0.0, 1.2);
  const std::vector<std::vector<Vec2>> loops = {{{0, 0}, {1, 0}, {1, 1}}};
  const std::uint64_t surface = doc.store.addSurface(loops, {}, {});
  // A straight closed polyline whose offset collapses two vertices into one.
  const std::uint64_t thin =
      addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true);

  // A turn back so sharp that the mitre of a huge offset overflows.
  const std::vector<Vec2> hairpin = {{0, 0}, {10, 0}, {0, 0.001}};
  const std::uint64_t hairpinCurve = doc.store.addPath(hairpin, false, EntityKind::kCurve, {});
  // Taken after all the setup, so that the final comparison sees only what the refused calls did.
  const test::StoreSnapshot before = test::snapshot(doc.store);
  struct Case {
    std::uint64_t id;
    double distance;
  };
  // The ring has radius 5, so 5.0 leaves a radius of 0 and 7.0 a negative one. mixedId joins
  // straight segments to an arc, and the arcs of twoCirclesId have different centres, (5, 0) and
  // (20, 0). Every corner of the thin square would move to (1, 1). The hairpin turns back within
  // about 1e-4 radians, so its mitre is about 2e4 times the distance, and 1e307 then passes the
  // largest double.
  const Case cases[] = {
      {ring, 5.0},     {ring, 7.0},    {mixedId, 1.0}, {twoCirclesId, 1.0},
      {zeroLine, 1.0}, {line, kInf},   {line, kNaN},   {point, 1.0},
      {text, 1.0},     {surface, 1.0}, {thin, 1.0},    {hairpinCurve, 1e307},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(offsetEntity(doc, c.id, c.distance)) << c.id << " by " << c.distance;
  for (const std::uint64_t id : {point, text, surface})
    EXPECT_FALSE(offsetSide(doc, id, {5, 5}, 1e-9));
  test::expectUnchanged(doc.store, before);
}

}  // namespace
}  // namespace kv
