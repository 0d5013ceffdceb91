// Selection polygons, segment crossings, rings, placed boxes and clipped segments.
#include "commands/selection/hit_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

// Pins down the geometry that selection rests on, from plain point and segment tests up to
// segments that are placed and clipped. The first tests use literal shapes, including degenerate
// input such as empty polygons, NaN and boxes without an inverse. The later ones put a clip stack
// between the geometry and the answer: a null stack means no clipping, while a built stack hides
// whatever its boundary does not keep. The closing fixture shares one clip and one placement, so
// its expected numbers are in world coordinates after placement.
TEST(PolygonContainsPoint, EdgesAndVerticesAreInsideWithinTheRelativeTolerance) {
  const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    const char* name;
    std::vector<Vec2> polygon;
    Vec2 point;
    bool expected;
  };
  const Case cases[] = {
      {"inside", square, {5, 5}, true},
      {"outside", square, {15, 5}, false},
      {"on an edge", square, {10, 4}, true},
      {"on a vertex", square, {0, 0}, true},
      {"on the closing edge", square, {0, 7}, true},
      {"1e-10 outside an edge of length 10", square, {10 + 1e-10, 5}, true},
      {"1e-6 outside an edge of length 10", square, {10 + 1e-6, 5}, false},
      {"beyond an edge's end on its line", square, {12, 0}, false},
      {"two vertices contain nothing", {{0, 0}, {10, 0}}, {5, 0}, false},
      {"empty", {}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(polygonContainsPoint(c.polygon, c.point), c.expected);
  }
}

