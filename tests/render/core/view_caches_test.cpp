// The view caches: when they rebuild, how they answer, and the small box helpers beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/blocks/block_tree.h"
#include "document/document.h"
#include "render/core/block_edit_peers.h"
#include "render/core/entity_spatial_cache.h"
#include "render/core/instance_visibility_cache.h"
#include "render/core/view_boxes.h"
#include "tests/support/default_style_lines.h"

namespace kv::ui {
namespace {

// A definition with the given bounds (none when valid is false) and a top-level instance of it.
std::uint64_t addInstance(Document& doc, Aabb2 bounds, bool valid, Vec2 at) {
  const std::uint32_t definitionId = doc.blocks.addDefinition("B", "", {0, 0});
  BlockDefinition* definition = doc.blocks.findDefinition(definitionId);
  definition->bounds = {static_cast<float>(bounds.minX), static_cast<float>(bounds.minY),
                        static_cast<float>(bounds.maxX), static_cast<float>(bounds.maxY)};
  definition->boundsValid = valid ? 1 : 0;
  doc.blocks.bumpRevision();
  return doc.blocks.addInstance(definitionId, AffineFunction2D::translation(at), 0, 0, "");
}

std::vector<std::uint64_t> ids(std::span<const EntityCandidate> candidates) {
  std::vector<std::uint64_t> out;
  for (const EntityCandidate& c : candidates)
    out.push_back(c.id);
  return out;
}

TEST(EntitySpatialCache, RebuildsOnlyWhenTheRegionOrTheStoreChanges) {
  Document doc;
  test::addDefaultStyleLine(doc, {0, 0}, {10, 10});
  test::addDefaultStyleLine(doc, {50, 50}, {60, 60});
  // Outside every region below, so that the candidates are never the whole drawing.
  test::addDefaultStyleLine(doc, {500, 500}, {510, 510});
  EntitySpatialCache cache;
  const Aabb2 box{0, 0, 100, 100};
  EXPECT_EQ(ids(cache.query(doc, box)).size(), 2u);
  EXPECT_EQ(ids(cache.query(doc, box)).size(), 2u);
  EXPECT_EQ(cache.rebuilds(), 1u);
  EXPECT_EQ(cache.hits(), 1u);

  // The candidate region is the box widened by 20 % on each side: (-20, -20)-(120, 120).
  cache.query(doc, {0, 0, 120, 120});
  EXPECT_EQ(cache.rebuilds(), 1u);
  cache.query(doc, {0, 0, 120.001, 120});
  EXPECT_EQ(cache.rebuilds(), 2u);

  test::addDefaultStyleLine(doc, {5, 5}, {6, 6});
  EXPECT_EQ(ids(cache.query(doc, {0, 0, 120.001, 120})).size(), 3u);
  EXPECT_EQ(cache.rebuilds(), 3u);

  EXPECT_TRUE(cache.query(doc, Aabb2::empty()).empty());
}

// Candidates that are every entity answer boxes beyond their region without a rebuild, and
// answer them right; a new entity, changing the store, rebuilds them.
TEST(EntitySpatialCache, CandidatesOfTheWholeDrawingAnswerAnyBox) {
  Document doc;
  const std::uint64_t first = test::addDefaultStyleLine(doc, {0, 0}, {10, 10});
  const std::uint64_t second = test::addDefaultStyleLine(doc, {50, 50}, {60, 60});
  EntitySpatialCache cache;
  EXPECT_EQ(ids(cache.query(doc, {-100, -100, 200, 200})).size(), 2u);
  EXPECT_EQ(ids(cache.query(doc, {1000, 1000, 1100, 1100})), std::vector<std::uint64_t>{});
  EXPECT_EQ(ids(cache.query(doc, {55, -1000, 3000, 3000})), std::vector<std::uint64_t>{second});
  EXPECT_EQ(ids(cache.query(doc, {-5000, -5000, 5, 5})), std::vector<std::uint64_t>{first});
  EXPECT_EQ(cache.rebuilds(), 1u);

  const std::uint64_t far = test::addDefaultStyleLine(doc, {2000, 2000}, {2010, 2010});
  EXPECT_EQ(ids(cache.query(doc, {1000, 1000, 2005, 2005})), std::vector<std::uint64_t>{far});
  EXPECT_EQ(cache.rebuilds(), 2u);
  // The region (799, 799)-(2206, 2206) left the first two out: a box beyond it rebuilds again.
  EXPECT_EQ(ids(cache.query(doc, {-5000, -5000, 5, 5})), std::vector<std::uint64_t>{first});
  EXPECT_EQ(cache.rebuilds(), 3u);
}

TEST(EntitySpatialCache, ADrawingRebuiltAtTheSameAddressIsNotMistakenForTheOld) {
  Document doc;
  const std::uint64_t first = test::addDefaultStyleLine(doc, {0, 0}, {10, 10});
  EntitySpatialCache entities;
  InstanceVisibilityCache instances;
  addInstance(doc, {0, 0, 1, 1}, true, {0, 0});
  const Aabb2 box{0, 0, 100, 100};
  ASSERT_EQ(ids(entities.query(doc, box)), std::vector<std::uint64_t>{first});
  ASSERT_EQ(instances.query(doc.blocks, box).size(), 1u);

  // Same address, same change counters, other content.
  doc = Document();
  const std::uint64_t second = test::addDefaultStyleLine(doc, {20, 20}, {30, 30});
  addInstance(doc, {0, 0, 1, 1}, true, {40, 40});
  EXPECT_EQ(second, first);
  const auto again = entities.query(doc, box);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].bounds.minX, 20.0);
  EXPECT_EQ(entities.rebuilds(), 2u);
  const auto placed = instances.query(doc.blocks, box);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].worldBox.minX, 40.0);
  EXPECT_EQ(instances.rebuilds(), 2u);
}

