// Ear clipping: orientation of the output, areas, and the outlines it cannot cut.
#include "core/polygon/triangulate_polygon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/polygon/polygon_clip.h"

namespace kv {
namespace {

// Signed areas are summed, so a clockwise triangle would lower the total instead of passing
// unnoticed.
double totalTwiceArea(const std::vector<Triangle>& triangles) {
  double sum = 0;
  for (const Triangle& t : triangles)
    sum += twiceSignedArea(t);
  return sum;
}

// The strict comparison refuses zero-area triangles as well as clockwise ones.
void expectAllCounterClockwise(const std::vector<Triangle>& triangles) {
  for (const Triangle& t : triangles)
    EXPECT_GT(twiceSignedArea(t), 0.0);
}

TEST(TriangulatePolygon, SquaresOfEitherOrientationGiveTwoCounterClockwiseTriangles) {
  const std::vector<Vec2> ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const std::vector<Vec2> cw(ccw.rbegin(), ccw.rend());
  for (const auto& square : {ccw, cw}) {
    std::vector<Triangle> triangles;
    ASSERT_TRUE(triangulatePolygon(square, triangles));
    ASSERT_EQ(triangles.size(), 2u);
    expectAllCounterClockwise(triangles);
    // The square has area 4, so the doubled sum is 8 for either input orientation.
    EXPECT_DOUBLE_EQ(totalTwiceArea(triangles), 8.0);
  }
}

TEST(TriangulatePolygon, ConcaveOutlineIsCoveredExactly) {
  // An L shape: the reflex corner at (1, 1) must not become an ear.
  const std::vector<Vec2> l{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  std::vector<Triangle> triangles;
  ASSERT_TRUE(triangulatePolygon(l, triangles));
  // Six vertices give 6 - 2 = 4 triangles; the area is 2 + 1 = 3, so the doubled sum below is 6.
  EXPECT_EQ(triangles.size(), 4u);
  expectAllCounterClockwise(triangles);
  EXPECT_DOUBLE_EQ(totalTwiceArea(triangles), 6.0);
}

TEST(TriangulatePolygon, AppendsToExistingTriangles) {
  // A triangle already in the output must stay first, with new ones added behind it.
  std::vector<Triangle> triangles{Triangle{Vec2{9, 9}, Vec2{10, 9}, Vec2{9, 10}}};
  ASSERT_TRUE(triangulatePolygon(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}, triangles));
  EXPECT_EQ(triangles.size(), 2u);
  EXPECT_EQ(triangles[0][0], (Vec2{9, 9}));
}

TEST(TriangulatePolygon, ThreePointsAlwaysGiveOneTriangle) {
  std::vector<Triangle> triangles;
  // Three collinear points are still accepted, so callers can receive a triangle of zero area;
  // four collinear points are refused in the next test.
  ASSERT_TRUE(triangulatePolygon(std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}}, triangles));
  EXPECT_EQ(triangles.size(), 1u);
}

TEST(TriangulatePolygon, RefusesTooFewOrCollinearPoints) {
  std::vector<Triangle> triangles;
  EXPECT_FALSE(triangulatePolygon(std::vector<Vec2>{{0, 0}, {1, 0}}, triangles));
  EXPECT_FALSE(triangulatePolygon(std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, triangles));
  EXPECT_TRUE(triangles.empty());
}

TEST(TriangulatePolygon, ManySidedStarKeepsItsArea) {
  std::vector<Vec2> star;
  const int points = 50;
  for (int i = 0; i < 2 * points; ++i) {
    const double angle = M_PI * i / points;
    // The radii alternate, so the 50 inner vertices at radius 4 are reflex and cannot be cut as
    // ears at the start.
    const double radius = i % 2 == 0 ? 10.0 : 4.0;
    star.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  std::vector<Triangle> triangles;
  ASSERT_TRUE(triangulatePolygon(star, triangles));
  // 100 vertices give 98 triangles.
  EXPECT_EQ(triangles.size(), star.size() - 2);
  expectAllCounterClockwise(triangles);
  EXPECT_NEAR(totalTwiceArea(triangles), twiceSignedArea(star), 1e-9);
}

}  // namespace
}  // namespace kv
