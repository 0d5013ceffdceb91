// CHAMFER of lines and arcs: the corner, the kept pieces, and every refusal leaving the drawing.
#include "commands/editing/chamfer_lines_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "commands/editing/line_and_arc_operands.h"
#include "tests/commands/editing/editing_fixtures.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using test::addArc;
using test::addLine;
using test::expectNear;

using kv::test::kNaN;

// The lines meet at (12, 0) when the first is extended, so distances of 2 put the cut ends at (10,
// 0) and (12, 2), exactly where the lines already stop. The kept pieces therefore look like the
// originals, yet both must be replaced by new entities.
TEST(ChamferLines, CutsBothLinesAndJoinsTheCut) {
  GeometryStore store;
  const std::uint64_t first = addLine(store, {0, 0}, {10, 0}, test::styleWithColor(0x111111));
  const std::uint64_t second = addLine(store, {12, 2}, {12, 10}, test::styleWithColor(0x222222));
  // Starts at a value no entity here has, so the later comparison with ids[2] shows that the call
  // wrote it.
  std::uint64_t chamfer = 99;
  ASSERT_TRUE(chamferLines(store, first, second, 2, 2, chamfer));
  EXPECT_FALSE(store.containsEntity(first));
  EXPECT_FALSE(store.containsEntity(second));
  const std::vector<std::uint64_t> ids = test::liveIds(store);
  // An ASSERT, because the lookups below index three ids and dereference the records without
  // checking. The order they rely on is first piece, second piece, cut.
  ASSERT_EQ(ids.size(), 3u);
  const LineRecord kept1 = *store.findLine(ids[0]);
  const LineRecord kept2 = *store.findLine(ids[1]);
  const LineRecord cut = *store.findLine(ids[2]);
  EXPECT_EQ(chamfer, ids[2]);
  EXPECT_EQ(kept1.a, (Vec2{0, 0}));
  EXPECT_EQ(kept1.b, (Vec2{10, 0}));
  EXPECT_EQ(kept1.style.color, 0x111111u);
  // A kept piece runs from its far end to the cut, whatever the direction of the source line. The
  // second line was drawn from (12, 2) to (12, 10) and comes back reversed.
  EXPECT_EQ(kept2.a, (Vec2{12, 10}));
  EXPECT_EQ(kept2.b, (Vec2{12, 2}));
  EXPECT_EQ(kept2.style.color, 0x222222u);
  EXPECT_EQ(cut.a, (Vec2{10, 0}));
  EXPECT_EQ(cut.b, (Vec2{12, 2}));
  // The cut takes its style from the first line, so swapping the operands would change its colour.
  EXPECT_EQ(cut.style.color, 0x111111u);
}

TEST(ChamferLines, ExtendsALineShortOfTheCornerAndIgnoresWhichEndWasPicked) {
  GeometryStore store;
  // The first line stops at x = 6; its kept end is the one farther from the corner (12, 0).
  const std::uint64_t first = addLine(store, {6, 0}, {0, 0});
  const std::uint64_t second = addLine(store, {12, 3}, {12, 10});
  std::uint64_t chamfer = 0;
  ASSERT_TRUE(chamferLines(store, first, second, 3, 1, chamfer));
  const std::vector<std::uint64_t> ids = test::liveIds(store);
  ASSERT_EQ(ids.size(), 3u);
  // With the corner at (12, 0), the first distance gives 12 - 3 = 9 along y = 0 and the second
  // gives y = 1 on x = 12. Both lines grow towards the corner here: from x = 6 to 9, and from y =
  // 3 down to 1.
  EXPECT_EQ(store.findLine(ids[0])->b, (Vec2{9, 0}));
  EXPECT_EQ(store.findLine(ids[1])->b, (Vec2{12, 1}));
  EXPECT_EQ(store.findLine(chamfer)->a, (Vec2{9, 0}));
}