TEST(EntitySpatialCache, TreeAndScanAgreeWithBruteForce) {
  Document doc;
  for (int i = 0; i < 5000; ++i) {
    const double x = (i % 100) * 10.0;
    const double y = (i / 100) * 20.0;
    test::addDefaultStyleLine(doc, {x, y}, {x + 3, y + 4});
  }
  EntitySpatialCache cache;
  // Region (-200, -200)-(1200, 1200), 1400 on each side.
  cache.query(doc, {0, 0, 1000, 1000});
  const auto bruteForce = [&](const Aabb2& box) {
    std::vector<std::uint64_t> out;
    for (const std::uint64_t id : doc.store.entitiesInBounds({-200, -200, 1200, 1200})) {
      if (doc.store.entityBounds(id).intersects(box)) out.push_back(id);
    }
    return out;
  };
  struct Case {
    const char* name;
    Aabb2 box;
    bool tree;
  };
  const Case cases[] = {
      {"half of the region is scanned", {-200, -200, 500, 1200}, false},
      {"a tenth of the region goes through the tree", {100, 100, 542.7, 542.7}, true},
      {"a few hits through the tree", {100, 100, 130, 150}, true},
      {"over a third of the candidates through the tree", {-200, -200, 700, 500}, true},
      {"a few hits after many leave no hits behind", {100, 100, 130, 150}, true},
      {"hits in whole nodes and in part of others", {-5, 300, 1200, 380}, true},
      // 5000 candidates: up to 19 hits are sorted, over 2500 are read from the candidate list.
      {"19 hits, the most that are sorted", {0, 0, 5, 360}, true},
      {"20 hits, the fewest placed by their marks", {0, 0, 5, 380}, true},
      {"310 hits placed by their marks", {0, 0, 99.5, 600}, true},
      {"320 hits placed by their marks", {0, 0, 99.5, 620}, true},
      {"2500 hits, the most placed by their marks", {0, 0, 1000, 480}, true},
      {"2600 hits read from the candidate list", {0, 0, 1000, 500}, true},
      {"3200 hits read from the candidate list", {0, 0, 1000, 620}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint64_t> answer = ids(cache.query(doc, c.box));
    EXPECT_EQ(cache.lastQueryUsedTree(), c.tree);
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(answer, bruteForce(c.box));
  }
  EXPECT_EQ(cache.rebuilds(), 1u);
}

// The tree tests float bounds rounded outward and settles the border on the exact ones, so
// boxes that touch or just miss at coordinates no float holds, nodes that lie inside the box
// only in float, and coordinates past the float range answer as the exact test does.
TEST(EntitySpatialCache, TreeKeepsExactBordersThatFloatsCannotHold) {
  Document doc;
  constexpr int kSide = 64;
  constexpr double kX = 1000.1;
  constexpr double kY = 2000.7;
  std::vector<std::uint64_t> grid;
  for (int i = 0; i < kSide * kSide; ++i) {
    const double x = kX + (i % kSide);
    const double y = kY + (i / kSide);
    // Column 0 holds vertical lines, no wider than a float step.
    const double width = i % kSide == 0 ? 0.0 : 0.3;
    grid.push_back(test::addDefaultStyleLine(doc, {x, y}, {x + width, y + 0.3}));
  }
  test::addDefaultStyleLine(doc, {1e39, 1e39}, {2e39, 2e39});
  const Aabb2 view{-3e39, -3e39, 3e39, 3e39};
  EntitySpatialCache cache;
  cache.query(doc, view);
  const auto bruteForce = [&](const Aabb2& box) {
    std::vector<std::uint64_t> out;
    for (const std::uint64_t id : doc.store.entitiesInBounds(inflateBox(view, 0.2))) {
      if (doc.store.entityBounds(id).intersects(box)) out.push_back(id);
    }
    return out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The line of column 10, row 10, and the bounds of the first 32 by 32, as the store keeps them.
  const Aabb2 line = doc.store.entityBounds(grid[10 * kSide + 10]);
  const double minX = line.minX;
  const double minY = line.minY;
  const double maxX = line.maxX;
  const double maxY = line.maxY;
  const Aabb2 first = doc.store.entityBounds(grid[0]);
  const Aabb2 corner = doc.store.entityBounds(grid[31 * kSide + 31]);
  struct Case {
    const char* name;
    Aabb2 box;
    std::size_t hits;
  };
  const Case cases[] = {
      {"a point on the right edge", {maxX, minY, maxX, minY}, 1},
      {"one step past the right edge", {std::nextafter(maxX, inf), minY, maxX + 0.5, maxY}, 0},
      {"touching the lower left corner", {minX - 0.5, minY - 0.5, minX, minY}, 1},
      {"one step short of the lower left corner",
       {minX - 0.5, minY - 0.5, std::nextafter(minX, -inf), std::nextafter(minY, -inf)},
       0},
      {"exactly the bounds of 32 by 32 lines",
       {first.minX, first.minY, corner.maxX, corner.maxY},
       32 * 32},
      {"one step right of column 0, holding whole nodes by float bounds",
       {std::nextafter(first.maxX, inf), first.minY - 1, kX + 100, kY + 100},
       kSide * (kSide - 1)},
      {"past the float range, meeting the far line", {1.5e39, 1.5e39, 1.6e39, 1.6e39}, 1},
      {"past the float range, short of the far line", {5e38, 5e38, 6e38, 6e38}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint64_t> answer = ids(cache.query(doc, c.box));
    EXPECT_TRUE(cache.lastQueryUsedTree());
    EXPECT_EQ(answer.size(), c.hits);
    EXPECT_EQ(answer, bruteForce(c.box));
  }
  EXPECT_EQ(cache.rebuilds(), 1u);
}

// Lines scattered at random, so that candidate order has nothing to do with tree order, over
// counts whose leaves start anywhere in a group of four float boxes. Boxes of every size go
// through the tree: some hold a few hits, some whole subtrees; some are points or lines, and
// some have a side on a line's exact bounds.
TEST(EntitySpatialCache, TreeAnswersMatchBruteForceInCandidateOrder) {
  for (const int count : {4096, 4099, 4133, 6007}) {
    SCOPED_TRACE(count);
    Document doc;
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::uniform_real_distribution<double> reach(-15.0, 15.0);
    std::vector<Aabb2> lines;
    for (int i = 0; i < count; ++i) {
      const Vec2 a{coordinate(random), coordinate(random)};
      lines.push_back(doc.store.entityBounds(
          test::addDefaultStyleLine(doc, a, {a.x + reach(random), a.y + reach(random)})));
    }
    const Aabb2 view{0, 0, 1000, 1000};
    EntitySpatialCache cache;
    cache.query(doc, view);
    const std::vector<std::uint64_t> candidates = doc.store.entitiesInBounds(inflateBox(view, 0.2));
    std::vector<Aabb2> boxes;
    std::uniform_real_distribution<double> side(0.0, 700.0);
    for (int i = 0; i < 60; ++i) {
      // Inside the candidate region, (-200, -200)-(1200, 1200).
      const double x = coordinate(random) * 0.7 - 200;
      const double y = coordinate(random) * 0.7 - 200;
      const double width = i % 3 == 0 ? side(random) / 20 : side(random);
      boxes.push_back({x, y, x + width, y + side(random)});
    }
    for (int i = 0; i < 20; ++i) {
      const Aabb2& line = lines[static_cast<std::size_t>(i * 97 % count)];
      boxes.push_back({line.maxX, line.maxY, line.maxX, line.maxY});
      boxes.push_back({line.maxX, line.minY - 50, line.maxX + 150, line.maxY + 50});
      boxes.push_back({line.minX - 150, line.minY, line.minX, line.minY});
    }
    for (const Aabb2& box : boxes) {
      std::vector<std::uint64_t> expected;
      for (const std::uint64_t id : candidates) {
        if (doc.store.entityBounds(id).intersects(box)) expected.push_back(id);
      }
      EXPECT_EQ(ids(cache.query(doc, box)), expected);
      EXPECT_TRUE(cache.lastQueryUsedTree());
    }
    EXPECT_EQ(cache.rebuilds(), 1u);
  }
}

TEST(InstanceVisibilityCache, InstanceWithoutDefinitionBoundsIsInEveryAnswer) {
  Document doc;
  const std::uint64_t unbounded = addInstance(doc, {0, 0, 0, 0}, false, {0, 0});
  const std::uint64_t near = addInstance(doc, {0, 0, 10, 10}, true, {0, 0});
  InstanceVisibilityCache cache;
  const auto close = cache.query(doc.blocks, {0, 0, 5, 5});
  ASSERT_EQ(close.size(), 2u);
  EXPECT_EQ(close[0].id, unbounded);
  EXPECT_EQ(close[0].always, 1);
  EXPECT_EQ(close[1].id, near);
  const auto far = cache.query(doc.blocks, {1e6, 1e6, 1e6 + 1, 1e6 + 1});
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].id, unbounded);
}

TEST(LodStride, FollowsTheOnScreenSize) {
  struct Case {
    const char* name;
    Aabb2 box;
    double pixelsPerUnit;
    std::uint64_t vertices;
    bool fullDetail;
    std::uint64_t stride;
  };
  const Case cases[] = {
      {"100 pixels: budget 200", {0, 0, 100, 10}, 1.0, 10000, false, 50},
      {"5 pixels: not drawn", {0, 0, 5, 1}, 1.0, 10000, false, 0},
      {"full detail", {0, 0, 100, 10}, 1.0, 10000, true, 1},
      {"no vertices", {0, 0, 100, 10}, 1.0, 0, true, 0},
      {"budget at least 48", {0, 0, 10, 10}, 1.0, 480, false, 10},
      {"budget at most 2048", {0, 0, 5000, 10}, 1.0, 20480, false, 10},
      {"no scale", {0, 0, 100, 10}, 0.0, 10000, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lodStride(c.box, c.pixelsPerUnit, c.vertices, c.fullDetail), c.stride);
  }
}

TEST(InflateBox, GrowsByTheFractionWithAFloor) {
  const Aabb2 grown = inflateBox({0, 0, 10, 0}, 0.2);
  EXPECT_EQ(grown, (Aabb2{-2, -1e-9, 12, 1e-9}));
  EXPECT_FALSE(inflateBox(Aabb2::empty(), 0.2).isValid());
}

TEST(BlockEditPeers, MayTouchOnlyThePeersOfTheEditedDefinition) {
  Document doc;
  EXPECT_TRUE(collectBlockEditPeers(doc).mayTouch({1e9, 1e9, 1e9, 1e9}));
  EXPECT_TRUE(collectBlockEditPeers(doc).mayTouch(Aabb2::empty()));

  const std::uint64_t edited = addInstance(doc, {0, 0, 10, 10}, true, {0, 0});
  const std::uint32_t definitionId = doc.blocks.findInstance(edited)->definitionId;
  doc.blocks.addInstance(definitionId, AffineFunction2D::translation({100, 0}), 0, 0, "");
  doc.blockEditStack.push_back(edited);
  const BlockEditPeers peers = collectBlockEditPeers(doc);
  EXPECT_EQ(peers.boxes.size(), 2u);
  EXPECT_TRUE(peers.mayTouch({105, 5, 106, 6}));
  EXPECT_FALSE(peers.mayTouch({50, 5, 60, 6}));
  EXPECT_FALSE(peers.mayTouch(Aabb2::empty()));
}

}  // namespace
}  // namespace kv::ui
