// Pick distances and crossing tests of placed imported-DWG leaves.
#include "commands/selection/semantic_leaf_hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kPi;

// Checks semanticLeafPickDistance and semanticLeafTouchesBox on leaves made by hand, without a
// document or store. Small builders fill a primitive, leafOf wraps it with its bounds, and the
// tests then vary the attribute text, transform, bounds or clip. An infinite distance means the
// leaf cannot be picked. The view keeps a pointer to the primitive, so the primitive must outlive
// it, and later changes to the primitive show through the view.
DwgSemanticLeafView leafOf(const DwgSemanticPrimitive& primitive, const Aabb2& bounds) {
  DwgSemanticLeafView leaf;
  leaf.primitive = &primitive;
  leaf.bounds = bounds;
  return leaf;
}

// One millionth of a unit wide, far below the smallest gap between chord and arc tested here
// (0.1209), so a box on one cannot reach the other.
Aabb2 tinyBoxAt(Vec2 p) {
  return {p.x - 0.5e-6, p.y - 0.5e-6, p.x + 0.5e-6, p.y + 0.5e-6};
}

Vec2 polar(double radius, double angle) {
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

// Angles are in radians. The centre is left at its default, and the tests expect it at the origin
// because polar() measures from there.
DwgSemanticPrimitive arc(double radius, double start, double end) {
  DwgSemanticPrimitive p;
  p.kind = DwgPrimitiveKind::Arc;
  p.radius = radius;
  p.startAngle = start;
  p.endAngle = end;
  return p;
}

// The crossing chord count shows where the first chord's midpoint is crossed but the true arc
// beside it (beyond the chord's sagitta) is not.
TEST(SemanticLeafTouchesBox, ArcChordCountFollowsSweepWithinLimits) {
  struct Case {
    double radius;
    double sweep;
    int chords;
  };
  for (const Case& c : {Case{1000, 2 * kPi, 202}, Case{1e6, 0.1, 16}, Case{1e6, 100, 2048}}) {
    SCOPED_TRACE(c.sweep);
    const DwgSemanticPrimitive p = arc(c.radius, 0, c.sweep);
    // The bounds cover the full circle whatever the sweep, so the chords decide the result and not
    // the bounds check.
    const DwgSemanticLeafView leaf = leafOf(p, {-c.radius, -c.radius, c.radius, c.radius});
    const double step = c.sweep / c.chords;
    // Middle of the first chord if the sweep is cut into c.chords equal parts. Another count would
    // move that chord away from the tiny box.
    const Vec2 chordMid = (polar(c.radius, 0) + polar(c.radius, step)) * 0.5;
    EXPECT_TRUE(semanticLeafTouchesBox(leaf, tinyBoxAt(chordMid)));
    EXPECT_FALSE(semanticLeafTouchesBox(leaf, tinyBoxAt(polar(c.radius, step / 2))));
  }
  // Sagitta of the full circle's chords: the true arc lies 0.1209 outside them.
  const double sagitta = 1000 * (1 - std::cos(kPi / 202));
  EXPECT_NEAR(sagitta, 0.1209, 1e-4);

  // A sweep far beyond the integer range is capped at 2048 chords without overflow.
  const DwgSemanticPrimitive huge = arc(10, 0, 1e15);
  const DwgSemanticLeafView leaf = leafOf(huge, {-10, -10, 10, 10});
  // 1e15 / 2048 is exactly 488281250000 radians, so the division adds no rounding that could move
  // the chord's end.
  const Vec2 chordMid = (polar(10, 0) + polar(10, 1e15 / 2048)) * 0.5;
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, tinyBoxAt(chordMid)));
}