TEST(ChamferLines, RefusalsLeaveTheDrawingUnchanged) {
  struct Case {
    const char* name;
    Vec2 a1, b1, a2, b2;
    double d1, d2;
  };
  // In the crossing cases the corner is (12, 0), so the kept lengths are 12 to (0, 0) and 10 to
  // (12, 10). A distance equal to either would leave a piece of zero length, so the limit itself
  // is refused. The 1e-9 case shows that a positive distance can still be too small.
  const Case cases[] = {
      {"parallel lines", {0, 0}, {10, 0}, {0, 5}, {10, 5}, 2, 2},
      {"collinear lines", {0, 0}, {10, 0}, {12, 0}, {20, 0}, 2, 2},
      {"a distance equal to the kept length", {0, 0}, {10, 0}, {12, 2}, {12, 10}, 12, 2},
      {"second distance equal to its kept length", {0, 0}, {10, 0}, {12, 2}, {12, 10}, 2, 10},
      {"zero distance", {0, 0}, {10, 0}, {12, 2}, {12, 10}, 0, 2},
      {"distance of 1e-9", {0, 0}, {10, 0}, {12, 2}, {12, 10}, 2, 1e-9},
      {"NaN distance", {0, 0}, {10, 0}, {12, 2}, {12, 10}, kNaN, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore store;
    const std::uint64_t first = addLine(store, c.a1, c.b1);
    const std::uint64_t second = addLine(store, c.a2, c.b2);
    // Taken after the setup, since adding lines moves the counters too. Comparing the revision and
    // the next id as well as the live ids also exposes an edit that added entities and then
    // removed them again.
    const test::StoreSnapshot before = test::snapshot(store);
    std::uint64_t chamfer = 7;
    EXPECT_FALSE(chamferLines(store, first, second, c.d1, c.d2, chamfer));
    // A refusal must overwrite the 7 with 0, so a caller can't mistake a stale value for the id of
    // a new chamfer.
    EXPECT_EQ(chamfer, 0u);
    test::expectUnchanged(store, before);
  }
}

TEST(ChamferLines, RefusesRaysArcsAndOneObjectTwice) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {10, 0});
  // The ray is stored as an ordinary line record with a ray source attached, so finding a line
  // under its id is not enough to accept it. It would run up x = 12 from (12, 2), the same place
  // as a line that chamfers successfully above.
  const std::uint64_t ray = test::addRay(store, {12, 2}, {0, 1});
  const std::uint64_t arc = addArc(store, {12, 2}, 0.5, {12, 10});
  const test::StoreSnapshot before = test::snapshot(store);
  std::uint64_t chamfer = 0;
  EXPECT_FALSE(chamferLines(store, line, ray, 2, 2, chamfer));
  EXPECT_FALSE(chamferLines(store, ray, line, 2, 2, chamfer));
  EXPECT_FALSE(chamferLines(store, line, arc, 2, 2, chamfer));
  EXPECT_FALSE(chamferLines(store, line, line, 2, 2, chamfer));
  // The line operand of the line and arc variant follows the same rule: a ray is refused there
  // even with finite picks and small distances.
  EXPECT_FALSE(chamferLineArc(store, ray, arc, 1, 1, Vec2{12, 3}, Vec2{12, 9}, chamfer));
  test::expectUnchanged(store, before);
}

// A quarter arc of radius 10 about the origin from (10, 0) to (0, 10).
std::uint64_t addQuarterArc(GeometryStore& store, EntityStyle style = {}) {
  // A bulge is the tangent of a quarter of the sweep, here 90 / 4 = 22.5 degrees, or about 0.4142.
  // Its positive sign makes the arc run counter-clockwise.
  return addArc(store, {10, 0}, std::tan(std::numbers::pi / 8), {0, 10}, style);
}

