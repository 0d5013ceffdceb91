// TRIM and EXTEND against a LINE or ARC boundary: the replaced target, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "commands/editing/polyline_line_crossings.h"
#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addArc;
using test::addLine;
using test::expectNear;

// The one live entity that is neither the boundary nor anything the test set aside.
std::uint64_t replacement(Document& doc, std::uint64_t boundary) {
  // Zero means none found yet. The caller must have removed the target and added nothing else, or
  // the expectation below reports the extra entity and the last one found is returned.
  std::uint64_t found = 0;
  for (const std::uint64_t id : test::liveIds(doc.store)) {
    if (id == boundary) continue;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(found, 0u) << "more than one new entity";
    found = id;
  }
  return found;
}

// Taking the vector by value lets the tests write vertices as a braced list. Each entry is point,
// bulge, start width and end width, where the last three describe the segment leaving that vertex;
// on the last vertex of an open polyline they describe nothing.
std::uint64_t addPolyline(Document& doc, std::vector<PolylineVertex> vertices, bool closed,
                          EntityStyle style = {}) {
  return doc.store.addPolyline(vertices, closed, style);
}

// Drops bulges and widths, for tests that compare the outline alone.
std::vector<Vec2> pointsOf(const PathRecord& path) {
  std::vector<Vec2> points;
  for (const PolylineVertex& v : path.vertices)
    points.push_back(v.point);
  return points;
}

TEST(Trim, ALineAtALineLosesThePickedSide) {
  Document doc;
  const std::uint64_t target = addLine(doc.store, {0, 0}, {10, 0}, test::styleWithColor(0x123456));
  const std::uint64_t boundary = addLine(doc.store, {5, -5}, {5, 5});
  // The lines cross at (5, 0) and the pick is to the right of it, so the part from 5 to 10 is
  // removed.
  ASSERT_TRUE(doc.trimAtBoundary(target, boundary, {8, 0}));
  EXPECT_FALSE(doc.store.containsEntity(target));
  const LineRecord kept = *doc.store.findLine(replacement(doc, boundary));
  // The kept part is a new entity with a newer id, not the target edited in place, so ids held
  // from before the trim no longer find it.
  EXPECT_GT(kept.id, boundary);
  EXPECT_EQ(kept.a, (Vec2{0, 0}));
  EXPECT_EQ(kept.b, (Vec2{5, 0}));
  EXPECT_EQ(kept.style.color, 0x123456u);
  EXPECT_EQ(doc.store.findLine(boundary)->a, (Vec2{5, -5}));
  EXPECT_EQ(doc.store.findLine(boundary)->b, (Vec2{5, 5}));

  // The other side, through the line-at-line entry itself.
  Document other;
  const std::uint64_t line = addLine(other.store, {0, 0}, {10, 0});
  const std::uint64_t edge = addLine(other.store, {5, -5}, {5, 5});
  ASSERT_TRUE(other.trimLineAtLine(line, edge, {1, 0}));
  const LineRecord right = *other.store.findLine(replacement(other, edge));
  // With the pick on the left the right part stays, and it keeps its direction: the crossing
  // becomes the start and the old end remains the end.
  EXPECT_EQ(right.a, (Vec2{5, 0}));
  EXPECT_EQ(right.b, (Vec2{10, 0}));
}

TEST(Trim, ABoundaryEndingOnTheTargetStillCounts) {
  Document doc;
  const std::uint64_t target = addLine(doc.store, {0, 0}, {10, 0});
  // This boundary starts on the target and does not pass through it. A touch inside the target is
  // enough to cut; a touch at the target's own end is among the refusals further down.
  const std::uint64_t boundary = addLine(doc.store, {5, 0}, {5, 5});
  ASSERT_TRUE(doc.trimAtBoundary(target, boundary, {8, 0}));
  EXPECT_EQ(doc.store.findLine(replacement(doc, boundary))->b, (Vec2{5, 0}));
}

