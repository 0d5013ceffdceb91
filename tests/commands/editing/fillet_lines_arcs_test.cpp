// FILLET of lines and arcs: the tangent arc, trim and join, and every refusal leaving the drawing.
#include "commands/editing/fillet_lines_arcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "commands/editing/line_and_arc_operands.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addArc;
using test::addLine;
using test::expectNear;

using kv::test::kQuarterBulge;

// Two lines meeting at a right angle in (10, 0). A fillet of radius 2 touches each of them 2 from
// the corner, at (8, 0) and (10, 2). The store is declared first because the initialisers of the
// ids use it.
struct Corner {
  GeometryStore store;
  std::uint64_t first = addLine(store, {0, 0}, {10, 0}, test::styleWithColor(0x111111));
  std::uint64_t second = addLine(store, {10, 0}, {10, 10}, test::styleWithColor(0x222222));
};

TEST(FilletLines, TrimAndJoinMakeOneOpenPolyline) {
  Corner corner;
  FilletResult result;
  // The options are radius, trim and join, in that order. The picks lie on the far parts of the
  // lines, so the ends (0, 0) and (10, 10) are kept.
  ASSERT_TRUE(filletCurves(corner.store, corner.first, corner.second, {2, true, true}, Vec2{2, 0},
                           Vec2{10, 8}, result));
  // With a join there are no separate pieces to report, so both piece ids stay 0 and the polyline
  // is named by both the fillet id and the result id.
  EXPECT_EQ(result.firstPieceId, 0u);
  EXPECT_EQ(result.secondPieceId, 0u);
  EXPECT_EQ(result.resultId, result.filletId);
  EXPECT_EQ(test::liveIds(corner.store), std::vector<std::uint64_t>{result.filletId});
  const PathRecord joined = *corner.store.findPath(result.filletId);
  EXPECT_EQ(joined.closed, 0);
  EXPECT_EQ(joined.style.color, 0x111111u);
  ASSERT_EQ(joined.vertices.size(), 4u);
  // The whole vertex is compared, so the straight first segment must have no bulge and no width.
  // The curve belongs to the second vertex, because a bulge describes the segment that leaves its
  // vertex.
  EXPECT_EQ(joined.vertices[0], (PolylineVertex{{0, 0}, 0, 0, 0}));
  EXPECT_EQ(joined.vertices[1].point, (Vec2{8, 0}));
  // The turn from (8, 0) to (10, 2) is 90 degrees counter-clockwise, giving tan(22.5 degrees) with
  // a positive sign.
  EXPECT_NEAR(joined.vertices[1].bulge, 0.414214, 1e-6);
  expectNear(joined.vertices[2].point, {10, 2}, 1e-12);
  EXPECT_EQ(joined.vertices[3].point, (Vec2{10, 10}));
}

TEST(FilletLines, TrimWithoutJoinAddsTheArcAndTheKeptPieces) {
  Corner corner;
  FilletResult result;
  ASSERT_TRUE(filletCurves(corner.store, corner.first, corner.second, {2, true, false}, Vec2{2, 0},
                           Vec2{10, 8}, result));
  EXPECT_FALSE(corner.store.containsEntity(corner.first));
  EXPECT_FALSE(corner.store.containsEntity(corner.second));
  // The result id names the arc even when pieces are created as well; the pieces are reached
  // through their own ids.
  EXPECT_EQ(result.resultId, result.filletId);
  const PathRecord arc = *corner.store.findPath(result.filletId);
  ASSERT_EQ(arc.vertices.size(), 2u);
  EXPECT_EQ(arc.vertices[0].point, (Vec2{8, 0}));
  EXPECT_NEAR(arc.vertices[0].bulge, kQuarterBulge, 1e-12);
  expectNear(arc.vertices[1].point, {10, 2}, 1e-12);
  const LineRecord piece1 = *corner.store.findLine(result.firstPieceId);
  EXPECT_EQ(piece1.a, (Vec2{0, 0}));
  EXPECT_EQ(piece1.b, (Vec2{8, 0}));
  EXPECT_EQ(piece1.style.color, 0x111111u);
  const LineRecord piece2 = *corner.store.findLine(result.secondPieceId);
  // The second piece runs from its kept end towards the fillet, opposite to the source line, which
  // started at the corner.
  EXPECT_EQ(piece2.a, (Vec2{10, 10}));
  expectNear(piece2.b, {10, 2}, 1e-12);
  EXPECT_EQ(piece2.style.color, 0x222222u);
}