TEST(ChamferLineArc, MeasuresTheArcDistanceAlongTheArc) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {5, 5}, {15, 5}, test::styleWithColor(0x111111));
  const std::uint64_t arc = addQuarterArc(store, test::styleWithColor(0x222222));
  std::uint64_t chamfer = 0;
  // The picks choose the sides that survive. (14, 5) lies right of the crossing at x = 8.66, so
  // the end (15, 5) stays; (1, 9.9) is near the arc's end, so (0, 10) stays.
  ASSERT_TRUE(chamferLineArc(store, line, arc, 2, 2, Vec2{14, 5}, Vec2{1, 9.9}, chamfer));
  EXPECT_FALSE(store.containsEntity(line));
  EXPECT_FALSE(store.containsEntity(arc));
  const std::vector<std::uint64_t> ids = test::liveIds(store);
  ASSERT_EQ(ids.size(), 3u);
  // The corner is (5 sqrt 3, 5) at 30 degrees; 2 along the arc is 2/10 radians further on.
  const double cornerX = 5 * std::sqrt(3.0);
  // An arc length becomes an angle by dividing by the radius, 2 / 10 = 0.2. The cut is at about
  // 0.7236 radians, near (7.49, 6.62).
  const double arcAngle = test::degrees(30) + 0.2;
  const Vec2 arcPoint{10 * std::cos(arcAngle), 10 * std::sin(arcAngle)};
  const LineRecord kept = *store.findLine(ids[0]);
  EXPECT_EQ(kept.a, (Vec2{15, 5}));
  expectNear(kept.b, {cornerX + 2, 5});
  const PathRecord piece = *store.findPath(ids[1]);
  ASSERT_EQ(piece.vertices.size(), 2u);
  expectNear(piece.vertices[0].point, arcPoint);
  // Compared exactly, unlike the cut point: the end that is kept must come through unchanged,
  // without rounding from a centre and an angle.
  EXPECT_EQ(piece.vertices[1].point, (Vec2{0, 10}));
  // The remaining sweep is 1.5708 - 0.7236 = 0.8472 radians, so the bulge is tan(0.2118), about
  // 0.215. Keeping the old bulge would bend the shorter piece onto another circle.
  EXPECT_NEAR(piece.vertices[0].bulge, std::tan((std::numbers::pi / 2 - arcAngle) / 4), 1e-9);
  EXPECT_EQ(piece.style.color, 0x222222u);
  const LineRecord cut = *store.findLine(chamfer);
  expectNear(cut.a, {cornerX + 2, 5});
  expectNear(cut.b, arcPoint);
  EXPECT_EQ(cut.style.color, 0x111111u);
}