TEST(SemanticLeafPickDistance, ArcIsMeasuredToSixtyFourChords) {
  const DwgSemanticPrimitive p = arc(100, 0, 2 * kPi);
  const DwgSemanticLeafView leaf = leafOf(p, {-100, -100, 100, 100});
  // A full circle in 64 chords has steps of pi / 32, so pi / 64 is halfway along the first one.
  // There the circle lies 100 * (1 - cos(pi / 64)) = 0.12045 outside the chord.
  EXPECT_NEAR(semanticLeafPickDistance(leaf, polar(100, kPi / 64), 1.0), 0.12045, 1e-5);
  // Angle 0 is a chord end, which lies on the circle itself.
  EXPECT_NEAR(semanticLeafPickDistance(leaf, polar(100, 0), 1.0), 0.0, 1e-9);
}

TEST(SemanticLeafTouchesBox, BoxInBoundsTouchingNothingDoesNotCross) {
  DwgSemanticPrimitive p;
  p.kind = DwgPrimitiveKind::Segment;
  p.firstPoint = {0, 0};
  p.secondPoint = {10, 10};
  const DwgSemanticLeafView leaf = leafOf(p, {0, 0, 10, 10});
  // The box overlaps the bounds, but its highest y (3) is below its lowest x (7), so the line y =
  // x passes it by.
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {7, 1, 9, 3}));
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {4, 4, 6, 6}));
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {20, 20, 30, 30}));  // outside the bounds
  DwgSemanticLeafView noPrimitive = leaf;
  noPrimitive.primitive = nullptr;
  EXPECT_FALSE(semanticLeafTouchesBox(noPrimitive, {4, 4, 6, 6}));
  EXPECT_EQ(semanticLeafPickDistance(noPrimitive, {5, 5}, 1), kInf);
}

DwgSemanticPrimitive text(const std::string& content, double height, double width,
                          Vec2 insertion = {0, 0}) {
  DwgSemanticPrimitive p;
  p.kind = DwgPrimitiveKind::Text;
  p.firstPoint = insertion;
  p.text = content;
  p.textHeight = height;
  p.textWidth = width;
  return p;
}

TEST(SemanticLeafText, EmptyTextIsNeverHitAndOwnTextSizesTheRectangle) {
  const DwgSemanticPrimitive empty = text("", 1, 0);
  DwgSemanticLeafView leaf = leafOf(empty, {0, 0, 10, 10});
  EXPECT_EQ(semanticLeafPickDistance(leaf, {0.1, 0.1}, 1), kInf);
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {-1, -1, 10, 10}));

  // The attribute value replaces the text: ten bytes on an empty primitive text.
  const std::string own = "0123456789";
  leaf.attributeText = &own;
  // With width 0 the rectangle is sized from the bytes: 10 * 0.72 * height 1 = 7.2. So 7.1 is
  // inside and 7.3 outside, and the tiny tolerance cannot bridge the 0.1 between.
  EXPECT_EQ(semanticLeafPickDistance(leaf, {7.1, 0.5}, 1e-9), 0.0);
  EXPECT_EQ(semanticLeafPickDistance(leaf, {7.3, 0.5}, 1e-9), kInf);
}

TEST(SemanticLeafText, TinyAndTenByteRectangles) {
  // Width and height 0, one byte: a 1e-6 square grown by the tolerance over the scale (2).
  const DwgSemanticPrimitive one = text("A", 0, 0);
  DwgSemanticLeafView leaf = leafOf(one, {0, 0, 1, 1});
  leaf.transform = {0, 0, 2, 0, 0, 2};
  // In the text's own units the tolerance is 1.0 / 2 = 0.5 and the point is at 0.450001, inside
  // 0.500001. The next point is at 0.550001 and misses.
  EXPECT_EQ(semanticLeafPickDistance(leaf, {2e-6 + 0.9, 0}, 1.0), 0.0);   // 1e-6 + 0.5 * 2 > 0.9
  EXPECT_EQ(semanticLeafPickDistance(leaf, {2e-6 + 1.1, 0}, 1.0), kInf);  // beyond 1.0 + 2e-6

  // Ten bytes, height 2: 14.4 wide for both the pick and the crossing.
  const DwgSemanticPrimitive ten = text("0123456789", 2, 0);
  leaf = leafOf(ten, {0, 0, 14.4, 2});
  EXPECT_EQ(semanticLeafPickDistance(leaf, {14.3, 1}, 1e-9), 0.0);
  EXPECT_EQ(semanticLeafPickDistance(leaf, {14.5, 1}, 1e-9), kInf);
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {14.3, 0.5, 14.35, 0.6}));  // box inside the rectangle
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {14.3, -1, 20, 3}));        // crosses the right edge
  // Widened so that the next box passes the bounds check and the text's right edge at 14.4 has to
  // reject it.
  leaf.bounds = {0, 0, 20, 2};
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {14.5, 0.5, 15, 0.6}));

  // A transform with no inverse: crossed, never picked.
  leaf.transform = {0, 0, 1, 0, 0, 0};
  EXPECT_EQ(semanticLeafPickDistance(leaf, {1, 0}, 1), kInf);
  // The rectangle collapses onto the x axis, and this box still meets that line. Picking needs the
  // inverse to bring the point into text space; crossing does not.
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {-1, -1, 1, 1}));
}