TEST(FilletLines, WithoutTrimOnlyTheArcIsAdded) {
  Corner corner;
  FilletResult result;
  ASSERT_TRUE(filletCurves(corner.store, corner.first, corner.second, {2, false, false}, Vec2{2, 0},
                           Vec2{10, 8}, result));
  // The fields are fillet, first piece, second piece and result. The fillet id is taken from the
  // result itself, so this checks the two zeros and that the last field repeats the first; the
  // live ids below confirm that the entity exists.
  EXPECT_EQ(result, (FilletResult{result.filletId, 0, 0, result.filletId}));
  EXPECT_EQ(test::liveIds(corner.store),
            (std::vector<std::uint64_t>{corner.first, corner.second, result.filletId}));
  EXPECT_EQ(corner.store.findLine(corner.first)->b, (Vec2{10, 0}));
}

TEST(FilletLines, LinesShortOfTheCornerKeepTheSideOfTheirFartherEnd) {
  GeometryStore store;
  const std::uint64_t first = addLine(store, {0, 0}, {6, 0});
  const std::uint64_t second = addLine(store, {10, 10}, {10, 4});
  FilletResult result;
  // Lines may be filleted without picks. Each then keeps the end farther from the corner (10, 0):
  // (0, 0) at 10 rather than (6, 0) at 4, and (10, 10) at 10 rather than (10, 4) at 4. Both are
  // extended by 2 to reach the tangent points.
  ASSERT_TRUE(
      filletCurves(store, first, second, {2, true, false}, std::nullopt, std::nullopt, result));
  EXPECT_EQ(store.findLine(result.firstPieceId)->b, (Vec2{8, 0}));
  expectNear(store.findLine(result.secondPieceId)->b, {10, 2}, 1e-12);
}

TEST(FilletLines, RefusalsLeaveTheDrawingUnchanged) {
  const double nearlyParallel = 5e-5;  // radians, inside the 1e-4 margin
  struct Case {
    const char* name;
    Vec2 a2, b2;
    FilletOptions options;
  };
  // At a right angle the tangent points lie one radius from the corner, so a radius of 10 uses up
  // the whole 10 of each line and is refused. The nearly parallel and nearly opposite lines are
  // off by only 10 * tan(5e-5), about 0.0005, over their length.
  const Case cases[] = {
      {"join without trim", {10, 0}, {10, 10}, {2, false, true}},
      {"zero radius", {10, 0}, {10, 10}, {0, true, false}},
      {"NaN radius", {10, 0}, {10, 10}, {std::numeric_limits<double>::quiet_NaN(), true, false}},
      {"parallel lines", {0, 5}, {10, 5}, {2, true, false}},
      {"collinear lines", {12, 0}, {20, 0}, {2, true, false}},
      {"nearly parallel", {0, 5}, {10, 5 + 10 * std::tan(nearlyParallel)}, {2, true, false}},
      {"nearly opposite", {10, 0}, {20, 10 * std::tan(nearlyParallel)}, {2, true, false}},
      {"radius too large for the kept side", {10, 0}, {10, 10}, {10, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore store;
    const std::uint64_t first = addLine(store, {0, 0}, {10, 0});
    const std::uint64_t second = addLine(store, c.a2, c.b2);
    const test::StoreSnapshot before = test::snapshot(store);
    // Filled with non-zero ids so that the comparison below proves a refusal clears every field.
    FilletResult result{1, 2, 3, 4};
    EXPECT_FALSE(filletCurves(store, first, second, c.options, Vec2{2, 0}, Vec2{10, 8}, result));
    EXPECT_EQ(result, FilletResult{});
    test::expectUnchanged(store, before);
  }
}

TEST(FilletLines, RefusesRaysAndOneObjectTwice) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {10, 0});
  // The ray starts at the corner and points up, where a plain line would give a valid fillet. Only
  // its source kind tells it apart from a line, so that has to be checked in either operand
  // position.
  const std::uint64_t ray = test::addRay(store, {10, 0}, {0, 1});
  const test::StoreSnapshot before = test::snapshot(store);
  FilletResult result;
  EXPECT_FALSE(filletCurves(store, line, ray, {2, true, false}, Vec2{2, 0}, Vec2{10, 8}, result));
  EXPECT_FALSE(filletCurves(store, ray, line, {2, true, false}, Vec2{10, 8}, Vec2{2, 0}, result));
  EXPECT_FALSE(filletCurves(store, line, line, {2, true, false}, Vec2{2, 0}, Vec2{8, 0}, result));
  test::expectUnchanged(store, before);
}

