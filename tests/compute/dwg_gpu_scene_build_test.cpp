// The build of a DWG GPU scene from a semantic store: the policy's modes, shared prototypes,
// clip regions and fill loops, the Morton order under every sort and the box tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <set>

#include "compute/compute_scheduler.h"
#include "compute/dwg_gpu_scene_cache.h"
#include "core/clip/xclip_boundary.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv::compute {
namespace {

using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;

// A policy holds the largest number of leaves and the largest number of bytes for a full scene.
// The window policy allows 250000 leaves and 128 MiB, the roomy one 2000000 and 512 MiB.
constexpr DwgGpuScenePolicy kWindowPolicy{250000, 0x8000000};
constexpr DwgGpuScenePolicy kRoomyPolicy{2000000, 512ull << 20};

// The owner is the index of a block in the document, so the block has to sit at that index when
// the store is made.
DwgStagedEntity stagedPolyline(std::vector<Vec2> vertices, std::int32_t owner) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Polyline);
  e.vertices = std::move(vertices);
  e.ownerDefinition = owner;
  return e;
}

// A block holding one line, placed in a grid of columns by rows with the given spacing.
std::shared_ptr<DwgSemanticStore> lineArray(std::int32_t columns, std::int32_t rows,
                                            double spacing = 10.0) {
  DwgStagingDocument d = test::stagingDocument();
  d.blocks.push_back(stagedBlock("L"));
  d.entities.push_back(stagedLine({0, 0}, {1, 0.5}, 0));
  // One insert of block 0 stands for columns times rows placements, so the store has that many
  // leaves from a single staged line.
  DwgStagedEntity insert = stagedInsert(0, {0, 0}, -1, columns, rows);
  insert.columnSpacing = spacing;
  insert.rowSpacing = spacing;
  d.entities.push_back(insert);
  return test::makeSemanticStore(std::move(d));
}

// The scheduler lives only for the length of the build, so the tests use the returned cache after
// it is gone.
std::shared_ptr<DwgGpuSceneCache> buildOf(const DwgSemanticStore& store,
                                          DwgGpuScenePolicy policy = kRoomyPolicy) {
  ComputeScheduler scheduler;
  return DwgGpuSceneCache::build(store, scheduler, policy);
}

TEST(DwgGpuSceneBuild, PolicyDecidesTheModeBeforeAnyVisit) {
  EXPECT_EQ(buildOf(*test::emptySemanticStore())->mode, DwgGpuSceneMode::Disabled);

  // One leaf more than the window policy allows.
  const auto large = lineArray(250001, 1, 1.0);
  ASSERT_TRUE(large);
  const auto streamed = buildOf(*large, kWindowPolicy);
  EXPECT_EQ(streamed->mode, DwgGpuSceneMode::Streamed);
  EXPECT_EQ(streamed->stats.storeLeaves, 250001u);
  // The leaf count is known from the store although no instance was made, so the mode was settled
  // before any visit.
  EXPECT_TRUE(streamed->instances.empty());

  const auto small = lineArray(10, 10);
  // The estimate is 240 bytes a leaf, 24000 for 100 leaves. A budget of exactly that still gives a
  // full scene; one byte less streams it.
  EXPECT_EQ(buildOf(*small, {1000, 240 * 100 - 1})->mode, DwgGpuSceneMode::Streamed);
  EXPECT_EQ(buildOf(*small, {1000, 240 * 100})->mode, DwgGpuSceneMode::Full);
}

