// Rectangles, circles, three-point arcs, revision clouds and the sign of surface loops.
#include "core/command_geometry/command_shapes.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "core/command_geometry/grid_frame.h"
#include "core/command_geometry/hatch_loop_sign.h"
#include "core/command_geometry/revision_cloud.h"
#include "core/store/geometry_store.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;

// Checks outline builders on small shapes whose points can be worked out by hand. The rectangle,
// circle and arc functions return a result that may be empty, so their results are asserted before
// being dereferenced. Points that need trigonometry go through this helper with a slack of 1e-12,
// while points expected to be exact are compared with ==. The last test puts nested loops into a
// GeometryStore and reads their signs back by surface id and loop index.
void expectNear(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
}

TEST(RotatedRectangle, CornersInTheFrameAndRefusals) {
  // The frame's origin at (50, 50) does not move the corners: only its angle matters here, and at
  // 0 they stay on the axes.
  const auto plain = rotatedRectangle({1, 1}, 3, 2, GridFrame{{50, 50}, 0}, 1e-12);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (std::vector<Vec2>{{1, 1}, {4, 1}, {4, 3}, {1, 3}}));
  // A quarter turn sends the width along (0, 1) and the height along (-1, 0), so 2 by 1 reaches
  // (0, 2) and then (-1, 2).
  const auto turned = rotatedRectangle({0, 0}, 2, 1, GridFrame{{}, kPi / 2}, 1e-12);
  ASSERT_TRUE(turned);
  expectNear((*turned)[1], {0, 2});
  expectNear((*turned)[2], {-1, 2});
  // A negative width is accepted and runs the rectangle to the other side of the first corner.
  const auto mirrored = rotatedRectangle({0, 0}, -2, 1, GridFrame{}, 1e-12);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ((*mirrored)[1], (Vec2{-2, 0}));
  // A side exactly as long as the last argument is already refused; it must be longer.
  EXPECT_FALSE(rotatedRectangle({0, 0}, 1e-12, 1, GridFrame{}, 1e-12));
  EXPECT_FALSE(rotatedRectangle({0, 0}, 1, 0, GridFrame{}, 1e-12));
  EXPECT_FALSE(
      rotatedRectangle({std::numeric_limits<double>::quiet_NaN(), 0}, 1, 1, GridFrame{}, 1e-12));
}

TEST(CircleToPolygon, PointsAndRefusals) {
  const auto circle = circleToPolygon({10, 20}, 5);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->size(), 128u);
  EXPECT_EQ(circle->front(), (Vec2{15, 20}));
  // Point 32 of 128 is a quarter turn: 32 * 360 / 128 = 90 degrees.
  expectNear((*circle)[32], {10, 25});
  EXPECT_FALSE(circleToPolygon({0, 0}, 1e-12));
  EXPECT_FALSE(circleToPolygon({0, 0}, std::numeric_limits<double>::infinity()));
}

TEST(ArcThroughThreePoints, PieceCountsAndDirection) {
  const auto half = arcThroughThreePoints({1, 0}, {0, 1}, {-1, 0});
  ASSERT_TRUE(half);
  // 180 degrees in 36 pieces is 5 degrees each, so index 18 is the middle of the arc.
  ASSERT_EQ(half->size(), 37u);
  EXPECT_EQ(half->front(), (Vec2{1, 0}));
  EXPECT_EQ(half->back(), (Vec2{-1, 0}));
  expectNear((*half)[18], {0, 1});

  const double a = kPi / 180.0;
  const auto tiny =
      arcThroughThreePoints({1, 0}, {std::cos(a / 2), std::sin(a / 2)}, {std::cos(a), std::sin(a)});
  ASSERT_TRUE(tiny);
  // One degree would need a single piece at 5 degrees each; four pieces show that there is a lower
  // limit.
  EXPECT_EQ(tiny->size(), 5u);

  // Given clockwise, the arc runs clockwise: through (0, -1), not (0, 1).
  const auto clockwise = arcThroughThreePoints({1, 0}, {0, -1}, {-1, 0});
  ASSERT_TRUE(clockwise);
  expectNear((*clockwise)[18], {0, -1});

  // Points on one line, or all in one place, fix no circle.
  EXPECT_FALSE(arcThroughThreePoints({0, 0}, {1, 1}, {2, 2}));
  EXPECT_FALSE(arcThroughThreePoints({0, 0}, {0, 0}, {0, 0}));
}

TEST(RevisionCloud, PiecesPerSideAndRefusals) {
  const std::vector<Vec2> cloud = revisionCloudRectangle({100, 50}, {0, 0}, 50);
  // Sides of 100 and 50 with arcs of 50 give 2 + 1 + 2 + 1 = 6 scallops of six points. The corners
  // are passed in reverse, yet the outline starts at the lower left one.
  ASSERT_EQ(cloud.size(), 36u);
  EXPECT_EQ(cloud.front(), (Vec2{0, 0}));
  // The first scallop bulges below the bottom side.
  EXPECT_LT(cloud[3].y, 0.0);
  EXPECT_EQ(cloud[6], (Vec2{50, 0}));
  EXPECT_TRUE(revisionCloudRectangle({0, 0}, {1e-9, 10}, 50).empty());
  EXPECT_TRUE(revisionCloudRectangle({0, 0}, {10, 10}, 0).empty());
  EXPECT_TRUE(
      revisionCloudRectangle({0, 0}, {10, 10}, std::numeric_limits<double>::quiet_NaN()).empty());
  std::vector<Vec2> side;
  // A side of no length adds nothing to the caller's vector.
  appendCloudArcs(side, {0, 0}, {0, 0}, {0, 1}, 1);
  EXPECT_TRUE(side.empty());
}

TEST(HatchLoopSign, OuterLoopsAndHoles) {
  GeometryStore store;
  // The loops all run counter-clockwise, so the sign has to come from nesting and not from
  // direction.
  const std::vector<std::vector<Vec2>> loops = {
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
      {{2, 2}, {8, 2}, {8, 8}, {2, 8}},
      {{4, 4}, {6, 4}, {6, 6}, {4, 6}},
  };
  const std::uint64_t surface = store.addSurface(loops, {}, {});
  EXPECT_EQ(hatchLoopSign(store, surface, 0), 1.0);
  EXPECT_EQ(hatchLoopSign(store, surface, 1), -1.0);
  // Inside a hole inside the outer loop: an island.
  EXPECT_EQ(hatchLoopSign(store, surface, 2), 1.0);
  EXPECT_FALSE(hatchLoopSign(store, surface, 3));
  Vec2 a, b{1, 1};
  // A line's id and an id never handed out both give no sign, just like a loop index past the end.
  EXPECT_FALSE(hatchLoopSign(store, store.addLine(a, b, {}), 0));
  EXPECT_FALSE(hatchLoopSign(store, 999, 0));
}

}  // namespace
}  // namespace kv