// The line x = 12 beside the quarter arc of radius 10 about the origin. A fillet of radius 2
// has its centre (10, sqrt 44) at 12 from the origin and 2 from the line.
struct LineBesideArc {
  GeometryStore store;
  std::uint64_t line = addLine(store, {12, -10}, {12, 10}, test::styleWithColor(0x111111));
  std::uint64_t arc =
      addArc(store, {10, 0}, kQuarterBulge, {0, 10}, test::styleWithColor(0x222222));
  // The centre is 2 left of x = 12, and its height follows from 12 * 12 - 10 * 10 = 44. The line
  // is touched at that same height, about 6.63.
  Vec2 tangentOnLine{12, std::sqrt(44.0)};
  // Circles touching from outside meet on the line between their centres, so this is the fillet
  // centre scaled from 12 down to 10 from the origin, about (8.33, 5.53).
  Vec2 tangentOnArc{10 * 10.0 / 12, std::sqrt(44.0) * 10 / 12};
  Vec2 filletCentre{10, std::sqrt(44.0)};
};

// Gets the bulge from the signed angle between the two radii: the cross product gives the sign and
// the dot product separates angles below and above 90 degrees. A clockwise arc comes out negative.
// The angle never exceeds half a turn, so this suits only the shorter of the two arcs between the
// points.
double expectedBulge(Vec2 centre, Vec2 from, Vec2 to) {
  const Vec2 a = from - centre;
  const Vec2 b = to - centre;
  return std::tan(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) / 4);
}

TEST(FilletLineArc, TrimKeepsThePickedSidesOfBoth) {
  // The same drawing is filleted with the operands and their picks swapped together, and a single
  // set of expectations must hold for both orders.
  for (const bool lineFirst : {true, false}) {
    SCOPED_TRACE(lineFirst ? "line first" : "arc first");
    LineBesideArc f;
    FilletResult result;
    const bool made = lineFirst ? filletCurves(f.store, f.line, f.arc, {2, true, false},
                                               Vec2{12, 9}, Vec2{1, 9.9}, result)
                                : filletCurves(f.store, f.arc, f.line, {2, true, false},
                                               Vec2{1, 9.9}, Vec2{12, 9}, result);
    ASSERT_TRUE(made);
    EXPECT_FALSE(f.store.containsEntity(f.line));
    EXPECT_FALSE(f.store.containsEntity(f.arc));
    const PathRecord fillet = *f.store.findPath(result.filletId);
    // The fillet runs from the line to the arc in either order. Its direction here is clockwise,
    // about -2.556 radians, so the bulge is close to -0.743; reversed ends would need the opposite
    // sign.
    expectNear(fillet.vertices[0].point, f.tangentOnLine);
    expectNear(fillet.vertices[1].point, f.tangentOnArc);
    EXPECT_NEAR(fillet.vertices[0].bulge,
                expectedBulge(f.filletCentre, f.tangentOnLine, f.tangentOnArc), 1e-6);
    // The colour is the line's even when the arc is passed first, unlike two lines or two arcs,
    // where the first operand supplies it.
    EXPECT_EQ(fillet.style.color, 0x111111u);
    // For a line with an arc the first piece is always the line's.
    const LineRecord linePiece = *f.store.findLine(result.firstPieceId);
    EXPECT_EQ(linePiece.a, (Vec2{12, 10}));
    expectNear(linePiece.b, f.tangentOnLine);
    const PathRecord arcPiece = *f.store.findPath(result.secondPieceId);
    expectNear(arcPiece.vertices[0].point, f.tangentOnArc);
    EXPECT_EQ(arcPiece.vertices[1].point, (Vec2{0, 10}));
    EXPECT_EQ(arcPiece.style.color, 0x222222u);
  }
}

TEST(FilletLineArc, JoinRunsFromTheLineThroughTheFilletAlongTheArc) {
  LineBesideArc f;
  FilletResult result;
  ASSERT_TRUE(
      filletCurves(f.store, f.line, f.arc, {2, true, true}, Vec2{12, 9}, Vec2{1, 9.9}, result));
  // Joining replaces both sources with one polyline, so no other id may remain.
  EXPECT_EQ(test::liveIds(f.store), std::vector<std::uint64_t>{result.filletId});
  const PathRecord joined = *f.store.findPath(result.filletId);
  ASSERT_EQ(joined.vertices.size(), 4u);
  EXPECT_EQ(joined.vertices[0].point, (Vec2{12, 10}));
  expectNear(joined.vertices[1].point, f.tangentOnLine);
  expectNear(joined.vertices[2].point, f.tangentOnArc);
  // The rest of the quarter arc from the tangent point to (0, 10), counter-clockwise.
  const double rest = std::numbers::pi / 2 - std::atan2(f.tangentOnArc.y, f.tangentOnArc.x);
  EXPECT_NEAR(joined.vertices[2].bulge, std::tan(rest / 4), 1e-9);
  EXPECT_EQ(joined.vertices[3].point, (Vec2{0, 10}));
}