TEST(DwgGpuSceneBuild, PlacementsShareOnePrototype) {
  DwgStagingDocument d = test::stagingDocument();
  d.blocks.push_back(stagedBlock("P"));
  std::vector<Vec2> vertices;
  // Ten vertices are too few for a level of detail, so the scene's vertex count below is exactly
  // ten.
  for (int i = 0; i < 10; ++i)
    vertices.push_back({i * 1.0, (i % 3) * 0.5});
  d.entities.push_back(stagedPolyline(vertices, 0));
  // 40 columns by 25 rows make the 1000 instances expected below.
  DwgStagedEntity insert = stagedInsert(0, {0, 0}, -1, 40, 25);
  insert.columnSpacing = 20;
  insert.rowSpacing = 5;
  d.entities.push_back(insert);
  const auto store = test::makeSemanticStore(std::move(d));
  ASSERT_TRUE(store);
  const auto cache = buildOf(*store);
  ASSERT_EQ(cache->mode, DwgGpuSceneMode::Full);
  EXPECT_EQ(cache->stats.keptPrototypes, 1u);
  EXPECT_EQ(cache->stats.sceneVertices, 10u);
  EXPECT_EQ(cache->stats.instances, 1000u);
  // In a binary tree with one instance per leaf, 1000 leaves need 999 inner nodes.
  EXPECT_EQ(cache->stats.nodes, 1999u);
  EXPECT_EQ(cache->paintRecords.size(), 1000u);
  EXPECT_GT(cache->stats.hostBytes, 1000u * sizeof(DwgGpuInstanceRecord));
  ASSERT_TRUE(cache->mirror);
  // 1000 seeds are well past the small batch threshold of 96, so the scene goes to a device and
  // not to the CPU fallback.
  EXPECT_TRUE(cache->stats.compiledOnGpu);
  EXPECT_STREQ(cache->mirror->name(), "Software direct compositor (rebased FP32)");
  EXPECT_EQ(cache->stats.deviceBytes, cache->mirror->deviceBytes());
  EXPECT_EQ(cache->stats.residencyLevel, 2u);
  EXPECT_EQ(cache->stats.paintRecordBytes, 16u * 1000);
  EXPECT_EQ(cache->bindingWords, (std::array<std::uint64_t, 3>{0, 0, 0}));

  // Each instance's world box holds its placed polyline within two grid steps.
  for (const DwgGpuInstanceRecord& record : cache->instances) {
    Aabb2 placed;
    for (const Vec2& v : vertices)
      placed.expand(record.placement.apply(v));
    // These four reject a box that is too small to hold the polyline. The two near comparisons
    // after them also reject one that is too large.
    EXPECT_LE(record.worldBounds.minX, placed.minX + 2 * cache->stepX);
    EXPECT_LE(record.worldBounds.minY, placed.minY + 2 * cache->stepY);
    EXPECT_GE(record.worldBounds.maxX, placed.maxX - 2 * cache->stepX);
    EXPECT_GE(record.worldBounds.maxY, placed.maxY - 2 * cache->stepY);
    EXPECT_NEAR(record.worldBounds.minX, placed.minX, 2 * cache->stepX + 1e-4);
    EXPECT_NEAR(record.worldBounds.maxY, placed.maxY, 2 * cache->stepY + 1e-4);
  }
}

TEST(DwgGpuSceneBuild, TreeOfThreeInstancesInPreOrder) {
  const auto store = lineArray(3, 1);
  ASSERT_TRUE(store);
  const auto cache = buildOf(*store);
  // Three leaves and two inner nodes. The root is split one to two: its left child, node 1, is a
  // leaf, and its right child, node 2, holds the leaves 3 and 4.
  ASSERT_EQ(cache->nodes.size(), 5u);
  const auto& n = cache->nodes;
  EXPECT_EQ(n[0].left, 1u);
  EXPECT_EQ(n[0].right, 2u);
  // Inner nodes carry the no-node mark as their instance, and leaves carry it as their children;
  // this is how a walk tells the two apart.
  EXPECT_EQ(n[0].instance, kNoSceneNode);
  EXPECT_EQ(n[1].instance, cache->leafOrder[0]);
  EXPECT_EQ(n[1].left, kNoSceneNode);
  EXPECT_EQ(n[2].left, 3u);
  EXPECT_EQ(n[2].right, 4u);
  EXPECT_EQ(n[3].instance, cache->leafOrder[1]);
  EXPECT_EQ(n[4].instance, cache->leafOrder[2]);
  EXPECT_LE(n[0].bounds.minX, n[1].bounds.minX);
  EXPECT_GE(n[0].bounds.maxX, n[4].bounds.maxX);
}

