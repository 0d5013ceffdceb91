// Shadow projection: swept footprints and walls, the budget checks before any geometry, and the
// ring tracing of the union.
#include "compute/solar/shadow_projection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/compute/solar/solar_geometry_fixtures.h"

namespace kv {
namespace {

using solar_test::ringArea;
using solar_test::squareFootprint;

// A closed ring of n points on a circle: n edges.
SolarFootprint polygonFootprint(std::size_t n, double height = 10.0) {
  // Starts with one empty loop, so that loops[0] exists before points are added to it.
  SolarFootprint footprint{{{}}, height};
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = 2.0 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
    footprint.loops[0].push_back({1000.0 * std::cos(angle), 1000.0 * std::sin(angle)});
  }
  return footprint;
}

// With the sun at azimuth 0 and elevation 45, the shadow is 10 / tan 45° = 10 long and falls
// towards -y, so the 10 by 10 square grows to 10 by 20. The traced ring is compared point by
// point, which fixes its starting vertex and its counter-clockwise direction too. The points (10,
// 0) and (0, 0) stay in the ring although they lie in the middle of straight sides.
TEST(ShadowProjectionTest, SquareAtFortyFiveDegreesCastsItsHeightSouth) {
  const std::vector<SolarFootprint> square{squareFootprint(0, 0, 10, 10, 10.0)};
  const PreparedShadow shadow = buildSolarShadow(square, 0.0, 45.0, 65535, {});
  ASSERT_TRUE(shadow.ok) << shadow.message;
  EXPECT_EQ(shadow.sourceCount, 1u);
  EXPECT_FALSE(shadow.empty);
  ASSERT_EQ(shadow.loops.size(), 1u);
  const std::vector<Vec2> expected{{0, -10}, {10, -10}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  ASSERT_EQ(shadow.loops[0].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(shadow.loops[0][i].x, expected[i].x, 1e-12);
    EXPECT_NEAR(shadow.loops[0][i].y, expected[i].y, 1e-12);
  }
  EXPECT_GT(ringArea(shadow.loops[0]), 0.0);
}

// At 90 degrees the shadow has no length, so neither the azimuth of 123 nor the height of 1e6 may
// move anything. The squares cover 100 and 15 · 7 = 105 and share a 5 by 5 corner, which leaves
// 180.
TEST(ShadowProjectionTest, OverheadSunGivesTheUnionOfTheFootprints) {
  const std::vector<SolarFootprint> footprints{squareFootprint(0, 0, 10, 10, 1e6),
                                               squareFootprint(5, 5, 20, 12, 3.0)};
  const PreparedShadow shadow = buildSolarShadow(footprints, 123.0, 90.0, 65535, {});
  ASSERT_TRUE(shadow.ok) << shadow.message;
  ASSERT_EQ(shadow.loops.size(), 1u);
  EXPECT_NEAR(ringArea(shadow.loops[0]), 100.0 + 105.0 - 25.0, 1e-6);
  EXPECT_EQ(shadow.sourceCount, 2u);
}

// The wall runs along y, the direction of the light at azimuth 0, so its sweep encloses no area.
// That counts as a success with the empty flag set, not as an error.
TEST(ShadowProjectionTest, WallParallelToTheSunCastsNothing) {
  const std::vector<SolarOpenWall> walls{{{0, 0}, {0, 10}, 5.0}};
  const PreparedShadow shadow = buildSolarShadow({}, 0.0, 30.0, 65535, walls);
  EXPECT_TRUE(shadow.ok);
  EXPECT_TRUE(shadow.empty);
  EXPECT_TRUE(shadow.loops.empty());
  EXPECT_EQ(shadow.boundaryEdgeCount, 0u);

  // Turned across the light, a wall 10 long and 5 high sweeps 10 · 5 / tan 45° = 50.
  const std::vector<SolarOpenWall> across{{{0, 0}, {10, 0}, 5.0}};
  const PreparedShadow wallShadow = buildSolarShadow({}, 0.0, 45.0, 65535, across);
  ASSERT_TRUE(wallShadow.ok) << wallShadow.message;
  ASSERT_EQ(wallShadow.loops.size(), 1u);
  EXPECT_NEAR(ringArea(wallShadow.loops[0]), 50.0, 1e-9);
}

// Every refusal must come back with its own message and without loops, so a caller never sees
// partial geometry.
TEST(ShadowProjectionTest, RefusesOutOfRangeInput) {
  const std::vector<SolarFootprint> square{squareFootprint(0, 0, 10, 10, 10.0)};
  const std::vector<SolarFootprint> doubled{{{{{0, 0}, {10, 0}, {10, 0}, {0, 10}}}, 10.0}};
  // The squares share just the corner (10, 10). Under the overhead sun of that case nothing is
  // swept, so four boundary edges meet in this point and the ring tracing has no unique way on.
  const std::vector<SolarFootprint> touching{squareFootprint(0, 0, 10, 10, 1.0),
                                             squareFootprint(10, 10, 20, 20, 1.0)};
  const std::vector<SolarOpenWall> wall{{{0, 0}, {10, 0}, 5.0}};
  const std::vector<SolarOpenWall> pointWall{{{1, 1}, {1, 1}, 5.0}};
  const std::vector<SolarOpenWall> flatWall{{{0, 0}, {10, 0}, 0.0}};
  struct Case {
    const char* name;
    std::vector<SolarFootprint> footprints;
    std::vector<SolarOpenWall> walls;
    double elevation;
    const char* message;
  };
  // Footprints and walls report the same kind of problem in different words, so the low sun is
  // tried once for each. The limits on the sun lie at both ends: 0.5 degrees is too low and 90.5
  // is past the zenith.
  const Case cases[] = {
      {"no casters", {}, {}, 45.0, "No Solar casting geometry: select objects and set SOLARHEIGHT"},
      {"sun at 0.5 degrees", square, {}, 0.5, "Sun below horizon / invalid shadow length"},
      {"sun beyond the zenith", square, {}, 90.5, "Sun below horizon / invalid shadow length"},
      {"height above 1e12",
       {squareFootprint(0, 0, 1, 1, 2e12)},
       {},
       45.0,
       "Sun below horizon / invalid shadow length"},
      {"wall at 0.5 degrees", {}, wall, 0.5, "Sun below horizon / invalid open-wall shadow length"},
      {"wall without height", {}, flatWall, 45.0, "Invalid open-wall SOLARHEIGHT"},
      {"wall of one point", {}, pointWall, 45.0, "Invalid open-wall segment"},
      {"repeated ring point", doubled, {}, 45.0, "Degenerate caster boundary"},
      {"two-point ring", {{{{{0, 0}, {1, 1}}}, 1.0}}, {}, 45.0, "Invalid solar footprint"},
      {"shadows touching in one point",
       touching,
       {},
       90.0,
       "Ambiguous junction after shadow set union at 10.000000,10.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedShadow shadow = buildSolarShadow(c.footprints, 0.0, c.elevation, 65535, c.walls);
    EXPECT_FALSE(shadow.ok);
    EXPECT_EQ(shadow.message, c.message);
    EXPECT_TRUE(shadow.loops.empty());
  }
}

// The budget is charged per footprint before its pieces are built: six edges per side with a
// real shadow offset.
TEST(ShadowProjectionTest, BudgetIsCheckedBeforeAnyGeometry) {
  // With six edges charged per side, 10923 sides need 65538 and 101 sides need 606, both just over
  // their budgets. 100 sides need exactly 600 and pass, so the limit is inclusive.
  struct Case {
    std::size_t edges;
    std::size_t budget;
    const char* message;  // null: passes the budget check
  };
  const Case cases[] = {
      {10923, 65535, "Shadow projection exceeds 65535-edge budget"},
      {101, 600, "Shadow projection exceeds 600-edge budget"},
      {100, 600, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edges);
    const std::vector<SolarFootprint> footprints{polygonFootprint(c.edges)};
    const PreparedShadow shadow = buildSolarShadow(footprints, 30.0, 45.0, c.budget, {});
    if (c.message != nullptr) {
      EXPECT_EQ(shadow.message, c.message);
    } else {
      // Past the charge, the union sees all 6·100 piece vertices within the budget.
      EXPECT_TRUE(shadow.ok) << shadow.message;
    }
  }
  // Each wall sweeps out a four-sided piece, so two of them need 8 edges and miss a budget of 7 by
  // one.
  const std::vector<SolarOpenWall> walls{{{0, 0}, {10, 0}, 5.0}, {{0, 20}, {10, 20}, 5.0}};
  EXPECT_EQ(buildSolarShadow({}, 0.0, 45.0, 7, walls).message,
            "Solar open-wall shadow exceeds 7-edge budget");
}

// The near row places squares 3 wide at steps of 2, so neighbours overlap and merge into one strip
// of length 149 · 2 + 3 = 301. The far row places unit squares at steps of 3, so the gaps keep 150
// separate rings.
TEST(ShadowUnionTest, FarApartPiecesAreUnionedInGroups) {
  // 300 squares in two far rows: more than 1024 vertices, so each group runs on its own.
  std::vector<SolarFootprint> pieces;
  for (int i = 0; i < 150; ++i) {
    pieces.push_back(squareFootprint(i * 2.0, 0, i * 2.0 + 3.0, 3.0));
    pieces.push_back(squareFootprint(i * 3.0, 5000, i * 3.0 + 1.0, 5001));
  }
  // The 7 is a source count handed through to the result; it is not derived from the 300 pieces.
  const PreparedShadow shadow = unionShadowPolygons(pieces, 7, 65535);
  ASSERT_TRUE(shadow.ok) << shadow.message;
  EXPECT_EQ(shadow.sourceCount, 7u);
  EXPECT_EQ(shadow.loops.size(), 1u + 150u);
  double area = 0.0;
  // The signed areas can simply be added, because neither row encloses a hole.
  for (const std::vector<Vec2>& ring : shadow.loops)
    area += ringArea(ring);
  EXPECT_NEAR(area, 301.0 * 3.0 + 150.0, 1e-6);
  // 300 squares have 1200 edges, one more than this budget allows.
  EXPECT_EQ(unionShadowPolygons(pieces, 0, 1199).message,
            "Projected Solar edges exceed configured budget");
}

}  // namespace
}  // namespace kv
