// Prepared clip stacks: budget, hash, point, box and segment visibility, and polygon clipping.
#include "core/clip/clip_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "core/polygon/polygon_clip.h"

namespace kv {
namespace {

// Checks that a list of clip boundaries is prepared into a stack that answers point, box, segment
// and polygon queries in world coordinates. Each test makes boundaries, lists them as entries with
// a placement and an owner id, builds the stack and queries it. The entries point at the
// boundaries, so a boundary has to outlive the list. A normal boundary keeps what is inside it, an
// inverted one hides it, and an empty stack hides nothing.
XclipBoundary square(double x0, double y0, double x1, double y1, bool inverted = false) {
  return makeClipStackEntry(true, inverted,
                            std::vector<Vec2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 1);
}

double totalArea(const std::vector<std::vector<Vec2>>& pieces) {
  // The areas are signed, so a piece wound the other way would subtract and upset the expected
  // total.
  double sum = 0;
  for (const auto& piece : pieces)
    sum += twiceSignedArea(piece) / 2;
  return sum;
}

TEST(BuildClipStack, PreparesOnlyActiveBoundariesInWorldCoordinates) {
  const XclipBoundary active = square(0, 0, 1, 1);
  const XclipBoundary disabled =
      makeClipStackEntry(false, false, std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}, 1);
  // Only the first entry may survive: the second boundary is disabled and the third is null. The
  // shift by 10 moves the unit square to x = 10..11, which the bounds and point checks below rely
  // on.
  const std::vector<ClipStackEntry> span{
      {&active, AffineFunction2D::translation({10, 0}), 7}, {&disabled, {}, 8}, {nullptr, {}, 9}};
  const ClipStack stack = buildClipStack(span);
  EXPECT_EQ(stack.withinBudget, 1);
  ASSERT_EQ(stack.entries.size(), 1u);
  EXPECT_EQ(stack.entries[0].ownerId, 7u);
  EXPECT_EQ(stack.entries[0].boundaryHash, active.hash);
  EXPECT_EQ(stack.entries[0].bounds, (Aabb2{10, 0, 11, 1}));
  EXPECT_TRUE(stack.containsPoint({10.5, 0.5}));
  EXPECT_FALSE(stack.containsPoint({0.5, 0.5}));
}

TEST(BuildClipStack, OverBudgetStackShowsEverything) {
  const XclipBoundary tiny = square(0, 0, 1, 1);
  std::vector<ClipStackEntry> span(9, ClipStackEntry{&tiny, {}, 1});
  const ClipStack limited = buildClipStack(span, 8);
  // This flag tells an over-budget stack from one that is merely empty, as both have no entries
  // and show everything.
  EXPECT_EQ(limited.withinBudget, 0);
  EXPECT_TRUE(limited.entries.empty());
  EXPECT_TRUE(limited.containsPoint({50, 50}));
  EXPECT_TRUE(limited.boxMayBeVisible({40, 40, 60, 60}));
  // The hash still covers the full list, although none of it was prepared.
  EXPECT_EQ(limited.hash, ClipStack::computeHash(span));
  const ClipStack unlimited = buildClipStack(span);
  EXPECT_EQ(unlimited.entries.size(), 9u);
  EXPECT_FALSE(unlimited.containsPoint({50, 50}));
}

TEST(ClipStackHash, ChangesWithEveryInputThatClipsAndNeverIsZero) {
  const XclipBoundary a = square(0, 0, 1, 1);
  const XclipBoundary inverted = square(0, 0, 1, 1, true);
  const XclipBoundary disabled =
      makeClipStackEntry(false, false, std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}, 1);
  const ClipStackEntry base{&a, {}, 1};
  const std::uint64_t h = ClipStack::computeHash(std::vector<ClipStackEntry>{base});
  // The empty list has a fixed nonzero hash, and a list with only disabled boundaries must give
  // the same one.
  EXPECT_EQ(ClipStack::computeHash({}), 0x14650fb0739d0383ull);
  EXPECT_EQ(ClipStack::computeHash(std::vector<ClipStackEntry>{{&disabled, {}, 1}}),
            0x14650fb0739d0383ull);
  // Each comparison changes one input against the base: the inversion, the owner id, then a shift
  // of only 1e-9.
  EXPECT_NE(h, ClipStack::computeHash(std::vector<ClipStackEntry>{{&inverted, {}, 1}}));
  EXPECT_NE(h, ClipStack::computeHash(std::vector<ClipStackEntry>{{&a, {}, 2}}));
  EXPECT_NE(h, ClipStack::computeHash(
                   std::vector<ClipStackEntry>{{&a, AffineFunction2D::translation({0, 1e-9}), 1}}));
  // An inactive entry adds nothing.
  EXPECT_EQ(h, ClipStack::computeHash(std::vector<ClipStackEntry>{base, {&disabled, {}, 5}}));
}