TEST(Trim, ALineAtAnArcBoundary) {
  Document doc;
  const std::uint64_t target = addLine(doc.store, {0, 0}, {20, 0});
  // Bulge 1 is a counterclockwise half circle, here around (10, 0) with radius 5 through (15, 0).
  // The full circle would also meet the target at (5, 0), but that point is not on the arc, so one
  // crossing is left.
  const std::uint64_t boundary = addArc(doc.store, {10, -5}, 1.0, {10, 5});
  ASSERT_TRUE(doc.trimAtBoundary(target, boundary, {18, 0}));
  const LineRecord kept = *doc.store.findLine(replacement(doc, boundary));
  EXPECT_EQ(kept.a, (Vec2{0, 0}));
  EXPECT_EQ(kept.b, (Vec2{15, 0}));
  EXPECT_EQ(doc.store.findPath(boundary)->vertices[0].bulge, 1.0);
}

TEST(Trim, AClosedPolylineLosesThePieceBetweenTheCrossingsAroundThePick) {
  Document doc;
  const std::uint64_t square = addPolyline(
      doc, {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}, {{0, 10}, 0, 0, 0}}, true,
      test::styleWithColor(0x654321));
  const std::uint64_t boundary = addLine(doc.store, {5, -5}, {5, 15});
  // The boundary meets the square at (5, 0) and (5, 10). The pick is on the left edge, so the left
  // piece goes and an open run around the right side remains.
  ASSERT_TRUE(doc.trimAtBoundary(square, boundary, {0, 5}));
  const PathRecord kept = *doc.store.findPath(replacement(doc, boundary));
  EXPECT_EQ(kept.closed, 0);
  EXPECT_EQ(kept.style.color, 0x654321u);
  EXPECT_EQ(pointsOf(kept), (std::vector<Vec2>{{5, 0}, {10, 0}, {10, 10}, {5, 10}}));
}

TEST(Trim, AClosedPolylineRunsRoundItsFirstVertex) {
  // The pick lies on the right, so the kept run wraps past vertex 0 with its widths and bulges.
  Document doc;
  const std::uint64_t square = addPolyline(
      doc, {{{0, 0}, 0, 1, 3}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}, {{0, 10}, 0.5, 0, 0}},
      true);
  const std::uint64_t boundary = addLine(doc.store, {5, -5}, {5, 15});
  ASSERT_TRUE(doc.trimAtBoundary(square, boundary, {10, 5}));
  const PathRecord kept = *doc.store.findPath(replacement(doc, boundary));
  // The kept run starts on the top edge and passes vertex 3 and then vertex 0, so its indices are
  // not those of the square: kept vertex 2 is the old vertex 0.
  const Vec2 expected[] = {{5, 10}, {0, 10}, {0, 0}, {5, 0}};
  ASSERT_EQ(kept.vertices.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    expectNear(kept.vertices[i].point, expected[i], 1e-12);
  // This segment from (0, 10) to (0, 0) is kept whole, so its bulge comes through as it was.
  EXPECT_NEAR(kept.vertices[1].bulge, 0.5, 1e-15);
  EXPECT_EQ(kept.vertices[2].startWidth, 1.0);
  // The bottom edge widens from 1 to 3 and is cut halfway at x = 5, where the width is 2.
  EXPECT_EQ(kept.vertices[2].endWidth, 2.0);
}

