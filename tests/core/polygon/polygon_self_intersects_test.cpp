// Exact simplicity tests of vertex outlines and of edge loops.
#include "core/polygon/polygon_self_intersects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv {
namespace {

TEST(PolygonSelfIntersects, CasesOfSimpleAndNonSimpleOutlines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool intersects;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, true},
      {"vertex in mid-edge", {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}, false},
      {"edge touches a far edge at a point", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, true},
      {"spike folding back on its edge", {{0, 0}, {2, 0}, {1, 0}, {1, 1}}, true},
      {"zero-length edge", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}, true},
      {"non-finite vertex", {{0, 0}, {1, 0}, {nan, 1}}, true},
      {"two points", {{0, 0}, {1, 0}}, true},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(polygonSelfIntersects(c.points.size(), c.points), c.intersects);
  }
}

TEST(PolygonSelfIntersects, UsesOnlyTheGivenCount) {
  // A closing vertex equal to the first is left out by the caller.
  const std::vector<Vec2> closed{{0, 0}, {1, 0}, {1, 1}, {0, 0}};
  EXPECT_FALSE(polygonSelfIntersects(3, closed));
  EXPECT_TRUE(polygonSelfIntersects(4, closed));
  EXPECT_TRUE(polygonSelfIntersects(5, closed));
}

TEST(PolygonSelfIntersects, LargeSimpleCircleIsSimple) {
  std::vector<Vec2> circle;
  for (int i = 0; i < 2000; ++i) {
    const double angle = 2 * M_PI * i / 2000;
    circle.push_back({std::cos(angle), std::sin(angle)});
  }
  EXPECT_FALSE(polygonSelfIntersects(circle.size(), circle));
  std::swap(circle[10], circle[1500]);
  EXPECT_TRUE(polygonSelfIntersects(circle.size(), circle));
}

TEST(EdgeLoopSelfIntersects, ReadsEdgesThroughTheLoopTable) {
  // Records of five doubles (x0, y0, x1, y1, extra); the loop lists a square's edges out of
  // order in the table, starting at position 1 of the index list.
  const std::vector<double> table{
      1, 1, 0, 1, 0,  // 0: top
      0, 0, 1, 0, 0,  // 1: bottom
      0, 1, 0, 0, 0,  // 2: left
      1, 0, 1, 1, 0,  // 3: right
      0, 0, 1, 1, 0,  // 4: diagonal
  };
  const std::vector<std::uint32_t> square{99, 1, 3, 0, 2};
  EXPECT_FALSE(edgeLoopSelfIntersects(4, {table, 5, square, 1}));
  const std::vector<std::uint32_t> crossing{1, 3, 4, 2};
  EXPECT_TRUE(edgeLoopSelfIntersects(4, {table, 5, crossing, 0}));
  const std::vector<std::uint32_t> outOfRange{1, 3, 0, 7};
  EXPECT_TRUE(edgeLoopSelfIntersects(4, {table, 5, outOfRange, 0}));
  EXPECT_TRUE(edgeLoopSelfIntersects(4, {table, 5, square, 2}));
}

}  // namespace
}  // namespace kv