DwgSemanticPrimitive squareFillWithHole() {
  DwgSemanticPrimitive p;
  p.kind = DwgPrimitiveKind::Fill;
  // Both loops run counterclockwise, yet the inner one must be a hole, so its direction cannot be
  // what marks it as one.
  p.fillLoops = {{{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
  return p;
}

TEST(SemanticLeafFill, HoleGivesEdgeDistanceAndHiddenWipeoutIsNeverHit) {
  DwgSemanticPrimitive fill = squareFillWithHole();
  const DwgSemanticLeafView leaf = leafOf(fill, {0, 0, 20, 20});
  EXPECT_EQ(semanticLeafPickDistance(leaf, {2, 10}, 0.1), 0.0);
  // The nearest edge is the hole's at x = 5, 3 away. The distance is returned even though it
  // exceeds the tolerance of 0.1, so the caller has to compare the two.
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(leaf, {8, 10}, 0.1), 3.0);
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(leaf, {25, 10}, 0.1), 5.0);
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {1, 1, 2, 2}));    // inside the fill
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {8, 8, 9, 9}));   // inside the hole
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {14, 8, 16, 9}));  // across the hole's edge

  // The leaf points at this fill, so the change applies to the view made before it.
  fill.material.kind = kMaterialHiddenWipeout;
  EXPECT_EQ(semanticLeafPickDistance(leaf, {2, 10}, 0.1), kInf);
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {1, 1, 2, 2}));
}

class ClippedLeafTest : public ::testing::Test {
 protected:
  // Keeps x within 0..10.
  XclipBoundary keep = makeClipStackEntry(
      true, false, std::vector<Vec2>{{0, -100}, {10, -100}, {10, 100}, {0, 100}}, 1);
  // Holds the boundary's address, and clipped() passes on the address of this entry, so views must
  // not be used after the fixture is gone.
  ClipStackEntry entry{&keep, AffineFunction2D{}, 1};

  DwgSemanticLeafView clipped(const DwgSemanticPrimitive& primitive, const Aabb2& bounds) {
    DwgSemanticLeafView leaf = leafOf(primitive, bounds);
    leaf.clipEntries = &entry;
    leaf.clipEntryCount = 1;
    return leaf;
  }
};