// Every sort (insertion, merge, radix) orders by Morton code and keeps equal codes in
// instance order.
TEST(DwgGpuSceneBuild, MortonOrderIsStableForEverySort) {
  // 10, 200 and 3200 instances, sizes apart enough to reach the different sorts.
  for (const auto& [columns, rows] : {std::pair{5, 2}, std::pair{20, 10}, std::pair{64, 50}}) {
    SCOPED_TRACE(columns * rows);
    // Spacing well below a Morton cell, so many instances share a code.
    const auto store = lineArray(columns, rows, 0.5);
    ASSERT_TRUE(store);
    const auto cache = buildOf(*store);
    ASSERT_EQ(cache->leafOrder.size(), static_cast<std::size_t>(columns * rows));
    for (std::size_t k = 1; k < cache->leafOrder.size(); ++k) {
      const DwgGpuInstanceRecord& a = cache->instances[cache->leafOrder[k - 1]];
      const DwgGpuInstanceRecord& b = cache->instances[cache->leafOrder[k]];
      ASSERT_LE(a.mortonCode, b.mortonCode);
      if (a.mortonCode == b.mortonCode) {
        // leafOrder holds instance indices, so stability shows as rising indices wherever two
        // neighbours share a code.
        ASSERT_LT(cache->leafOrder[k - 1], cache->leafOrder[k]);
      }
    }
    // Together with the length check above, this shows that no instance was repeated in place of
    // another.
    const auto distinct = std::set<std::uint32_t>(cache->leafOrder.begin(), cache->leafOrder.end());
    EXPECT_EQ(distinct.size(), cache->leafOrder.size());
  }
}

TEST(DwgGpuSceneBuild, EqualClipStacksShareRegions) {
  // 100 lines of one clipped placement: enough seeds for the device, one clip stack.
  DwgStagingDocument d = test::stagingDocument();
  d.blocks.push_back(stagedBlock("C"));
  // The lines run from x 0 to 4 at heights 0 to 9.9. The clip polygon covers x from 1 to 3 and y
  // from -1 to 20, so each line is cut at both ends.
  for (int i = 0; i < 100; ++i)
    d.entities.push_back(stagedLine({0, i * 0.1}, {4, i * 0.1}, 0));
  DwgStagedEntity insert = stagedInsert(0, {0, 0});
  insert.clip.state = kXclipEnabled;
  insert.clip.polygon = {{1, -1}, {3, -1}, {3, 20}, {1, 20}};
  // The factory takes the clip as given, so the test fills in bounds and hash itself. Both are
  // derived from the polygon and must follow its assignment.
  for (const Vec2& p : insert.clip.polygon)
    insert.clip.bounds.expand(p);
  insert.clip.hash = XclipBoundary::computeHash(0, insert.clip.polygon);
  d.entities.push_back(insert);
  const auto store = test::makeSemanticStore(std::move(d));
  ASSERT_TRUE(store);
  const auto cache = buildOf(*store);
  ASSERT_EQ(cache->mode, DwgGpuSceneMode::Full);
  EXPECT_EQ(cache->stats.instances, 100u);
  ASSERT_TRUE(cache->mirror);
  // One region of four vertices for all instances; each clipped segment has room for five
  // pieces.
  const std::uint64_t regionsAndVertices = 1 + 4;
  // The sum is 64 + 13200 + 9600 + 4880 + 16064 = 43808 bytes. If each instance kept its own
  // region, the 5 entries for the region and its vertices would become 500 and add 7920 bytes. The
  // last term gives two ends to each of five pieces per line.
  EXPECT_EQ(
      cache->mirror->deviceBytes(),
      64 + 132 * 100 + 96 * 100 + 16 * (200 + regionsAndVertices + 100) + 16 * (100 * 2 * 5 + 4));
}

}  // namespace
}  // namespace kv::compute