TEST(IsValidSelectionPolygon, SimpleFiniteAndWithArea) {
  struct Case {
    const char* name;
    std::vector<Vec2> polygon;
    bool expected;
  };
  // Both windings pass because only a non-zero area counts: the two triangles have signed areas 6
  // and -6, while the collinear row has 0. The figure of eight has no edges crossing midway. It
  // fails because (2, 2) is visited twice by edges that are not neighbours.
  const Case cases[] = {
      {"anticlockwise triangle", {{0, 0}, {4, 0}, {0, 3}}, true},
      {"clockwise triangle", {{0, 0}, {0, 3}, {4, 0}}, true},
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true},
      {"figure of eight through a shared vertex",
       {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}},
       false},
      {"bow tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, false},
      {"repeated consecutive vertex", {{0, 0}, {4, 0}, {4, 0}, {0, 3}}, false},
      {"NaN coordinate", {{0, 0}, {4, kNaN}, {0, 3}}, false},
      {"infinite coordinate", {{0, 0}, {kInf, 0}, {0, 3}}, false},
      {"two vertices", {{0, 0}, {4, 0}}, false},
      {"collinear", {{0, 0}, {2, 0}, {4, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidSelectionPolygon(c.polygon), c.expected);
  }
}

TEST(SegmentsIntersect, CrossingsAndTouches) {
  EXPECT_TRUE(segmentsIntersect({0, 0}, {4, 4}, {0, 4}, {4, 0}));
  EXPECT_TRUE(segmentsIntersect({0, 0}, {4, 0}, {2, 0}, {2, 5}));  // T junction
  EXPECT_TRUE(segmentsIntersect({0, 0}, {4, 0}, {4, 0}, {6, 3}));  // shared end
  EXPECT_TRUE(segmentsIntersect({0, 0}, {4, 0}, {2, 0}, {6, 0}));  // overlapping
  // Collinear segments still need overlapping spans: the first ends at x 4 and the second starts
  // at x 5.
  EXPECT_FALSE(segmentsIntersect({0, 0}, {4, 0}, {5, 0}, {6, 0}));
  EXPECT_FALSE(segmentsIntersect({0, 0}, {4, 0}, {0, 1}, {4, 1}));
  // The carrying lines meet at (1.5, 1.5), which is on the first segment but before the start of
  // the second, so a test of lines alone would wrongly report a hit.
  EXPECT_FALSE(segmentsIntersect({0, 0}, {4, 4}, {3, 0}, {5, -2}));
}

TEST(PolygonTouchesSegment, InsideEndOrCrossedEdge) {
  const std::vector<Vec2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // No edge is crossed here, so the answer can only come from an end lying inside. The next line
  // is the reverse: both ends are outside and only the crossings at x 0 and x 10 count.
  EXPECT_TRUE(polygonTouchesSegment(square, {2, 2}, {3, 3}));
  EXPECT_TRUE(polygonTouchesSegment(square, {-5, 5}, {15, 5}));
  // Reaching the corner (0, 10) from outside is enough, as boundary points count as inside.
  EXPECT_TRUE(polygonTouchesSegment(square, {-5, 10}, {0, 10}));
  EXPECT_FALSE(polygonTouchesSegment(square, {-5, -5}, {-1, 20}));
  EXPECT_FALSE(polygonTouchesSegment({}, {0, 0}, {1, 1}));
}

TEST(BoxCornerInRings, HolesAreOutsideAndHiddenCornersSkipped) {
  const std::vector<std::vector<Vec2>> rings{{{0, 0}, {20, 0}, {20, 20}, {0, 20}},
                                             {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
  // Every corner lies in both rings, and being inside two of them cancels out.
  EXPECT_FALSE(boxCornerInRings({6, 6, 14, 14}, rings, nullptr));  // all corners in the hole
  EXPECT_TRUE(boxCornerInRings({2, 2, 10, 10}, rings, nullptr));   // (2, 2) between the two
  EXPECT_FALSE(boxCornerInRings({30, 30, 40, 40}, rings, nullptr));
  EXPECT_FALSE(boxCornerInRings({2, 2, 3, 3}, {}, nullptr));

  // A clip keeping only x >= 100 hides every corner of the box.
  const XclipBoundary keep = makeClipStackEntry(
      true, false, std::vector<Vec2>{{100, -100}, {200, -100}, {200, 100}, {100, 100}}, 1);
  // The entry stores the address of the boundary, so the boundary has to outlive the entry.
  const ClipStackEntry entry{&keep, AffineFunction2D{}, 1};
  const ClipStack clip = buildClipStack(std::span<const ClipStackEntry>(&entry, 1));
  EXPECT_FALSE(boxCornerInRings({2, 2, 3, 3}, rings, &clip));
  // A stack without entries hides nothing, so the box rejected under the clip above is accepted
  // again, just as with a null stack.
  const ClipStack noEntries;
  EXPECT_TRUE(boxCornerInRings({2, 2, 3, 3}, rings, &noEntries));
}

TEST(TransformBox, BoundsOfPlacedCornersAndNoInverseGivesEmpty) {
  // The values are origin, x axis and y axis, so (x, y) goes to (10 - y, x). The corner (2, 1)
  // lands on (9, 2), which gives the bounds 9..10 by 0..2 expected below.
  const AffineFunction2D rotate{10, 0, 0, 1, -1, 0};  // 90 degrees, then (10, 0)
  EXPECT_EQ(transformBox({0, 0, 2, 1}, rotate), (Aabb2{9, 0, 10, 2}));
  EXPECT_EQ(inverseTransformBox({9, 0, 10, 2}, rotate), (Aabb2{0, 0, 2, 1}));
  EXPECT_EQ(transformBox(Aabb2::empty(), rotate), Aabb2::empty());
  // The y axis is the zero vector, so the determinant is 0 and no inverse exists. The result must
  // be an invalid box, not one built from infinities.
  const AffineFunction2D flattened{0, 0, 1, 0, 0, 0};  // y scaled by 0
  EXPECT_FALSE(inverseTransformBox({0, 0, 1, 1}, flattened).isValid());
  EXPECT_FALSE(inverseTransformBox(Aabb2::empty(), AffineFunction2D{}).isValid());
}

class ClippedSegmentTest : public ::testing::Test {
 protected:
  // Keeps x within 0..10 (y within -100..100).
  XclipBoundary keep = makeClipStackEntry(
      true, false, std::vector<Vec2>{{0, -100}, {10, -100}, {10, 100}, {0, 100}}, 1);
  // Members are initialised in the order they are declared: the entry takes the address of the
  // boundary and the stack is built from the entry, so these three must keep this order.
  ClipStackEntry entry{&keep, AffineFunction2D{}, 1};
  ClipStack clip = buildClipStack(std::span<const ClipStackEntry>(&entry, 1));
  // Doubles x and moves by (-10, 0): entity x 0..10 lands on world -10..10.
  AffineFunction2D placement{-10, 0, 2, 0, 0, 1};
  // Passed to each call of a test in turn, so a result must not depend on pieces left behind by
  // the call before.
  std::vector<ClipSegment> pieces;
};

TEST_F(ClippedSegmentTest, TouchesOnlyThroughVisiblePieces) {
  // World x -8..-2 is on the placed line but outside the kept 0..10, so this box is touched only
  // when no clip is passed.
  const Aabb2 hiddenPart{-8, -1, -2, 1};
  const Aabb2 visiblePart{2, -1, 4, 1};
  EXPECT_TRUE(clippedSegmentTouchesBox(placement, hiddenPart, nullptr, {0, 0}, {10, 0}, pieces));
  EXPECT_FALSE(clippedSegmentTouchesBox(placement, hiddenPart, &clip, {0, 0}, {10, 0}, pieces));
  EXPECT_TRUE(clippedSegmentTouchesBox(placement, visiblePart, &clip, {0, 0}, {10, 0}, pieces));
  EXPECT_FALSE(clippedSegmentTouchesBox(placement, {2, 5, 4, 6}, &clip, {0, 0}, {10, 0}, pieces));
}

TEST_F(ClippedSegmentTest, DistanceAndBoundsFollowTheVisiblePieces) {
  EXPECT_DOUBLE_EQ(clippedSegmentDistance(placement, nullptr, {-5, 3}, {0, 0}, {10, 0}, pieces),
                   3.0);
  // The nearest visible point is (0, 0), not (-4, 0) straight below the click, so the distance is
  // the hypotenuse of 4 and 3.
  EXPECT_DOUBLE_EQ(clippedSegmentDistance(placement, &clip, {-4, 3}, {0, 0}, {10, 0}, pieces), 5.0);
  EXPECT_TRUE(
      std::isinf(clippedSegmentDistance(placement, &clip, {-4, 3}, {0, 0}, {2, 0}, pieces)));
  Aabb2 bounds;
  // Entity x 0..10 lands on world -10..10 and the clip cuts that to 0..10, so the bounds start at
  // 0.
  clippedSegmentBounds(placement, &clip, bounds, {0, 0}, {10, 0}, pieces);
  EXPECT_EQ(bounds, (Aabb2{0, 0, 10, 0}));
  Aabb2 unclipped;
  clippedSegmentBounds(placement, nullptr, unclipped, {0, 0}, {10, 0}, pieces);
  EXPECT_EQ(unclipped, (Aabb2{-10, 0, 10, 0}));
  Aabb2 none;
  // Entity x 0..2 lands on world -10..-6, all of it hidden. Nothing is added and the box stays
  // invalid, matching the infinite distance above.
  clippedSegmentBounds(placement, &clip, none, {0, 0}, {2, 0}, pieces);
  EXPECT_FALSE(none.isValid());
}

}  // namespace
}  // namespace kv