TEST(ClipStackContainsPoint, EdgesCountAsInside) {
  const XclipBoundary keep = square(0, 0, 2, 2);
  const XclipBoundary hide = square(0, 0, 2, 2, true);
  const ClipStack keepStack = buildClipStack(std::vector<ClipStackEntry>{{&keep, {}, 1}});
  const ClipStack hideStack = buildClipStack(std::vector<ClipStackEntry>{{&hide, {}, 1}});
  // The point lies on the right edge, x = 2. It counts as inside both squares, so one stack shows
  // it and the other hides it.
  EXPECT_TRUE(keepStack.containsPoint({2, 1}));
  EXPECT_FALSE(hideStack.containsPoint({2, 1}));
  EXPECT_TRUE(hideStack.containsPoint({3, 1}));
  EXPECT_TRUE(buildClipStack({}).containsPoint({1e9, 1e9}));
}

TEST(PointInPolygonInclusive, InsideOutsideAndOnEdges) {
  // An L shape whose notch is the square from (1, 1) to (2, 2). The point (1.5, 1.5) is within the
  // bounding box but in the notch, so a test of the bounds alone would get it wrong.
  const std::vector<Vec2> l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  EXPECT_TRUE(pointInPolygonInclusive({0.5, 1.5}, l));
  EXPECT_FALSE(pointInPolygonInclusive({1.5, 1.5}, l));
  EXPECT_TRUE(pointInPolygonInclusive({1.5, 1.0}, l));
  EXPECT_TRUE(pointInPolygonInclusive({1, 1}, l));
  // Two vertices enclose nothing, and the function then accepts even a distant point.
  EXPECT_TRUE(pointInPolygonInclusive({9, 9}, std::vector<Vec2>{{0, 0}, {1, 0}}));
}

TEST(ClipStackBoxMayBeVisible, OnlyKeepInsideBoundsReject) {
  const XclipBoundary keep = square(0, 0, 2, 2);
  const XclipBoundary hide = square(0, 0, 2, 2, true);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&keep, {}, 1}});
  EXPECT_FALSE(stack.boxMayBeVisible({3, 3, 4, 4}));
  // The box only touches the corner (2, 2), which is enough to keep it.
  EXPECT_TRUE(stack.boxMayBeVisible({2, 2, 4, 4}));
  EXPECT_TRUE(stack.boxMayBeVisible(Aabb2::empty()));
  const ClipStack inverted = buildClipStack(std::vector<ClipStackEntry>{{&hide, {}, 1}});
  // The box lies wholly in the hidden square, yet it is not rejected. A true result therefore
  // means only that something may be visible; false is the definite answer.
  EXPECT_TRUE(inverted.boxMayBeVisible({0.5, 0.5, 1, 1}));
}

TEST(ClipStackVisibleIntervals, SegmentCrossingASquareKeepsTheInsidePart) {
  const XclipBoundary keep = square(0, 0, 2, 2);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&keep, {}, 1}});
  // Starts with an old segment to show that the call replaces the contents of the output instead
  // of appending.
  std::vector<ClipSegment> out{{Vec2{9, 9}, Vec2{9, 9}}};
  // The segment is 4 long and crosses the edges at parameters 0.25 and 0.75, which gives x = 0 and
  // x = 2.
  stack.visibleIntervals({-1, 1}, {3, 1}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0][0].x, 0, 1e-12);
  EXPECT_NEAR(out[0][1].x, 2, 1e-12);
  // Along an edge: the midpoints lie on the edge, which counts as inside.
  stack.visibleIntervals({-1, 0}, {3, 0}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0][0].x, 0, 1e-12);
  EXPECT_NEAR(out[0][1].x, 2, 1e-12);
}

TEST(ClipStackVisibleIntervals, InvertedBoundaryLeavesTwoPieces) {
  const XclipBoundary hide = square(0, 0, 2, 2, true);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&hide, {}, 1}});
  std::vector<ClipSegment> out;
  stack.visibleIntervals({-1, 1}, {3, 1}, out);
  ASSERT_EQ(out.size(), 2u);
  // The outer ends are the input points and are compared exactly; the ends at the crossings are
  // computed and get a tolerance.
  EXPECT_EQ(out[0][0], (Vec2{-1, 1}));
  EXPECT_NEAR(out[0][1].x, 0, 1e-12);
  EXPECT_NEAR(out[1][0].x, 2, 1e-12);
  EXPECT_EQ(out[1][1], (Vec2{3, 1}));
}