TEST(ChamferLineArc, RefusalsLeaveTheDrawingUnchanged) {
  // The distance from the crossing at (5 sqrt 3, 5) to the kept end (15, 5), about 6.34. Using all
  // of it would leave no line.
  const double keptLength = 15 - 5 * std::sqrt(3.0);
  // Either coordinate of the arc's point at 45 degrees. The tangent case runs through (r45, r45)
  // at right angles to the radius, so it touches the circle without crossing it.
  const double r45 = 10 / std::sqrt(2.0);
  struct Case {
    const char* name;
    Vec2 lineStart, lineEnd;
    bool halfCircle;  // the upper half circle in place of the quarter arc
    double lineDistance, arcDistance;
    std::optional<Vec2> linePick, arcPick;
  };
  // The arc keeps 60 degrees beyond the crossing, a length of about 10.47, so a distance of 12
  // runs past its end. On the half circle the line crosses at x = -8.66 and 8.66, and picks on x =
  // 0 are equally far from both.
  const Case cases[] = {
      {"no line pick", {5, 5}, {15, 5}, false, 2, 2, std::nullopt, Vec2{1, 9.9}},
      {"no arc pick", {5, 5}, {15, 5}, false, 2, 2, Vec2{14, 5}, std::nullopt},
      {"non-finite pick", {5, 5}, {15, 5}, false, 2, 2, Vec2{kNaN, 5}, Vec2{1, 9.9}},
      {"line distance equal to the kept length",
       {5, 5},
       {15, 5},
       false,
       keptLength,
       2,
       Vec2{14, 5},
       Vec2{1, 9.9}},
      {"arc distance past the arc end", {5, 5}, {15, 5}, false, 2, 12, Vec2{14, 5}, Vec2{1, 9.9}},
      {"tangent line",
       {r45 + 5, r45 - 5},
       {r45 - 5, r45 + 5},
       false,
       1,
       1,
       Vec2{r45 + 4, r45 - 4},
       Vec2{1, 9.9}},
      {"line missing the arc", {20, 0}, {20, 10}, false, 1, 1, Vec2{20, 9}, Vec2{1, 9.9}},
      {"two crossings picked alike", {-15, 5}, {15, 5}, true, 1, 1, Vec2{0, 5}, Vec2{0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore store;
    const std::uint64_t line = addLine(store, c.lineStart, c.lineEnd);
    const std::uint64_t arc =
        c.halfCircle ? addArc(store, {10, 0}, 1.0, {-10, 0}) : addQuarterArc(store);
    const test::StoreSnapshot before = test::snapshot(store);
    std::uint64_t chamfer = 7;
    EXPECT_FALSE(chamferLineArc(store, line, arc, c.lineDistance, c.arcDistance, c.linePick,
                                c.arcPick, chamfer));
    EXPECT_EQ(chamfer, 0u);
    test::expectUnchanged(store, before);
  }
}

TEST(ChamferLineArc, APolylineWithoutABulgeIsNoArc) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {5, 5}, {15, 5});
  // The bulge is tiny but not zero, so a comparison with exactly 0 would accept this polyline as
  // an arc with a radius of about 3.5e13.
  const std::uint64_t flat = addArc(store, {10, 0}, 1e-13, {0, 10});
  const test::StoreSnapshot before = test::snapshot(store);
  std::uint64_t chamfer = 0;
  EXPECT_FALSE(chamferLineArc(store, line, flat, 1, 1, Vec2{14, 5}, Vec2{1, 9}, chamfer));
  test::expectUnchanged(store, before);
}

// The upper half of the circle of radius 10 about the origin, and the lower half of the one
// about (0, 16): they cross at (-6, 8) and (6, 8).
struct CrossingArcs {
  // Must stay ahead of the two ids: members are initialised in declaration order, and both
  // initialisers add to this store.
  GeometryStore store;
  std::uint64_t lower = addArc(store, {10, 0}, 1.0, {-10, 0}, test::styleWithColor(0x111111));
  std::uint64_t upper = addArc(store, {-10, 16}, 1.0, {10, 16}, test::styleWithColor(0x222222));
};

TEST(ChamferArcs, CutsBothArcsByArcLength) {
  CrossingArcs arcs;
  std::uint64_t chamfer = 0;
  ASSERT_TRUE(
      chamferArcs(arcs.store, arcs.lower, arcs.upper, 1, 2, Vec2{9, 4}, Vec2{9, 12}, chamfer));
  EXPECT_FALSE(arcs.store.containsEntity(arcs.lower));
  EXPECT_FALSE(arcs.store.containsEntity(arcs.upper));
  const std::vector<std::uint64_t> ids = test::liveIds(arcs.store);
  ASSERT_EQ(ids.size(), 3u);
  // The corner (6, 8) lies at atan2(8, 6) on the lower arc's circle; the first arc keeps its
  // start (10, 0) and loses 1/10 radian, the second keeps its end and loses 2/10 radian.
  const double cornerLower = std::atan2(8.0, 6.0);
  // The second arc runs from pi to 2 pi about (0, 16), while atan2 gives -0.9273 for the corner.
  // The full turn moves it to 5.3559, inside that range, and leaves the sine and cosine as they
  // were.
  const double cornerUpper = std::atan2(-8.0, 6.0) + 2 * std::numbers::pi;
  const Vec2 c1{10 * std::cos(cornerLower - 0.1), 10 * std::sin(cornerLower - 0.1)};
  const Vec2 c2{10 * std::cos(cornerUpper + 0.2), 16 + 10 * std::sin(cornerUpper + 0.2)};
  const PathRecord piece1 = *arcs.store.findPath(ids[0]);
  EXPECT_EQ(piece1.vertices[0].point, (Vec2{10, 0}));
  expectNear(piece1.vertices[1].point, c1);
  // This piece starts at angle 0, so its end angle, 0.9273 - 0.1 = 0.8273, is also its sweep.
  EXPECT_NEAR(piece1.vertices[0].bulge, std::tan((cornerLower - 0.1) / 4), 1e-9);
  EXPECT_EQ(piece1.style.color, 0x111111u);
  const PathRecord piece2 = *arcs.store.findPath(ids[1]);
  expectNear(piece2.vertices[0].point, c2);
  EXPECT_EQ(piece2.vertices[1].point, (Vec2{10, 16}));
  EXPECT_EQ(piece2.style.color, 0x222222u);
  const LineRecord cut = *arcs.store.findLine(chamfer);
  expectNear(cut.a, c1);
  expectNear(cut.b, c2);
  EXPECT_EQ(cut.style.color, 0x111111u);
}

