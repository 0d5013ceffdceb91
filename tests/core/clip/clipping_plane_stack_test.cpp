// Clipping planes: preparation, point and box tests, segment and polygon clips.
#include "core/clip/clipping_plane_stack.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

// Keeps x >= 1 in world coordinates, stated in a placement shifted by (1, 0).
ClippingPlaneStackEntry keepRightOfOne() {
  // The local origin lands on (1, 0). The normal points to the kept side, and its length of 3 must
  // not matter.
  return {{0, 0}, {3, 0}, AffineFunction2D::translation({1, 0})};
}

TEST(BuildClippingPlaneStack, SkipsUnusableEntries) {
  AffineFunction2D flat;
  // A zero x scale flattens the plane to a line, so this placement has no inverse.
  flat.m00 = 0;
  const std::vector<ClippingPlaneStackEntry> entries{
      keepRightOfOne(), {{0, 0}, {0, 0}, {}}, {{0, 0}, {1, 0}, flat}};
  const ClippingPlaneStack stack = buildClippingPlaneStack(entries);
  ASSERT_EQ(stack.planes.size(), 1u);
  EXPECT_EQ(stack.planes[0].unitNormal, (Vec2{1, 0}));
  EXPECT_EQ(stack.planes[0].worldToLocal.tx, -1.0);
}

TEST(ClippingPlaneStack, PointsAndBoxes) {
  const ClippingPlaneStack stack =
      buildClippingPlaneStack(std::vector<ClippingPlaneStackEntry>{keepRightOfOne()});
  EXPECT_TRUE(stack.containsPoint({1, 5}));
  // A point 1e-13 outside still counts as inside, so the test has a small tolerance.
  EXPECT_TRUE(stack.containsPoint({1 - 1e-13, 5}));
  EXPECT_FALSE(stack.containsPoint({0.9, 5}));
  EXPECT_TRUE(stack.boxMayBeVisible({0, 0, 2, 2}));
  EXPECT_FALSE(stack.boxMayBeVisible({-3, 0, 0.5, 2}));
  EXPECT_TRUE(ClippingPlaneStack{}.containsPoint({-1e9, 0}));
}

TEST(ClippingPlaneStack, ClipSegment) {
  const ClippingPlaneStack stack =
      buildClippingPlaneStack(std::vector<ClippingPlaneStackEntry>{keepRightOfOne()});
  std::array<Vec2, 2> out{Vec2{7, 7}, Vec2{7, 7}};
  ASSERT_TRUE(stack.clipSegment({0, 0}, {3, 0}, out));
  EXPECT_EQ(out[0], (Vec2{1, 0}));
  EXPECT_EQ(out[1], (Vec2{3, 0}));
  // Reversing the segment keeps its direction in the output, so now the second end is the one cut.
  ASSERT_TRUE(stack.clipSegment({3, 0}, {-1, 0}, out));
  EXPECT_EQ(out[1], (Vec2{1, 0}));
  // A fully hidden segment returns false and leaves the output of the previous call untouched.
  EXPECT_FALSE(stack.clipSegment({-2, 0}, {0, 4}, out));
  EXPECT_EQ(out[1], (Vec2{1, 0}));
}

TEST(ClippingPlaneStack, ClipPolygonBySeveralPlanes) {
  // The second plane keeps y <= 3, so together they cut the 4 by 4 square to x = 1..4 and y =
  // 0..3.
  const std::vector<ClippingPlaneStackEntry> entries{keepRightOfOne(), {{0, 3}, {0, -1}, {}}};
  const ClippingPlaneStack stack = buildClippingPlaneStack(entries);
  std::vector<Vec2> out;
  stack.clipPolygon(out, std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  // The walk starts from the last vertex, so the crossing on the left edge comes first.
  EXPECT_EQ(out, (std::vector<Vec2>{{1, 3}, {1, 0}, {4, 0}, {4, 3}}));
  // The triangle has no point beyond x = 0, so the result is empty and the old vertices are
  // removed.
  stack.clipPolygon(out, std::vector<Vec2>{{-3, 0}, {0, 0}, {0, 1}});
  EXPECT_TRUE(out.empty());
  const std::vector<Vec2> triangle{{-3, 0}, {0, 0}, {0, 1}};
  ClippingPlaneStack{}.clipPolygon(out, triangle);
  EXPECT_EQ(out, triangle);
}

}  // namespace
}  // namespace kv