TEST(FilletLineArc, RefusalsLeaveTheDrawingUnchanged) {
  struct Case {
    const char* name;
    FilletOptions options;
    std::optional<Vec2> linePick, arcPick;
  };
  // For radius 12 the possible centres are (0, 22), (0, 2) and their mirror images below the x
  // axis. They touch the arc's circle at (0, 10) or (0, -10), which is the very end of the quarter
  // arc or off it.
  const Case cases[] = {
      {"no line pick", {2, true, false}, std::nullopt, Vec2{1, 9.9}},
      {"no arc pick", {2, true, false}, Vec2{12, 9}, std::nullopt},
      {"negative radius", {-2, true, false}, Vec2{12, 9}, Vec2{1, 9.9}},
      {"radius with no tangent points inside both", {12, true, false}, Vec2{12, 9}, Vec2{1, 9.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineBesideArc f;
    const test::StoreSnapshot before = test::snapshot(f.store);
    FilletResult result;
    EXPECT_FALSE(filletCurves(f.store, f.line, f.arc, c.options, c.linePick, c.arcPick, result));
    test::expectUnchanged(f.store, before);
  }
}

TEST(FilletLineArc, TwoCandidatesScoredAlikeAreAmbiguous) {
  // The line x = 0 crosses the upper half circle at its top; fillets on either side of it are
  // mirror images, and the picks on the mirror axis cannot choose.
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, -5}, {0, 20});
  const std::uint64_t arc = addArc(store, {10, 0}, 1.0, {-10, 0});
  const test::StoreSnapshot before = test::snapshot(store);
  FilletResult result;
  // With radius 1 the two outer centres are (-1, sqrt 120) and (1, sqrt 120), equally far from
  // both picks. A tie must be refused rather than settled by the order in which candidates are
  // tried.
  EXPECT_FALSE(filletLineArc(store, line, arc, {1, true, false}, Vec2{0, 15}, Vec2{0, 10}, result));
  test::expectUnchanged(store, before);
}

// The upper half circle of radius 10 about the origin and the lower half circle about (0, 16)
// cross at (6, 8); a fillet of radius 1 in the right-hand wedge has its centre 11 from both.
struct CrossingArcsWithFillet {
  GeometryStore store;
  std::uint64_t lower = addArc(store, {10, 0}, 1.0, {-10, 0}, test::styleWithColor(0x111111));
  std::uint64_t upper = addArc(store, {-10, 16}, 1.0, {10, 16}, test::styleWithColor(0x222222));
  // Equal distances from (0, 0) and (0, 16) put the centre at y = 8, and 11 * 11 - 8 * 8 = 57
  // gives x of about 7.55.
  Vec2 filletCentre{std::sqrt(121.0 - 64.0), 8};
  Vec2 tangentLower = filletCentre * (10.0 / 11);
  // The scaling is done relative to this arc's own centre (0, 16), hence the subtraction and the
  // addition. The two tangent points are about (6.86, 7.27) and (6.86, 8.73), mirrored about y =
  // 8.
  Vec2 tangentUpper = Vec2{0, 16} + (filletCentre - Vec2{0, 16}) * (10.0 / 11);
};