TEST(ChamferArcs, RefusalsLeaveTheDrawingUnchanged) {
  struct Case {
    const char* name;
    double d1, d2;
    std::optional<Vec2> pick1, pick2;
  };
  // The first arc is only about 9.27 long from (10, 0) to the corner, so a distance of 20 passes
  // its start. The picks (0, 10) and (0, 6) lie on the axis between the crossings and favour
  // neither.
  const Case cases[] = {
      {"no first pick", 1, 1, std::nullopt, Vec2{9, 12}},
      {"no second pick", 1, 1, Vec2{9, 4}, std::nullopt},
      {"picks alike for both crossings", 1, 1, Vec2{0, 10}, Vec2{0, 6}},
      {"distance past the arc start", 20, 1, Vec2{9, 4}, Vec2{9, 12}},
      {"negative distance", -1, 1, Vec2{9, 4}, Vec2{9, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrossingArcs arcs;
    const test::StoreSnapshot before = test::snapshot(arcs.store);
    std::uint64_t chamfer = 7;
    EXPECT_FALSE(
        chamferArcs(arcs.store, arcs.lower, arcs.upper, c.d1, c.d2, c.pick1, c.pick2, chamfer));
    EXPECT_EQ(chamfer, 0u);
    test::expectUnchanged(arcs.store, before);
  }
}

TEST(ChamferArcs, ArcsThatOnlyTouchGiveNoCorner) {
  GeometryStore store;
  const std::uint64_t lower = addArc(store, {10, 0}, 1.0, {-10, 0});
  // The circle about (0, 20) touches the first one at (0, 10).
  const std::uint64_t upper = addArc(store, {-10, 20}, 1.0, {10, 20});
  const test::StoreSnapshot before = test::snapshot(store);
  std::uint64_t chamfer = 0;
  // Both picks are present and close to the touching point, and the distances are small, so the
  // refusal comes from the contact itself.
  EXPECT_FALSE(chamferArcs(store, lower, upper, 1, 1, Vec2{1, 10}, Vec2{1, 10}, chamfer));
  test::expectUnchanged(store, before);
}

TEST(Chamfer, AnExhaustedIdSpaceLeavesExactlyTheIdsFound) {
  GeometryStore store;
  const std::uint64_t first = addLine(store, {0, 0}, {10, 0});
  const std::uint64_t second = addLine(store, {12, 2}, {12, 10});
  test::leaveOneId(store);
  // Only the live ids are kept for comparison, not a full snapshot: the promise after a throw is
  // about which entities exist, not about the counters.
  const std::vector<std::uint64_t> before = test::liveIds(store);
  std::uint64_t chamfer = 0;
  // The operands are those of the first, successful test, which needs three new ids. With one
  // left, the edit fails after it has begun, and whatever it did must be undone before the
  // exception leaves.
  EXPECT_THROW(chamferLines(store, first, second, 2, 2, chamfer), std::overflow_error);
  EXPECT_EQ(test::liveIds(store), before);
  EXPECT_EQ(chamfer, 0u);
}

}  // namespace
}  // namespace kv
