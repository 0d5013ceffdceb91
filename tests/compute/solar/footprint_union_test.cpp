// The union kernel: boundaries of touching, nested and holed footprints, its refusals, the
// cluster split from 1025 edges on, and the union's membership on awkward layouts.
#include "compute/solar/footprint_union.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "compute/solar/box_tree.h"

#include "tests/compute/solar/solar_geometry_fixtures.h"

namespace kv {
namespace {

using solar_test::boundaryArea;
using solar_test::squareFootprint;
using solar_test::squareRing;

std::vector<BoundaryEdge> sortedEdges(std::vector<BoundaryEdge> edges) {
  std::sort(edges.begin(), edges.end(), [](const BoundaryEdge& a, const BoundaryEdge& b) {
    return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
  });
  return edges;
}

TEST(FootprintUnionTest, BoundariesOfTypicalLayouts) {
  std::vector<Vec2> hole = squareRing(2, 2, 4, 4);
  std::reverse(hole.begin(), hole.end());  // orientation does not matter to even-odd
  struct Case {
    const char* name;
    std::vector<SolarFootprint> footprints;
    std::size_t edgeCount;
    double area;
  };
  const Case cases[] = {
      // The shared side is inside on both sides and disappears; the two halves of the long
      // sides stay as separate edges.
      {"two squares sharing a side",
       {squareFootprint(0, 0, 1, 1), squareFootprint(1, 0, 2, 1)},
       6,
       2.0},
      {"outer and inner ring of one footprint make a hole",
       {{{squareRing(0, 0, 6, 6), hole}, 1.0}},
       8,
       32.0},
      {"the same rings as two footprints are solid",
       {squareFootprint(0, 0, 6, 6), {{hole}, 1.0}},
       4,
       36.0},
      {"a square inside a larger one",
       {squareFootprint(0, 0, 10, 10), squareFootprint(3, 3, 5, 5)},
       4,
       100.0},
      {"squares meeting in one vertex",
       {squareFootprint(0, 0, 1, 1), squareFootprint(1, 1, 2, 2)},
       8,
       2.0},
      {"overlapping squares", {squareFootprint(0, 0, 2, 2), squareFootprint(1, 1, 3, 3)}, 8, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FootprintUnionResult result = unionFootprintBoundary(c.footprints, 65535);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.edges.size(), c.edgeCount);
    EXPECT_NEAR(boundaryArea(result.edges), c.area, 1e-9);
    EXPECT_EQ(result.edges, sortedEdges(result.edges));
  }
}

TEST(FootprintUnionTest, HoleBoundaryRunsClockwise) {
  const std::vector<SolarFootprint> holed{{{squareRing(0, 0, 6, 6), squareRing(2, 2, 4, 4)}, 1.0}};
  const FootprintUnionResult result = unionFootprintBoundary(holed, 65535);
  ASSERT_TRUE(result.ok) << result.message;
  // The inner bottom side runs from right to left: the solid lies below it, on its left.
  EXPECT_NE(std::find(result.edges.begin(), result.edges.end(), BoundaryEdge{4, 2, 2, 2}),
            result.edges.end());
  EXPECT_NE(std::find(result.edges.begin(), result.edges.end(), BoundaryEdge{0, 0, 6, 0}),
            result.edges.end());
}

TEST(FootprintUnionTest, RefusesWhatItCannotDecide) {
  std::vector<SolarFootprint> overBudget{squareFootprint(0, 0, 1, 1)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<SolarFootprint> footprints;
    std::size_t budget;
    const char* message;
  };
  const Case cases[] = {
      {"near-coincident stacked squares",
       {squareFootprint(0, 0, 1000, 1000), squareFootprint(0, 1000 + 5e-9, 1000, 2000)},
       65535,
       "Near-coincident boundaries need exact predicates"},
      {"one edge over the budget", overBudget, 3,
       "Too many boundary edges for verified reference kernel"},
      {"zero height", {squareFootprint(0, 0, 1, 1, 0.0)}, 65535, "Missing positive solar height"},
      {"no rings", {{{}, 1.0}}, 65535, "Footprint has no closed loops"},
      {"two-point ring", {{{{{0, 0}, {1, 0}}}, 1.0}}, 65535, "Open or degenerate footprint"},
      {"NaN coordinate", {{{{{0, 0}, {1, nan}, {0, 1}}}, 1.0}}, 65535, "Nonfinite CAD coordinate"},
      {"repeated vertex",
       {{{{{0, 0}, {1, 0}, {1, 0}, {0, 1}}}, 1.0}},
       65535,
       "Zero length boundary edge"},
      {"all points equal", {{{{{1, 1}, {1, 1}, {1, 1}}}, 1.0}}, 65535, "Invalid footprint domain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FootprintUnionResult result = unionFootprintBoundary(c.footprints, c.budget);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(result.edges.empty());
  }
  EXPECT_TRUE(unionFootprintBoundary(overBudget, 4).ok);
}

TEST(FootprintUnionTest, EmptyListSucceedsWithNoEdges) {
  const FootprintUnionResult result = unionFootprintBoundary({}, 65535);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.message.empty());
  EXPECT_TRUE(result.edges.empty());
}

// The crossings of a star grow with the square of its sides while the edge budget bounds only
// the sides; the split parameters of one run are capped instead of exhausting memory.
TEST(FootprintUnionTest, RefusesCrossingsBeyondTheSplitCap) {
  constexpr std::size_t kSides = 4099;  // odd: the star {4099/2049} crosses itself ~8.4e6 times
  std::vector<Vec2> ring;
  for (std::size_t i = 0; i < kSides; ++i) {
    const double angle = 2.0 * 3.141592653589793 * static_cast<double>((i * 2049) % kSides) /
                         static_cast<double>(kSides);
    ring.push_back({1000.0 * std::cos(angle), 1000.0 * std::sin(angle)});
  }
  const std::vector<SolarFootprint> star{{{ring}, 1.0}};
  const FootprintUnionResult result = unionFootprintBoundary(star, 65535);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Too many boundary edges for verified reference kernel");
}

// 255 overlapping squares in a 16-wide grid: 1,020 edges in one cluster.
std::vector<SolarFootprint> tiledCluster() {
  std::vector<SolarFootprint> tiles;
  for (int i = 0; i < 255; ++i) {
    const double x = (i % 16) * 1.5;
    const double y = (i / 16) * 1.5;
    tiles.push_back(squareFootprint(x, y, x + 2, y + 2));
  }
  return tiles;
}

TEST(FootprintUnionTest, FarApartClustersMatchSeparateRunsSorted) {
  const std::vector<SolarFootprint> first = tiledCluster();
  const std::vector<SolarFootprint> second{
      {{{{1000, 1000}, {1004, 1000}, {1005, 1003}, {1002, 1005}, {999, 1003}}}, 2.0}};
  std::vector<SolarFootprint> all = first;
  all.insert(all.end(), second.begin(), second.end());
  std::size_t edges = 0;
  for (const SolarFootprint& f : all)
    edges += f.loops[0].size();
  ASSERT_EQ(edges, kIndexedEdgeCount);

  const FootprintUnionResult together = unionFootprintBoundary(all, 65535);
  const FootprintUnionResult a = unionFootprintBoundary(first, 65535);
  const FootprintUnionResult b = unionFootprintBoundary(second, 65535);
  ASSERT_TRUE(together.ok) << together.message;
  ASSERT_TRUE(a.ok && b.ok);
  std::vector<BoundaryEdge> expected = a.edges;
  expected.insert(expected.end(), b.edges.begin(), b.edges.end());
  EXPECT_EQ(together.edges, sortedEdges(expected));
  EXPECT_NEAR(boundaryArea(a.edges), 24.5 * 24.5 - 1.5 * 1.5, 1e-9);  // the corner tile is missing
}

std::vector<Vec2> octagonRing(Vec2 centre, double radius, double turn) {
  std::vector<Vec2> ring;
  for (int k = 0; k < 8; ++k) {
    const double angle = turn + k * 3.141592653589793 / 4.0;
    ring.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return ring;
}

// The sides of the kernel's sub-edges are found by walking from probe to probe, round the
// vertices of each ring; a step that misses a crossing would keep a side inside or drop one on
// the boundary. The union must hold a point exactly when one of the footprints holds it, on
// layouts of shared sides and corners, reflex right angles (where the step round a vertex
// would pass through it), holes, and slivers that turn almost straight back.
TEST(FootprintUnionTest, UnionHoldsExactlyWhatTheFootprintsHold) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> cell(0, 24);
  std::uniform_int_distribution<int> side(2, 7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Layout {
    const char* name;
    std::vector<SolarFootprint> footprints;
  };
  std::vector<Layout> layouts(5);
  layouts[0].name = "grid squares sharing sides and corners";
  layouts[1].name = "L-shapes with reflex right angles";
  layouts[2].name = "overlapping octagons";
  layouts[3].name = "a holed footprint crossed by squares";
  layouts[4].name = "slivers turning almost straight back";
  for (int i = 0; i < 60; ++i) {
    const double x = cell(random);
    const double y = cell(random);
    const double w = side(random);
    const double h = side(random);
    layouts[0].footprints.push_back(squareFootprint(x, y, x + w, y + h));
    layouts[1].footprints.push_back(
        {{{{x, y}, {x + w, y}, {x + w, y + 1}, {x + 1, y + 1}, {x + 1, y + h}, {x, y + h}}}, 1.0});
    layouts[2].footprints.push_back(
        {{octagonRing({30 * unit(random), 30 * unit(random)}, 2 + 5 * unit(random), unit(random))},
         1.0});
    if (i < 12) layouts[3].footprints.push_back(squareFootprint(x, y, x + w, y + h));
    if (i < 20) {
      // A triangle whose tip turns back by less than six degrees, and a square across it.
      layouts[4].footprints.push_back({{{{x, y}, {x + 12, y + 0.5}, {x + 0.2, y + 0.9}}}, 1.0});
      layouts[4].footprints.push_back(squareFootprint(x + w, y - 1, x + w + 1.5, y + 3));
    }
  }
  std::vector<Vec2> hole = squareRing(5, 5, 20, 20);
  std::reverse(hole.begin(), hole.end());
  layouts[3].footprints.push_back({{squareRing(0, 0, 25, 25), hole}, 1.0});

  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const FootprintUnionResult result = unionFootprintBoundary(layout.footprints, 65535);
    ASSERT_TRUE(result.ok) << result.message;
    const std::vector<std::uint32_t> oneOwner(result.edges.size(), 0);
    FootprintClassifier unionOf(result.edges, oneOwner, 1, 1e-9, nullptr);
    int inside = 0;
    int outside = 0;
    for (int q = 0; q < 3000; ++q) {
      // Every third point on a grid line, where the squares' sides and corners lie.
      const Vec2 p{-2 + 36 * unit(random),
                   q % 3 == 0 ? std::round(36 * unit(random)) - 2 : -2 + 36 * unit(random)};
      const FootprintPointClass expected = classifyFootprintPoint(layout.footprints, p, 1e-9);
      if (expected == FootprintPointClass::kOnBoundary) continue;
      ASSERT_EQ(unionOf.classify(p), expected) << p.x << "," << p.y;
      (expected == FootprintPointClass::kInside ? inside : outside) += 1;
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
  }
}

TEST(FootprintClassifyTest, InsideOutsideAndOnBoundary) {
  const std::vector<SolarFootprint> footprints{
      {{squareRing(0, 0, 6, 6), squareRing(2, 2, 4, 4)}, 1.0}, squareFootprint(10, 0, 12, 2)};
  struct Case {
    Vec2 point;
    FootprintPointClass expected;
  };
  const Case cases[] = {
      {{1, 1}, FootprintPointClass::kInside},     {{3, 3}, FootprintPointClass::kOutside},
      {{11, 1}, FootprintPointClass::kInside},    {{8, 1}, FootprintPointClass::kOutside},
      {{6, 3}, FootprintPointClass::kOnBoundary}, {{2, 2}, FootprintPointClass::kOnBoundary},
      {{-1, 3}, FootprintPointClass::kOutside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(classifyFootprintPoint(footprints, c.point, 1e-9), c.expected);
  }
}

// From 1025 edges on, the classifier asks the box tree along the shortest axis ray; it must
// answer what the plain +x ray over every edge answers, on boundaries and off them.
TEST(FootprintClassifyTest, BoxTreeAnswersAsThePlainClassification) {
  std::vector<SolarFootprint> footprints;
  std::vector<BoundaryEdge> edges;
  std::vector<std::uint32_t> owners;
  for (int i = 0; i < 300; ++i) {
    const double x = (i * 37) % 200;
    const double y = (i * 53) % 170;
    footprints.push_back(squareFootprint(x, y, x + 9.5 + i % 7, y + 11.25));
    const std::vector<Vec2>& ring = footprints.back().loops[0];
    for (std::size_t k = 0; k < ring.size(); ++k) {
      edges.push_back({ring[k].x, ring[k].y, ring[(k + 1) % 4].x, ring[(k + 1) % 4].y});
      owners.push_back(static_cast<std::uint32_t>(i));
    }
  }
  std::vector<Aabb2> boxes;
  for (const BoundaryEdge& e : edges)
    boxes.push_back(
        {std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2)});
  const BoxTree tree(boxes);
  FootprintClassifier indexed(edges, owners, footprints.size(), 1e-9, &tree);
  FootprintClassifier plain(edges, owners, footprints.size(), 1e-9, nullptr);
  std::mt19937 random(141);
  std::uniform_real_distribution<double> coordinate(-10.0, 230.0);
  int inside = 0;
  for (int q = 0; q < 4000; ++q) {
    // Every fourth point on a grid line that boundaries follow.
    const Vec2 p = q % 4 == 0 ? Vec2{std::round(coordinate(random)), coordinate(random)}
                              : Vec2{coordinate(random), coordinate(random)};
    const FootprintPointClass expected = plain.classify(p);
    inside += expected == FootprintPointClass::kInside ? 1 : 0;
    ASSERT_EQ(indexed.classify(p), expected) << p.x << "," << p.y;
    ASSERT_EQ(classifyFootprintPoint(footprints, p, 1e-9), expected);
  }
  EXPECT_GT(inside, 400);
}

}  // namespace
}  // namespace kv