TEST_F(ClippedLeafTest, HiddenPickPointsAreNeverHitAndLinesMeasureVisiblePieces) {
  DwgSemanticPrimitive point;
  point.kind = DwgPrimitiveKind::Point;
  point.firstPoint = {15, 0};
  // The pick is exactly on the point, but x = 15 is beyond the clip edge at 10.
  EXPECT_EQ(semanticLeafPickDistance(clipped(point, {15, 0, 15, 0}), {15, 0}, 1), kInf);
  EXPECT_FALSE(semanticLeafTouchesBox(clipped(point, {15, 0, 15, 0}), {14, -1, 16, 1}));
  point.firstPoint = {5, 0};
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(clipped(point, {5, 0, 5, 0}), {5, 1}, 1), 1.0);

  const DwgSemanticPrimitive words = text("ABCDEFGHIJKLMNOP", 1, 0, {5, 0});  // 11.52 wide
  const DwgSemanticLeafView textLeaf = clipped(words, {5, 0, 16.52, 1});
  EXPECT_EQ(semanticLeafPickDistance(textLeaf, {6, 0.5}, 0.1), 0.0);
  // 12 lies within the text, which runs from 5 to 16.52, but outside the clip.
  EXPECT_EQ(semanticLeafPickDistance(textLeaf, {12, 0.5}, 0.1), kInf);

  DwgSemanticPrimitive fill = squareFillWithHole();
  const DwgSemanticLeafView fillLeaf = clipped(fill, {0, 0, 20, 20});
  EXPECT_EQ(semanticLeafPickDistance(fillLeaf, {2, 10}, 0.1), 0.0);
  EXPECT_EQ(semanticLeafPickDistance(fillLeaf, {18, 10}, 0.1), kInf);

  DwgSemanticPrimitive line;
  line.kind = DwgPrimitiveKind::Segment;
  line.firstPoint = {-20, 0};
  line.secondPoint = {20, 0};
  const DwgSemanticLeafView lineLeaf = clipped(line, {-20, 0, 20, 0});
  // Unlike text and fills, a line can be measured from a hidden pick point: its visible piece ends
  // at x = 10, 5 away from 15.
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(lineLeaf, {15, 0}, 1), 5.0);
  // This box meets only the hidden stretch; the next one starts at 8 and so reaches the visible
  // part.
  EXPECT_FALSE(semanticLeafTouchesBox(lineLeaf, {12, -1, 14, 1}));
  EXPECT_TRUE(semanticLeafTouchesBox(lineLeaf, {8, -1, 14, 1}));
}

TEST_F(ClippedLeafTest, RaysAndPolylines) {
  DwgSemanticPrimitive ray;
  ray.kind = DwgPrimitiveKind::Ray;
  ray.firstPoint = {0, 0};
  ray.secondPoint = {1, 0};  // direction
  DwgSemanticLeafView leaf = leafOf(ray, {0, 0, 1e15, 0});
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(leaf, {50, 3}, 1), 3.0);
  // Behind the start the distance runs to the start point: sqrt(4 * 4 + 3 * 3) = 5, not the 3 to
  // the endless line.
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(leaf, {-4, 3}, 1), 5.0);
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {1e6, -1, 1e6 + 1, 1}));
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {-5, -1, -1, 1}));
  leaf = clipped(ray, {0, 0, 1e15, 0});
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(leaf, {5, 0.5}, 1), 0.5);
  EXPECT_EQ(semanticLeafPickDistance(leaf, {50, 0.5}, 1), kInf);  // hidden piece
  EXPECT_FALSE(semanticLeafTouchesBox(leaf, {50, -1, 51, 1}));    // a box the clip hides
  EXPECT_TRUE(semanticLeafTouchesBox(leaf, {8, -1, 12, 1}));

  DwgSemanticPrimitive path;
  path.kind = DwgPrimitiveKind::Polyline;
  path.points = {{0, 0}, {10, 0}, {10, 10}};
  const DwgSemanticLeafView open = leafOf(path, {0, 0, 10, 10});
  // The box lies on the diagonal from the last point back to the first, which is drawn only when
  // the path is closed.
  EXPECT_FALSE(semanticLeafTouchesBox(open, {4, 4, 6, 6}));
  // The bottom edge is 4 away and the right edge 8.
  EXPECT_DOUBLE_EQ(semanticLeafPickDistance(open, {2, 4}, 1), 4.0);
  path.closed = true;
  EXPECT_TRUE(semanticLeafTouchesBox(open, {4, 4, 6, 6}));
  // The closing edge is y = x, at a distance of |2 - 4| / sqrt(2) = sqrt(2) from the pick, so it
  // now beats the bottom edge.
  EXPECT_NEAR(semanticLeafPickDistance(open, {2, 4}, 1), std::sqrt(2.0), 1e-12);
}

}  // namespace
}  // namespace kv