TEST(ClipStackVisibleIntervals, PiecesSeparatedByATinyGapMerge) {
  // An inverted sliver 5e-12 wide: along a segment of length 5 its two crossings lie 1e-12
  // apart in parameter, below the 1e-11 at which crossings are told apart.
  const XclipBoundary sliver = square(1, -1e6, 1 + 5e-12, 1e6, true);
  // If so thin a boundary were inactive, the segment would come back whole without any clipping
  // and the test would prove nothing.
  ASSERT_TRUE(sliver.isActive());
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&sliver, {}, 1}});
  std::vector<ClipSegment> out;
  stack.visibleIntervals({-1, 0}, {4, 0}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], (Vec2{-1, 0}));
  EXPECT_EQ(out[0][1], (Vec2{4, 0}));
}

TEST(ClipStackVisibleIntervals, PointSegmentsAndEmptyStacks) {
  const XclipBoundary keep = square(0, 0, 2, 2);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&keep, {}, 1}});
  std::vector<ClipSegment> out;
  // A segment of zero length is kept as one piece if its point is visible, and otherwise leaves
  // the output empty.
  stack.visibleIntervals({1, 1}, {1, 1}, out);
  EXPECT_EQ(out.size(), 1u);
  stack.visibleIntervals({5, 5}, {5, 5}, out);
  EXPECT_TRUE(out.empty());
  buildClipStack({}).visibleIntervals({5, 5}, {6, 6}, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][1], (Vec2{6, 6}));
}

TEST(ClipStackClipPolygon, EmptyStackGivesTheInput) {
  const std::vector<Vec2> polygon{{0, 0}, {1, 0}, {0, 1}};
  std::vector<std::vector<Vec2>> pieces;
  ASSERT_TRUE(buildClipStack({}).clipPolygon(polygon, pieces));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], polygon);
}

TEST(ClipStackClipPolygon, KeepInsideSquareCutsToTheOverlap) {
  const XclipBoundary keep = square(1, 1, 3, 3);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&keep, {}, 1}});
  std::vector<std::vector<Vec2>> pieces;
  // The squares overlap from (1, 1) to (2, 2), an area of 1.
  ASSERT_TRUE(stack.clipPolygon(std::vector<Vec2>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, pieces));
  EXPECT_NEAR(totalArea(pieces), 1.0, 1e-12);
  // Vertices on the cut lie on the boundary's edge, so this check depends on edges counting as
  // inside.
  for (const auto& piece : pieces)
    for (Vec2 p : piece)
      EXPECT_TRUE(stack.containsPoint(p));
  // A polygon wholly outside is a success with no pieces, and the pieces of the previous call must
  // be gone.
  ASSERT_TRUE(stack.clipPolygon(std::vector<Vec2>{{5, 5}, {6, 5}, {6, 6}}, pieces));
  EXPECT_TRUE(pieces.empty());
}

TEST(ClipStackClipPolygon, InvertedInnerSquareLeavesTheDifference) {
  const XclipBoundary hole = square(2, 2, 5, 4, true);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&hole, {}, 1}});
  std::vector<std::vector<Vec2>> pieces;
  ASSERT_TRUE(stack.clipPolygon(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, pieces));
  // The hidden rectangle is 3 by 2 and lies fully inside the 10 by 10 square.
  EXPECT_NEAR(totalArea(pieces), 100.0 - 6.0, 1e-9);
  for (const auto& piece : pieces) {
    EXPECT_GT(twiceSignedArea(piece), 0.0);
    Vec2 centroid{0, 0};
    for (Vec2 p : piece)
      centroid = centroid + p * (1.0 / piece.size());
    // Strict comparisons, so that a mean on the edge of the hole is allowed; only one inside it
    // fails.
    EXPECT_FALSE(centroid.x > 2 && centroid.x < 5 && centroid.y > 2 && centroid.y < 4);
  }
}

TEST(ClipStackClipPolygon, UntriangulablePolygonFails) {
  const XclipBoundary keep = square(0, 0, 10, 10);
  const ClipStack stack = buildClipStack(std::vector<ClipStackEntry>{{&keep, {}, 1}});
  // Filled beforehand to show that a failed call also clears the output.
  std::vector<std::vector<Vec2>> pieces{{{1, 1}}};
  // The four points lie on one line and enclose no area, so there is nothing to triangulate and
  // the call returns false.
  EXPECT_FALSE(stack.clipPolygon(std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, pieces));
  EXPECT_TRUE(pieces.empty());
  // Two points are too few for a polygon, but this is reported as success with no pieces, unlike
  // the case above.
  EXPECT_TRUE(stack.clipPolygon(std::vector<Vec2>{{0, 0}, {1, 0}}, pieces));
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace kv
