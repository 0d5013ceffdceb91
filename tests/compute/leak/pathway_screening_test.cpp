// Leak pathway screening: contours and the source's place among them, the grid limits, the
// diffusion's conservation and where mass leaves, and a repeatable order of equal masses.
#include "compute/leak/pathway_screening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "compute/leak/internal/leak_grid.h"

namespace kv::vqm_leak {
namespace {

using Walls = std::vector<WallSegment>;

// The closed square from (x0, y0) with the given side.
Walls square(double x0, double y0, double side) {
  // Each wall begins where the one before it ends and the last returns to the start. The loop
  // detection depends on these shared end points.
  const double x1 = x0 + side;
  const double y1 = y0 + side;
  return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

// The 10 by 10 room with a gap from x = 4 to 6 in its bottom wall.
Walls roomWithGap() {
  // The ends at (4, 0) and (6, 0) meet no other wall, so the five walls form one open chain and no
  // loop.
  return {{0, 0, 4, 0}, {6, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
}

// The counts must be those the grid was built with, since the sum covers exactly nx by ny cells.
double totalMass(const LeakGrid& grid, std::uint32_t nx, std::uint32_t ny) {
  double total = 0.0;
  for (std::uint32_t j = 0; j < ny; ++j)
    for (std::uint32_t i = 0; i < nx; ++i)
      total += grid.mass(i, j);
  return total;
}

TEST(LeakPathways, ClosedRoomKeepsEveryThingInside) {
  const PathwayResult result = simulatePathways(square(0, 0, 10), {5, 5}, 1.0, 500);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.closedBoundaries, 1u);
  EXPECT_EQ(result.openEdges, 0u);
  // The fraction must be exactly zero: walls stop the links outright, so not even a rounding
  // remainder may get out. Only the conservation error is given a tolerance.
  EXPECT_EQ(result.exteriorFraction, 0.0);
  EXPECT_TRUE(result.exits.empty());
  EXPECT_LT(result.conservationError, 1e-7);
  EXPECT_EQ(result.cellSize, 1.0);
  ASSERT_FALSE(result.cells.empty());
  for (const PathwayCell& cell : result.cells)
    EXPECT_FALSE(cell.exterior);
}

TEST(LeakPathways, OneIterationMovesTwentyTwoAcrossEachOpenLink) {
  // Origin (-6, -6): the source (5.2, 5.7) lies in cell (11, 11).
  LeakGrid grid(24, 24, 1.0, {-6, -6});
  // 5.2 + 6 = 11.2 and 5.7 + 6 = 11.7 both round down to 11. The release puts a mass of 100 into
  // that cell.
  grid.release({5.2, 5.7});
  grid.diffuse(1);
  // Four open links each carry 22 away, so 100 - 4 * 22 = 12 stays behind.
  EXPECT_DOUBLE_EQ(grid.mass(11, 11), 12.0);
  for (const auto& [i, j] : {std::pair{10, 11}, {12, 11}, {11, 10}, {11, 12}})
    EXPECT_DOUBLE_EQ(grid.mass(i, j), 22.0);
  EXPECT_DOUBLE_EQ(totalMass(grid, 24, 24), 100.0);

  const PathwayResult result = simulatePathways(square(0, 0, 10), {5, 5}, 1.0, 1);
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(result.cells.size(), 5u);
  // Cells come sorted by falling value, so the neighbours with 22 are ahead of the source cell
  // with 12.
  EXPECT_DOUBLE_EQ(result.cells.front().value, 22.0);
  EXPECT_DOUBLE_EQ(result.cells.back().value, 12.0);
}

TEST(LeakPathways, BlockedLinksHoldTheMass) {
  LeakGrid grid(5, 5, 1.0, {0, 0});
  // A wall along x = 3 between rows 0 and 5 cuts every link from column 2 to column 3.
  grid.blockLinks({3, 0, 3, 5});
  // The source sits in column 0, left of the wall. After 400 iterations columns 3 and 4 must still
  // hold exactly zero, and the total of 100 shows that nothing is lost at the grid's border
  // either.
  grid.release({0.5, 2.5});
  grid.diffuse(400);
  for (std::uint32_t j = 0; j < 5; ++j)
    for (std::uint32_t i = 3; i < 5; ++i)
      EXPECT_EQ(grid.mass(i, j), 0.0);
  EXPECT_NEAR(totalMass(grid, 5, 5), 100.0, 1e-9);
}

TEST(LeakPathways, AGapLetsMassOutJustBelowIt) {
  const PathwayResult result = simulatePathways(roomWithGap(), {5, 5}, 1.0, 2000);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.closedBoundaries, 0u);
  // None of the five walls belongs to a loop, so all of them count as open edges, not just the two
  // beside the gap.
  EXPECT_EQ(result.openEdges, 5u);
  EXPECT_GT(result.exteriorFraction, 0.0);
  ASSERT_FALSE(result.exits.empty());
  // Cells just outside the gap: centres at y = -0.5 between x = 4 and 6, and the two of equal
  // mass come in row-major order.
  EXPECT_EQ(result.exits.front().x, 4.5);
  EXPECT_EQ(result.exits.front().y, -0.5);
  // Reported exits keep a distance of at least 3 from each other, so the twin cell at x = 5.5,
  // only 1 away, is left out.
  for (std::size_t a = 0; a < result.exits.size(); ++a) {
    for (std::size_t b = a + 1; b < result.exits.size(); ++b) {
      EXPECT_GE(
          std::hypot(result.exits[a].x - result.exits[b].x, result.exits[a].y - result.exits[b].y),
          3.0);
    }
  }
}

TEST(LeakPathways, SourcePlacementIsChecked) {
  Walls nested = square(0, 0, 10);
  for (const WallSegment& wall : square(3, 3, 4))
    nested.push_back(wall);
  struct Case {
    const char* name;
    Walls walls;
    Vec2 source;
    const char* message;
  };
  // The messages also show the order of the checks. A source on the box edge is turned away by the
  // envelope test, while one 1e-7 inside it passes that test and is then caught as touching a
  // wall.
  const Case cases[] = {
      {"on a wall", nested, {3, 5}, "Leak source touches a closed wall boundary"},
      {"within a tolerance of a wall",
       square(0, 0, 10),
       {5, 10 - 1e-7},
       "Leak source touches a closed wall boundary"},
      {"in an inner room drawn as a hole",
       nested,
       {5, 5},
       "Leak source lies outside closed wall contours or within an interior void"},
      {"outside the box", square(0, 0, 10), {15, 5}, "Place the source inside a wall envelope"},
      {"on the box edge", square(0, 0, 10), {10, 5}, "Place the source inside a wall envelope"},
  };
  for (const Case& c : cases) {
    const PathwayResult result = simulatePathways(c.walls, c.source, 1.0, 10);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
  }
  // The point (1, 1) lies inside the outer square only and is accepted. The point (5, 5) above
  // lies inside both squares and counts as being in a void.
  const PathwayResult between = simulatePathways(nested, {1, 1}, 1.0, 10);
  EXPECT_TRUE(between.ok) << between.message;
  EXPECT_EQ(between.closedBoundaries, 2u);
}

TEST(LeakPathways, OpenWallsRunAndStackedWallsFormNoLoop) {
  // The fourth side is missing, so there is no contour to be inside of. The source is still
  // accepted because it lies within the box around the walls.
  const Walls openU{{0, 10, 0, 0}, {0, 0, 10, 0}, {10, 0, 10, 10}};
  PathwayResult result = simulatePathways(openU, {5, 5}, 1.0, 100);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.closedBoundaries, 0u);
  EXPECT_EQ(result.openEdges, 3u);

  // The first two walls are identical. Going out along one and back along the other must not count
  // as a closed boundary, and both still count as open edges.
  const Walls stacked{{0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 0, 10}};
  result = simulatePathways(stacked, {5, 5}, 1.0, 10);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.closedBoundaries, 0u);
  EXPECT_EQ(result.openEdges, 3u);
}

TEST(LeakPathways, InvalidInputIsRefusedWithItsMessage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Walls room = square(0, 0, 10);
  Walls tooMany(100001, WallSegment{0, 0, 1, 0});
  struct Case {
    const char* name;
    Walls walls;
    Vec2 source;
    double cellSize;
    std::uint64_t iterations;
    const char* message;
  };
  const char* invalid = "Invalid walls, grid size or iteration count";
  // The iteration limit is 2000 inclusive: the gap test runs with 2000 and 2001 is refused here.
  // In the last case the points span a box from 0 to 2 that would contain the source, so its
  // refusal shows that walls of zero length make no envelope.
  const Case cases[] = {
      {"two walls", {{0, 0, 10, 0}, {10, 0, 10, 10}}, {5, 5}, 1.0, 10, invalid},
      {"too many walls", tooMany, {0.5, 0.5}, 1.0, 10, invalid},
      {"no iterations", room, {5, 5}, 1.0, 0, invalid},
      {"too many iterations", room, {5, 5}, 1.0, 2001, invalid},
      {"zero cell", room, {5, 5}, 0.0, 10, invalid},
      {"NaN cell", room, {5, 5}, nan, 10, invalid},
      {"NaN source", room, {nan, 5}, 1.0, 10, invalid},
      {"far coordinate",
       {{0, 0, 1e13, 0}, {0, 0, 0, 1}, {0, 1, 1, 1}},
       {0.5, 0.5},
       1.0,
       10,
       "Invalid wall coordinates"},
      {"tolerance ratio",
       room,
       {5, 5},
       1e-12,
       10,
       "Wall coordinate/tolerance ratio exceeds safe indexing range"},
      {"points only",
       {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}},
       {0.5, 0.5},
       1.0,
       10,
       "Place the source inside a wall envelope"},
  };
  for (const Case& c : cases) {
    const PathwayResult result = simulatePathways(c.walls, c.source, c.cellSize, c.iterations);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.message, c.message) << c.name;
  }
}