TEST(Trim, AnOpenPolylineKeepsTheSideAwayFromThePick) {
  // Bulge of a quarter circle, 90 / 4 = 22.5 degrees or pi / 8. It is what each half of a half
  // circle gets when it is cut in the middle.
  const double quarter = std::tan(std::numbers::pi / 8);
  struct Case {
    const char* name;
    std::vector<PolylineVertex> vertices;
    Vec2 pick;
    std::vector<PolylineVertex> kept;
  };
  // In the first two rows the segment widens from 1 to 3 and is cut at its middle, so the kept
  // part runs from 1 to 2 or from 2 to 3 depending on the side. A vertex that becomes the new end
  // carries zeros, as no segment leaves it.
  const Case cases[] = {
      {"pick after the crossing",
       {{{0, 0}, 0, 1, 3}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}},
       {10, 5},
       {{{0, 0}, 0, 1, 2}, {{5, 0}, 0, 0, 0}}},
      {"pick before the crossing",
       {{{0, 0}, 0, 1, 3}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}},
       {1, 0},
       {{{5, 0}, 0, 2, 3}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}}},
      // The half circle below from (0, 0) to (10, 0) is cut at its lowest point (5, -5).
      {"bulged segment, pick before",
       {{{0, 0}, 1, 0, 0}, {{10, 0}, 0, 0, 0}},
       {1, -3},
       {{{5, -5}, quarter, 0, 0}, {{10, 0}, 0, 0, 0}}},
      {"bulged segment, pick after",
       {{{0, 0}, 1, 0, 0}, {{10, 0}, 0, 0, 0}},
       {9, -3},
       {{{0, 0}, quarter, 0, 0}, {{5, -5}, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    const std::uint64_t target = addPolyline(doc, c.vertices, false);
    // Long enough to reach both cuts: (5, 0) on the straight segments and (5, -5) on the half
    // circle.
    const std::uint64_t boundary = addLine(doc.store, {5, -10}, {5, 10});
    ASSERT_TRUE(doc.trimAtBoundary(target, boundary, c.pick));
    const PathRecord kept = *doc.store.findPath(replacement(doc, boundary));
    ASSERT_EQ(kept.vertices.size(), c.kept.size());
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      SCOPED_TRACE(i);
      // Points and bulges come out of arc arithmetic and get a tolerance; the widths in the table
      // are expected exactly.
      expectNear(kept.vertices[i].point, c.kept[i].point);
      EXPECT_NEAR(kept.vertices[i].bulge, c.kept[i].bulge, 1e-12);
      EXPECT_EQ(kept.vertices[i].startWidth, c.kept[i].startWidth);
      EXPECT_EQ(kept.vertices[i].endWidth, c.kept[i].endWidth);
    }
  }
}

TEST(Trim, RefusalsLeaveTheDrawingUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Runs out to x = 10 and back to x = 0, so a boundary at x = 5 meets it twice, at (5, 0) and (5,
  // 2.5).
  const PolylineVertex zigzag[] = {{{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{0, 5}, 0, 0, 0}};
  // The rows name shapes by tag because the entity ids exist only once each row has its own
  // document.
  enum class Target { kLine, kZigzag, kVertexOnBoundary, kClosedMiss, kRay };
  enum class Edge { kLine, kHalfArc, kLongArc, kTouching, kRay, kThreeVertices, kClosedPath };
  struct Case {
    const char* name;
    Target target;
    Edge boundary;
    Vec2 pick;
  };
  // A pick on the crossing names neither side, and a boundary at the target's end leaves nothing
  // to cut off. For the open zigzag two crossings make the cut ambiguous. The triangle starts at x
  // = 20 and is not met by the boundary at x = 5. The remaining rows are pairs of kinds that TRIM
  // does not take, such as rays or a boundary polyline that is closed or has more than two
  // vertices.
  const Case cases[] = {
      {"pick at the crossing", Target::kLine, Edge::kLine, {5, 0}},
      {"non-finite pick", Target::kLine, Edge::kLine, {nan, 0}},
      {"boundary touching the target's end only", Target::kLine, Edge::kTouching, {8, 0}},
      {"second crossing inside the arc", Target::kLine, Edge::kLongArc, {18, 0}},
      {"open polyline crossing twice", Target::kZigzag, Edge::kLine, {1, 0}},
      {"vertex on the boundary", Target::kVertexOnBoundary, Edge::kLine, {1, 0}},
      {"closed polyline crossed nowhere", Target::kClosedMiss, Edge::kLine, {21, 1}},
      {"polyline at an arc boundary", Target::kZigzag, Edge::kHalfArc, {1, 0}},
      {"ray target", Target::kRay, Edge::kLine, {8, 0}},
      {"ray boundary", Target::kLine, Edge::kRay, {8, 0}},
      {"three-vertex boundary", Target::kLine, Edge::kThreeVertices, {8, 0}},
      {"closed two-vertex boundary", Target::kLine, Edge::kClosedPath, {8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    std::uint64_t target = 0;
    switch (c.target) {
      case Target::kLine:
        target = addLine(doc.store, {0, 0}, {20, 0});
        break;
      case Target::kZigzag:
        target = doc.store.addPolyline(zigzag, false, {});
        break;
      case Target::kVertexOnBoundary:
        target = addPolyline(doc, {{{0, 0}, 0, 0, 0}, {{5, 0}, 0, 0, 0}, {{9, 3}, 0, 0, 0}}, false);
        break;
      case Target::kClosedMiss:
        target =
            addPolyline(doc, {{{20, 0}, 0, 0, 0}, {{30, 0}, 0, 0, 0}, {{30, 10}, 0, 0, 0}}, true);
        break;
      case Target::kRay:
        target = test::addRay(doc.store, {0, 0}, {1, 0});
        break;
    }
    std::uint64_t boundary = 0;
    switch (c.boundary) {
      case Edge::kLine:
        boundary = addLine(doc.store, {5, -5}, {5, 5});
        break;
      // The same half circle that trims a line in the arc test above, here paired with a polyline
      // target.
      case Edge::kHalfArc:
        boundary = addArc(doc.store, {10, -5}, 1.0, {10, 5});
        break;
      // The bulge is the tangent of 300 / 4 = 75 degrees. The start is at -90 degrees on the
      // circle around (10, 0), so the end is at -90 + 300 = 210 degrees.
      case Edge::kLongArc:
        // 300 degrees from (10, -5): through (15, 0) and (5, 0).
        boundary =
            addArc(doc.store, {10, -5}, std::tan(test::degrees(75)),
                   {10 + 5 * std::cos(test::degrees(210)), 5 * std::sin(test::degrees(210))});
        break;
      case Edge::kTouching:
        boundary = addLine(doc.store, {20, -5}, {20, 5});
        break;
      case Edge::kRay:
        boundary = test::addRay(doc.store, {5, -5}, {0, 1});
        break;
      case Edge::kThreeVertices:
        boundary =
            addPolyline(doc, {{{5, -5}, 0, 0, 0}, {{5, 0}, 0, 0, 0}, {{5, 5}, 0, 0, 0}}, false);
        break;
      case Edge::kClosedPath:
        boundary = addPolyline(doc, {{{5, -5}, 0.5, 0, 0}, {{5, 5}, 0, 0, 0}}, true);
        break;
    }
    const test::StoreSnapshot before = test::snapshot(doc.store);
    EXPECT_FALSE(doc.trimAtBoundary(target, boundary, c.pick));
    // Each kind of target is also tried as its own boundary, which has to be refused too.
    EXPECT_FALSE(doc.trimAtBoundary(target, target, c.pick));
    test::expectUnchanged(doc.store, before);
  }
}

TEST(Extend, ALineReachesTheBoundaryBeyondItsNearerEnd) {
  struct Case {
    const char* name;
    Vec2 pick;
    bool extended;
    Vec2 start, end;
  };
  // The pick chooses the end to move: x = 3 is nearer the end at 4, which then reaches the
  // boundary at 5. With x = 1 the start would move, and it runs left, away from the boundary. At x
  // = 2 both ends are equally near and the end is taken.
  const Case cases[] = {
      {"pick near the end", {3, 0}, true, {0, 0}, {5, 0}},
      {"pick near the start: the crossing is behind it", {1, 0}, false, {}, {}},
      {"pick halfway extends the end", {2, 0}, true, {0, 0}, {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    const std::uint64_t target = addLine(doc.store, {0, 0}, {4, 0});
    const std::uint64_t boundary = addLine(doc.store, {5, -5}, {5, 5});
    const test::StoreSnapshot before = test::snapshot(doc.store);
    EXPECT_EQ(doc.extendToBoundary(target, boundary, c.pick), c.extended);
    // Refused rows leave start and end at their defaults, so the comparison below must not be
    // reached for them.
    if (!c.extended) {
      test::expectUnchanged(doc.store, before);
      continue;
    }
    const LineRecord line = *doc.store.findLine(replacement(doc, boundary));
    EXPECT_EQ(line.a, c.start);
    EXPECT_EQ(line.b, c.end);
  }
}

TEST(Extend, ALineStartReachesAnArcBoundary) {
  Document doc;
  const std::uint64_t target = addLine(doc.store, {18, 0}, {20, 0});
  const std::uint64_t boundary = addArc(doc.store, {10, -5}, 1.0, {10, 5});
  // The pick is 0.5 from the start and 1.5 from the end, so the start moves left from 18 and meets
  // the half circle at (15, 0).
  ASSERT_TRUE(doc.extendToBoundary(target, boundary, {18.5, 0}));
  const LineRecord line = *doc.store.findLine(replacement(doc, boundary));
  EXPECT_EQ(line.a, (Vec2{15, 0}));
  EXPECT_EQ(line.b, (Vec2{20, 0}));
}

TEST(Extend, APolylineEndKeepsItsWidth) {
  struct Case {
    const char* name;
    Vec2 pick;
    std::vector<PolylineVertex> extended;
  };
  // A polyline grows by a new vertex and its old ones stay in place. The added segment has a
  // constant width taken from the end it continues: 2 at the end, 0.5 at the start. The old last
  // vertex held zeros and now carries the width of the segment that leaves it.
  const Case cases[] = {
      {"at the end",
       {3.5, 0},
       {{{-2, 0}, 0, 0.5, 1}, {{0, 0}, 0, 1, 2}, {{4, 0}, 0, 2, 2}, {{5, 0}, 0, 0, 0}}},
      {"at the start",
       {-1.5, 0},
       {{{-5, 0}, 0, 0.5, 0.5}, {{-2, 0}, 0, 0.5, 1}, {{0, 0}, 0, 1, 2}, {{4, 0}, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    const std::uint64_t target =
        addPolyline(doc, {{{-2, 0}, 0, 0.5, 1}, {{0, 0}, 0, 1, 2}, {{4, 0}, 0, 0, 0}}, false);
    const std::uint64_t right = addLine(doc.store, {5, -5}, {5, 5});
    const std::uint64_t left = addLine(doc.store, {-5, -5}, {-5, 5});
    // Both boundaries exist in each row, and the sign of the pick's x chooses the one on the side
    // being extended.
    ASSERT_TRUE(doc.extendToBoundary(target, c.pick.x > 0 ? right : left, c.pick));
    EXPECT_FALSE(doc.store.containsEntity(target));
    // replacement() would count the second boundary as an extra entity, so the result is found as
    // the newest id. This holds while nothing is added after the call.
    const PathRecord path = *doc.store.findPath(doc.store.nextEntityId - 1);
    EXPECT_EQ(path.vertices, c.extended);
  }
}

TEST(Extend, ABulgedEndContinuesItsCircle) {
  Document doc;
  // A quarter circle around the origin with radius 10, ending at (0, 10) and heading left.
  const std::uint64_t target =
      addPolyline(doc, {{{10, 0}, std::tan(test::degrees(22.5)), 0, 0}, {{0, 10}, 0, 0, 0}}, false);
  const std::uint64_t boundary = addLine(doc.store, {-5, 0}, {-5, 20});
  ASSERT_TRUE(doc.extendToBoundary(target, boundary, {0, 9.9}));
  const PathRecord path = *doc.store.findPath(replacement(doc, boundary));
  ASSERT_EQ(path.vertices.size(), 3u);
  EXPECT_EQ(path.vertices[0].point, (Vec2{10, 0}));
  EXPECT_NEAR(path.vertices[0].bulge, 0.414214, 1e-6);
  EXPECT_EQ(path.vertices[1].point, (Vec2{0, 10}));
  // On the circle, x = -5 is reached at 120 degrees, 30 past the old end, so the added segment has
  // bulge tan(7.5 degrees).
  EXPECT_NEAR(path.vertices[1].bulge, 0.131652, 1e-6);
  // The height is sqrt(100 - 25), about 8.66. A straight extension along the tangent would have
  // met the boundary at (-5, 10) instead.
  expectNear(path.vertices[2].point, {-5, 8.660254});
}

TEST(Extend, RefusalsLeaveTheDrawingUnchanged) {
  struct Case {
    const char* name;
    std::vector<PolylineVertex> vertices;
    bool closed;
    Vec2 boundaryStart, boundaryEnd;
    Vec2 pick;
  };
  // A closed polyline has no free end to move. In the arc row, x = 5 meets the circle at 60
  // degrees, inside the quarter already drawn, and the circle's other point at that x is below the
  // boundary, so nothing lies ahead of the end. In the last row the line would arrive at (5, 0),
  // but the boundary starts at y = 1.
  const Case cases[] = {
      {"closed polyline",
       {{{0, 0}, 0, 0, 0}, {{4, 0}, 0, 0, 0}, {{4, 4}, 0, 0, 0}},
       true,
       {5, -5},
       {5, 5},
       {4, 1}},
      {"end segment parallel to the boundary",
       {{{0, 0}, 0, 0, 0}, {{0, 4}, 0, 0, 0}},
       false,
       {5, -5},
       {5, 5},
       {0, 3}},
      {"boundary crossed inside the existing arc only",
       {{{10, 0}, std::tan(test::degrees(22.5)), 0, 0}, {{0, 10}, 0, 0, 0}},
       false,
       {5, 0},
       {5, 20},
       {0, 9.9}},
      {"boundary short of the crossing",
       {{{0, 0}, 0, 0, 0}, {{4, 0}, 0, 0, 0}},
       false,
       {5, 1},
       {5, 5},
       {3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    const std::uint64_t target = addPolyline(doc, c.vertices, c.closed);
    const std::uint64_t boundary = addLine(doc.store, c.boundaryStart, c.boundaryEnd);
    const test::StoreSnapshot before = test::snapshot(doc.store);
    EXPECT_FALSE(doc.extendToBoundary(target, boundary, c.pick));
    test::expectUnchanged(doc.store, before);
  }
}

TEST(Extend, RefusesRaysArcTargetsOfArcBoundariesAndOneObjectTwice) {
  Document doc;
  const std::uint64_t line = addLine(doc.store, {0, 0}, {4, 0});
  const std::uint64_t boundary = addLine(doc.store, {5, -5}, {5, 5});
  const std::uint64_t ray = test::addRay(doc.store, {0, 1}, {1, 0});
  const std::uint64_t arcBoundary = addArc(doc.store, {10, -5}, 1.0, {10, 5});
  const std::uint64_t polyline = addPolyline(doc, {{{0, 2}, 0, 0, 0}, {{4, 2}, 0, 0, 0}}, false);
  // One snapshot covers all five calls, so it must come after the last entity is added.
  const test::StoreSnapshot before = test::snapshot(doc.store);
  EXPECT_FALSE(doc.extendToBoundary(ray, boundary, {0, 1}));
  EXPECT_FALSE(doc.extendToBoundary(line, ray, {3, 0}));
  // The polyline's line does run into this arc, so it is the pairing that is refused: LINE targets
  // accept an arc boundary and polylines do not.
  EXPECT_FALSE(doc.extendToBoundary(polyline, arcBoundary, {3, 2}));
  EXPECT_FALSE(doc.extendToBoundary(line, line, {3, 0}));
  EXPECT_FALSE(doc.extendToBoundary(line, boundary, {std::numeric_limits<double>::infinity(), 0}));
  test::expectUnchanged(doc.store, before);
}

TEST(PolylineLineCrossings, SupportingQueries) {
  const LineRecord boundary = test::lineRecord({5, -5}, {5, 5});
  // The ends belong to the segment, and a point 9e-9 past one still counts, while 0.1 past the end
  // or 0.01 to the side does not.
  EXPECT_TRUE(pointOnLineSegment({5, 5}, boundary));
  EXPECT_TRUE(pointOnLineSegment({5, 5.000000009}, boundary));
  EXPECT_FALSE(pointOnLineSegment({5, 5.1}, boundary));
  EXPECT_FALSE(pointOnLineSegment({5.01, 0}, boundary));
  // A boundary without length contains no point, not even the one it consists of.
  EXPECT_FALSE(pointOnLineSegment({5, 0}, test::lineRecord({5, 0}, {5, 0})));

  // The half circle below from (0, 0) to (10, 0).
  const PolylineVertex half{{0, 0}, 1.0, 0, 0};
  // The query covers the whole circle, so (5, 5) is returned although the half circle ends before
  // it. A caller that wants crossings on the segment must compare the angle with the sweep, here
  // pi.
  const std::vector<SegmentCrossing> crossings = arcSegmentLineCrossings(half, {10, 0}, boundary);
  ASSERT_EQ(crossings.size(), 2u);
  expectNear(crossings[0].point, {5, -5});
  // The angle is measured along the sweep from the segment's start, not from the x axis: the
  // lowest point is a quarter turn after (0, 0).
  EXPECT_NEAR(crossings[0].angle, std::numbers::pi / 2, 1e-12);
  expectNear(crossings[1].point, {5, 5});
  EXPECT_NEAR(crossings[1].angle, 3 * std::numbers::pi / 2, 1e-12);
  // A point off the arc is read by its direction from the center, and (5, -7) is straight below
  // it. Points outside the sweep take the nearer end, hence exactly 0 and 1 in the next two
  // checks.
  EXPECT_NEAR(*segmentParameterOfPoint(half, {10, 0}, {5, -7}), 0.5, 1e-12);
  EXPECT_EQ(*segmentParameterOfPoint(half, {10, 0}, {1, 6}), 0.0);
  EXPECT_EQ(*segmentParameterOfPoint(half, {10, 0}, {9, 6}), 1.0);
  // With both ends at one point there is no chord to build the circle from, so no parameter is
  // returned.
  EXPECT_FALSE(segmentParameterOfPoint(half, {0, 0}, {1, 1}).has_value());
  expectNear(pointOnPolylineSegment(half, {10, 0}, 0.5), {5, -5});

  // A pick as near one segment as the other is ambiguous; a shared vertex is not.
  const std::vector<PolylineVertex> corner = {
      {{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}};
  // (8, 2) is 2 away from both segments.
  EXPECT_FALSE(nearestPolylineParameter(corner, {8, 2}).has_value());
  // The parameter is the segment index plus the fraction along it. A pick past the last vertex is
  // held at the end, 1 + 1 = 2, and (3, -1) gives 0 + 0.3.
  EXPECT_NEAR(*nearestPolylineParameter(corner, {11, 11}), 2.0, 1e-12);
  EXPECT_NEAR(*nearestPolylineParameter(corner, {3, -1}), 0.3, 1e-12);

  const std::optional<PolylineCrossing> crossing = polylineLineCrossing(corner, boundary);
  ASSERT_TRUE(crossing);
  EXPECT_EQ(crossing->segment, 0u);
  EXPECT_NEAR(crossing->local, 0.5, 1e-12);

  // Tangent to the half circle: refused rather than read as a crossing.
  const LineRecord tangent = test::lineRecord({0, -5}, {10, -5});
  // The line y = -5 meets the half circle at its lowest point and does not pass to the other side,
  // so there is no side to trim.
  EXPECT_FALSE(polylineLineCrossing(std::vector<PolylineVertex>{half, {{10, 0}, 0, 0, 0}}, tangent)
                   .has_value());
}

TEST(TrimClosedPolylineAtLine, RefusesCrossingsThatDoNotLeaveAPiece) {
  const std::vector<PolylineVertex> square = {
      {{0, 0}, 0, 0, 0}, {{10, 0}, 0, 0, 0}, {{10, 10}, 0, 0, 0}, {{0, 10}, 0, 0, 0}};
  // The accepted case comes first; each refusal below changes one argument of it.
  EXPECT_TRUE(
      trimClosedPolylineAtLine(square, test::lineRecord({5, -5}, {5, 15}), {0, 5}).has_value());
  // One crossing only: the boundary ends inside the square.
  EXPECT_FALSE(
      trimClosedPolylineAtLine(square, test::lineRecord({5, -5}, {5, 5}), {0, 5}).has_value());
  // The pick on a crossing.
  EXPECT_FALSE(
      trimClosedPolylineAtLine(square, test::lineRecord({5, -5}, {5, 15}), {5, 0}).has_value());
  // Two vertices are no closed polyline to trim.
  EXPECT_FALSE(
      trimClosedPolylineAtLine(std::vector<PolylineVertex>(square.begin(), square.begin() + 2),
                               test::lineRecord({5, -5}, {5, 15}), {0, 5})
          .has_value());
}

TEST(TrimExtend, AnExhaustedIdSpaceLeavesTheTarget) {
  Document doc;
  const std::uint64_t target = addLine(doc.store, {0, 0}, {10, 0});
  const std::uint64_t boundary = addLine(doc.store, {5, -5}, {5, 5});
  const std::uint64_t shortLine = addLine(doc.store, {0, 1}, {4, 1});
  // Set after the three lines are added, since they need ids themselves.
  doc.store.nextEntityId = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::uint64_t> before = test::liveIds(doc.store);
  EXPECT_THROW(doc.trimAtBoundary(target, boundary, {8, 0}), std::overflow_error);
  // The pick is nearer the right end, which would reach the boundary at (5, 1), so both commands
  // get as far as needing an id.
  EXPECT_THROW(doc.extendToBoundary(shortLine, boundary, {3, 1}), std::overflow_error);
  EXPECT_EQ(test::liveIds(doc.store), before);
}

}  // namespace
}  // namespace kv
