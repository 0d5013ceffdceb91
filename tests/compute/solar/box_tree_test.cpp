// Box grouping within a tolerance and the box tree's overlap queries.
#include "compute/solar/box_tree.h"

#include <gtest/gtest.h>

#include <random>

namespace kv {
namespace {

using Groups = std::vector<std::vector<std::uint32_t>>;

Aabb2 box(double minX, double minY, double maxX, double maxY) {
  return {minX, minY, maxX, maxY};
}

// Groups are checked with a tolerance of 1e-10, so a gap of 0.5e-10 joins two boxes and 2e-10
// separates them. In the chain only neighbours overlap, as the first box ends at x = 2 and the
// last starts at 4.5. In the equal-minimum case, box 2 spans y from 0.5 to 5.5 and so ties boxes 0
// and 1 together.
TEST(BoxGroupingTest, GroupsConnectedComponentsWithinTheTolerance) {
  struct Case {
    const char* name;
    std::vector<Aabb2> boxes;
    Groups expected;
  };
  const Case cases[] = {
      {"gap below the tolerance joins", {box(0, 0, 1, 1), box(1 + 0.5e-10, 0, 2, 1)}, {{0, 1}}},
      {"gap above the tolerance splits", {box(0, 0, 1, 1), box(1 + 2e-10, 0, 2, 1)}, {{0}, {1}}},
      {"gap along y splits", {box(0, 0, 1, 1), box(0, 1 + 2e-10, 1, 2)}, {{0}, {1}}},
      {"a chain is one group though its ends are far apart",
       {box(0, 0, 2, 1), box(1.5, 0, 3.5, 1), box(3, 0, 5, 1), box(4.5, 0, 6.5, 1)},
       {{0, 1, 2, 3}}},
      // Index 2 has the smallest minimum x; group numbering still follows the smallest member.
      {"groups ordered by their smallest member",
       {box(10, 0, 11, 1), box(0, 5, 1, 6), box(-5, 0, -4, 1), box(10.5, 0, 12, 1)},
       {{0, 3}, {1}, {2}}},
      {"equal minimum x sweeps in index order",
       {box(0, 0, 1, 1), box(0, 5, 1, 6), box(0, 0.5, 1, 5.5)},
       {{0, 1, 2}}},
      {"no boxes", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupOverlappingBoxes(c.boxes, 1e-10), c.expected);
  }
}

TEST(BoxTreeTest, OneItemMakesOneLeafAndNoItemsNoNodes) {
  const std::vector<Aabb2> one{box(0, 0, 1, 1)};
  const BoxTree single(one);
  ASSERT_EQ(single.nodes().size(), 1u);
  // Both child indices are zero in a leaf. Node 0 is the root here, so zero cannot be mistaken for
  // a real child.
  EXPECT_EQ(single.nodes()[0].left, 0u);
  EXPECT_EQ(single.nodes()[0].right, 0u);
  // The leftover 7 shows that a query clears the output first, even when it finds nothing.
  std::vector<std::uint32_t> out{7};
  single.querySorted(box(5, 5, 6, 6), 0.0, out);
  EXPECT_TRUE(out.empty());
  // The boxes share only the corner (1, 1), and touching counts as overlap at zero tolerance.
  single.querySorted(box(1, 1, 2, 2), 0.0, out);
  EXPECT_EQ(out, std::vector<std::uint32_t>{0});

  const BoxTree none(std::vector<Aabb2>{});
  EXPECT_TRUE(none.nodes().empty());
  // An empty tree must clear the output too, which still holds the 0 from the query before.
  none.querySorted(box(0, 0, 1, 1), 1.0, out);
  EXPECT_TRUE(out.empty());
}

// The tree must answer exactly what testing every box answers, across split levels.
TEST(BoxTreeTest, QueriesMatchABruteForceScan) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(90);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  std::uniform_real_distribution<double> size(0.0, 30.0);
  std::vector<Aabb2> boxes;
  for (int i = 0; i < 2000; ++i) {
    const double x = coordinate(random);
    const double y = coordinate(random);
    boxes.push_back(box(x, y, x + size(random), y + size(random)));
  }
  const BoxTree tree(boxes);
  std::vector<std::uint32_t> out;
  for (int q = 0; q < 200; ++q) {
    const double x = coordinate(random);
    const double y = coordinate(random);
    const Aabb2 query = box(x, y, x + size(random) * 3, y + size(random));
    // Alternating the tolerance covers both exact and widened queries.
    const double tolerance = q % 2 == 0 ? 0.0 : 1.0;
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      // Indices are tried in rising order, so the expected list is already sorted and can be
      // compared directly with the sorted query result.
      if (boxesOverlapWithin(boxes[i], query, tolerance)) expected.push_back(i);
    }
    tree.querySorted(query, tolerance, out);
    ASSERT_EQ(out, expected);
  }
}

}  // namespace
}  // namespace kv