TEST(FilletArcs, TrimAndJoinFollowTheKeptSides) {
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "join" : "trim");
    CrossingArcsWithFillet f;
    FilletResult result;
    ASSERT_TRUE(
        filletCurves(f.store, f.lower, f.upper, {1, true, join}, Vec2{9, 4}, Vec2{9, 12}, result));
    EXPECT_FALSE(f.store.containsEntity(f.lower));
    EXPECT_FALSE(f.store.containsEntity(f.upper));
    // Going from the lower to the upper tangent point the fillet bulges left, towards the
    // crossing, which is clockwise: about -0.43. Both variants share this value, on vertex 0 of
    // the separate arc and vertex 1 of the joined polyline.
    const double bulge = expectedBulge(f.filletCentre, f.tangentLower, f.tangentUpper);
    const PathRecord made = *f.store.findPath(result.filletId);
    EXPECT_EQ(made.style.color, 0x111111u);
    if (!join) {
      expectNear(made.vertices[0].point, f.tangentLower);
      expectNear(made.vertices[1].point, f.tangentUpper);
      EXPECT_NEAR(made.vertices[0].bulge, bulge, 1e-6);
      const PathRecord piece1 = *f.store.findPath(result.firstPieceId);
      // Each arc keeps its own direction when trimmed, so the first piece ends at the fillet and
      // the second starts there. That lets the joined form follow all three without reversing any.
      EXPECT_EQ(piece1.vertices[0].point, (Vec2{10, 0}));
      expectNear(piece1.vertices[1].point, f.tangentLower);
      const PathRecord piece2 = *f.store.findPath(result.secondPieceId);
      expectNear(piece2.vertices[0].point, f.tangentUpper);
      EXPECT_EQ(piece2.vertices[1].point, (Vec2{10, 16}));
      EXPECT_EQ(piece2.style.color, 0x222222u);
      continue;
    }
    EXPECT_EQ(test::liveIds(f.store), std::vector<std::uint64_t>{result.filletId});
    ASSERT_EQ(made.vertices.size(), 4u);
    EXPECT_EQ(made.vertices[0].point, (Vec2{10, 0}));
    // The first arc starts at angle 0, so the angle of the tangent point, about 0.8147, is the
    // sweep that is kept.
    EXPECT_NEAR(made.vertices[0].bulge,
                std::tan(std::atan2(f.tangentLower.y, f.tangentLower.x) / 4), 1e-9);
    expectNear(made.vertices[1].point, f.tangentLower);
    EXPECT_NEAR(made.vertices[1].bulge, bulge, 1e-6);
    expectNear(made.vertices[2].point, f.tangentUpper);
    EXPECT_GT(made.vertices[2].bulge, 0.0);
    EXPECT_EQ(made.vertices[3].point, (Vec2{10, 16}));
  }
}

TEST(FilletArcs, WithoutTrimBothArcsStay) {
  CrossingArcsWithFillet f;
  FilletResult result;
  ASSERT_TRUE(
      filletArcs(f.store, f.lower, f.upper, {1, false, false}, Vec2{9, 4}, Vec2{9, 12}, result));
  // As with lines, no trimming means no pieces: both piece ids are 0 and the source arcs keep
  // their ids.
  EXPECT_EQ(result, (FilletResult{result.filletId, 0, 0, result.filletId}));
  EXPECT_EQ(test::liveIds(f.store),
            (std::vector<std::uint64_t>{f.lower, f.upper, result.filletId}));
}

TEST(FilletArcs, RefusalsLeaveTheDrawingUnchanged) {
  struct Case {
    const char* name;
    FilletOptions options;
    std::optional<Vec2> pick1, pick2;
  };
  // Unlike two lines, two arcs need both picks. The last case has them on x = 0, equally far from
  // the crossings at (-6, 8) and (6, 8), so neither side can be preferred.
  const Case cases[] = {
      {"no first pick", {1, true, false}, std::nullopt, Vec2{9, 12}},
      {"no second pick", {1, true, false}, Vec2{9, 4}, std::nullopt},
      {"join without trim", {1, false, true}, Vec2{9, 4}, Vec2{9, 12}},
      {"mirror-image picks", {1, true, false}, Vec2{0, 10}, Vec2{0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrossingArcsWithFillet f;
    const test::StoreSnapshot before = test::snapshot(f.store);
    FilletResult result;
    EXPECT_FALSE(filletCurves(f.store, f.lower, f.upper, c.options, c.pick1, c.pick2, result));
    test::expectUnchanged(f.store, before);
  }
}

TEST(Fillet, AnExhaustedIdSpaceLeavesExactlyTheIdsFound) {
  Corner corner;
  test::leaveOneId(corner.store);
  const std::vector<std::uint64_t> before = test::liveIds(corner.store);
  FilletResult result;
  // Trimming without a join needs three ids, for the arc and two pieces, and only one is left. The
  // throw therefore comes partway through, and both source lines must still be there afterwards
  // under their old ids.
  EXPECT_THROW(filletCurves(corner.store, corner.first, corner.second, {2, true, false}, Vec2{2, 0},
                            Vec2{10, 8}, result),
               std::overflow_error);
  EXPECT_EQ(test::liveIds(corner.store), before);
  // The result must not name the one entity that could still be created, since it no longer exists
  // once the edit is undone.
  EXPECT_EQ(result, FilletResult{});
}

}  // namespace
}  // namespace kv