TEST(LeakPathways, ExtentLimitIsInclusive) {
  // A side of 178 cells is the largest accepted and a thousandth more is refused. One iteration is
  // enough, since only the size check matters here.
  PathwayResult result = simulatePathways(square(0, 0, 178), {89, 89}, 1.0, 1);
  EXPECT_TRUE(result.ok) << result.message;
  result = simulatePathways(square(0, 0, 178.001), {89, 89}, 1.0, 1);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Grid or topology coordinate resolution exceeds safety limits");
}

TEST(LeakPathways, EqualMassesKeepRowMajorOrderOnEveryRun) {
  const PathwayResult first = simulatePathways(roomWithGap(), {5, 5}, 1.0, 300);
  ASSERT_TRUE(first.ok);
  for (int run = 0; run < 3; ++run) {
    const PathwayResult again = simulatePathways(roomWithGap(), {5, 5}, 1.0, 300);
    ASSERT_EQ(again.cells.size(), first.cells.size());
    for (std::size_t k = 0; k < first.cells.size(); ++k) {
      // Positions and values are compared exactly, because repeated runs must agree to the last
      // bit and not just closely.
      EXPECT_EQ(again.cells[k].x, first.cells[k].x);
      EXPECT_EQ(again.cells[k].y, first.cells[k].y);
      EXPECT_EQ(again.cells[k].value, first.cells[k].value);
    }
    EXPECT_EQ(again.exits, first.exits);
  }
  for (std::size_t k = 1; k < first.cells.size(); ++k) {
    const PathwayCell& a = first.cells[k - 1];
    const PathwayCell& b = first.cells[k];
    ASSERT_GE(a.value, b.value);
    // Cells of equal value must come by rising y and then rising x. Without this rule their order
    // would be left to the sort and could vary.
    if (a.value == b.value) {
      EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x)) << k;
    }
  }
}

TEST(LeakPathways, ClosedSegmentIntersectionCountsTouchesAndOverlaps) {
  struct Case {
    const char* name;
    Vec2 p1, p2, q1, q2;
    bool meet;
  };
  // In the last case the first segment would have to reach (1.5, 1.5) to meet the second but ends
  // at (1, 1), so testing the infinite lines alone would give the wrong answer.
  const Case cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
      {"touching end", {0, 0}, {1, 0}, {1, 0}, {1, 5}, true},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
      {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false},
      {"short of crossing", {0, 0}, {1, 1}, {0, 3}, {3, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segmentsIntersect(c.p1, c.p2, c.q1, c.q2), c.meet) << c.name;
    // The arguments are swapped because the answer may not depend on which segment is given first.
    EXPECT_EQ(segmentsIntersect(c.q1, c.q2, c.p1, c.p2), c.meet) << c.name;
  }
}

}  // namespace
}  // namespace kv::vqm_leak
