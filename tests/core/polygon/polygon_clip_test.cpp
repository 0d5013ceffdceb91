// Signed area, the half-plane clip and the clean-up of clipped pieces.
#include "core/polygon/polygon_clip.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

const std::vector<Vec2> kUnitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(TwiceSignedArea, SignFollowsOrientation) {
  EXPECT_DOUBLE_EQ(twiceSignedArea(kUnitSquare), 2.0);
  const std::vector<Vec2> clockwise(kUnitSquare.rbegin(), kUnitSquare.rend());
  EXPECT_DOUBLE_EQ(twiceSignedArea(clockwise), -2.0);
  EXPECT_EQ(twiceSignedArea({}), 0.0);
}

TEST(ClipPolygonToHalfPlane, KeepsTheChosenSide) {
  // The vertical line x = 0.5 pointing up: left is x < 0.5.
  const std::vector<Vec2> left = clipPolygonToHalfPlane(kUnitSquare, {0.5, 0}, {0.5, 1}, true);
  const std::vector<Vec2> right = clipPolygonToHalfPlane(kUnitSquare, {0.5, 0}, {0.5, 1}, false);
  EXPECT_NEAR(twiceSignedArea(left), 1.0, 1e-12);
  EXPECT_NEAR(twiceSignedArea(right), 1.0, 1e-12);
  for (Vec2 p : left)
    EXPECT_LE(p.x, 0.5);
  for (Vec2 p : right)
    EXPECT_GE(p.x, 0.5);
}

TEST(ClipPolygonToHalfPlane, TriangleOnTheKeptSideComesBackUnchanged) {
  const std::vector<Vec2> triangle{{0, 1}, {1, 1}, {0, 2}};
  EXPECT_EQ(clipPolygonToHalfPlane(triangle, {0, 0}, {1, 0}, true), triangle);
}

TEST(ClipPolygonToHalfPlane, TouchingOnlyAtAVertexLeavesNothing) {
  // The triangle lies above y = 0 and touches it at (0, 0); keeping the right side (below)
  // leaves a degenerate sliver that the clean-up removes.
  const std::vector<Vec2> triangle{{0, 0}, {1, 1}, {-1, 1}};
  EXPECT_TRUE(clipPolygonToHalfPlane(triangle, {0, 0}, {1, 0}, false).empty());
  EXPECT_TRUE(clipPolygonToHalfPlane({}, {0, 0}, {1, 0}, true).empty());
}

TEST(CleanClippedPiece, DropsNearDuplicatesAndSlivers) {
  std::vector<Vec2> piece{{0, 0}, {1e-11, 0}, {1, 0}, {1, 1}, {1e-11, 1e-11}};
  cleanClippedPiece(piece);
  EXPECT_EQ(piece, (std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}));
  std::vector<Vec2> flat{{0, 0}, {1, 0}, {2, 0}};
  cleanClippedPiece(flat);
  EXPECT_TRUE(flat.empty());
}

}  // namespace
}  // namespace kv
