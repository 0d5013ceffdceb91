// Tests of the visible-leaf visits: boxes and lanes, sub-pixel culling, nested, arrayed and
// clipped INSERTs with their keys and attribute values, the query cache and the wipeout index.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::makeSemanticStore;
using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagedSolid;
using test::stagedWipeout;
using test::stagingDocument;

// Values copied out of a DwgSemanticLeafView, so that a test can compare leaves after the visit
// has returned without keeping the view's pointers to the text and the clip entries.
struct Leaf {
  std::uint64_t entityIndex;
  std::uint64_t reference;
  std::uint64_t instanceKey;
  std::uint64_t rootKey;
  Aabb2 bounds;
  std::string attributeText;
  std::uint64_t clipEntries;
  std::uint64_t firstClipOwner;
};

// Runs visitVisible with one callback for both lanes and keeps the leaves in the order of the
// calls, which several tests rely on when they index the result. A pixelSize of 0 turns the
// culling off.
std::vector<Leaf> collect(const DwgSemanticStore& store, const Aabb2& box, double pixelSize) {
  std::vector<Leaf> leaves;
  store.visitVisible(
      box,
      [&](const DwgSemanticLeafView& view) {
        // Missing attribute text becomes an empty string and an empty clip stack gives owner 0.
        // The first clip entry is read only when the count is not zero.
        leaves.push_back({view.entityIndex, view.reference, view.instanceKey, view.rootKey,
                          view.bounds, view.attributeText ? *view.attributeText : "",
                          view.clipEntryCount,
                          view.clipEntryCount ? view.clipEntries[0].ownerId : 0});
      },
      pixelSize);
  return leaves;
}

// Reduces leaves to their entity indices, which are positions in the staging document's entities.
// The order is kept and duplicates stay, so a comparison also catches a leaf delivered twice or
// out of turn.
std::vector<std::uint64_t> entitiesOf(const std::vector<Leaf>& leaves) {
  std::vector<std::uint64_t> entities;
  for (const Leaf& leaf : leaves)
    entities.push_back(leaf.entityIndex);
  return entities;
}

// An owner of -1 places the point directly in the drawing; 0 and above is the position of the
// owning block in the document's blocks.
DwgStagedEntity stagedPoint(Vec2 at, std::int32_t owner = -1) {
  DwgStagedEntity e;
  e.type = static_cast<std::uint8_t>(DwgStagedType::Point);
  e.firstPoint = at;
  e.ownerDefinition = owner;
  return e;
}

// Large enough to hold the geometry of every drawing built in these tests, so a leaf missing from
// a visit over it was not lost to the box.
const Aabb2 kEverything{-1e6, -1e6, 1e6, 1e6};

// Three ways to ask for nothing must return before the root query. Both counters staying at 0
// shows that such a call neither runs a query nor counts as a reuse of a cached one.
TEST(DwgSemanticVisits, InvertedBoxOrNoLanesCallsNothingAndQueriesNothing) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {1, 1}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  int calls = 0;
  // Only x is inverted here, from 5 down to 0, while y runs from 0 to 5; one inverted axis is
  // enough.
  store->visitVisible(
      {5, 0, 0, 5}, [&](const DwgSemanticLeafView&) { ++calls; }, 0.0);
  store->visitVisible(kEverything, {}, 0.0);
  store->visitVisiblePartitioned(kEverything, {}, 0.0, false, false);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(store->stats().rootQueries, 0u);
  EXPECT_EQ(store->stats().rootReuses, 0u);
}

// Culling compares a root's extent with the pixel size. A point has no extent at all and would
// vanish at any positive pixel size, hence the exception for it.
TEST(DwgSemanticVisits, SubPixelRootsAreDroppedExceptPoints) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {0.5, 0.2}));  // 0.5 x 0.2 pixels at p = 1
  d.entities.push_back(stagedPoint({3, 3}));
  d.entities.push_back(stagedLine({0, 0}, {5, 0}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(entitiesOf(collect(*store, kEverything, 1.0)), (std::vector<std::uint64_t>{1, 2}));
  // The third entity is 5 units long, which is exactly one pixel at this size, and is already
  // dropped. At a pixel size of 1 the same line is five pixels long and stays, although its height
  // is 0.
  EXPECT_EQ(entitiesOf(collect(*store, kEverything, 5.0)), (std::vector<std::uint64_t>{1}));
  // A negative pixel size keeps everything, as 0 does.
  EXPECT_EQ(entitiesOf(collect(*store, kEverything, -3.0)), (std::vector<std::uint64_t>{0, 1, 2}));
  // A root that stands outside any INSERT has 0 for both keys, and its reference comes from its
  // entity index alone.
  const Leaf root = collect(*store, kEverything, 0.0)[0];
  EXPECT_EQ(root.instanceKey, 0u);
  EXPECT_EQ(root.rootKey, 0u);
  EXPECT_EQ(root.reference, dwgSourceId(0));
}

// The block measures 0.1 by 0.1, a tenth of a pixel at a pixel size of 1. visitVisible then drops
// the whole instance, including the point that would survive as a root. Entities 0 and 1 are the
// block's point and line, entity 2 is the INSERT.
TEST(DwgSemanticVisits, KeptSubPixelInstanceDeliversItsPointsOnly) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("TINY", "A"));
  d.entities.push_back(stagedPoint({0, 0}, 0));
  d.entities.push_back(stagedLine({0, 0}, {0.1, 0.1}, 0));
  d.entities.push_back(stagedInsert(0, {10, 10}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(collect(*store, kEverything, 1.0).empty());
  std::vector<std::uint64_t> kept;
  // With both flags false the small instance is entered instead of dropped, but its content is
  // still culled leaf by leaf: the point arrives and the line of 0.1 units does not.
  store->visitVisiblePartitioned(
      kEverything, [&](const DwgSemanticLeafView& view) { kept.push_back(view.entityIndex); }, 1.0,
      false, false);
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(entitiesOf(collect(*store, kEverything, 0.0)), (std::vector<std::uint64_t>{0, 1}));
}

// Each block holds one line and an INSERT of the next block, so the number of leaves equals the
// number of levels walked. Of 65 lines the innermost one is cut and 64 arrive, without an error.
TEST(DwgSemanticVisits, NestingDeeperThanSixtyFourLevelsIsCut) {
  DwgStagingDocument d = stagingDocument();
  constexpr int kLevels = 65;
  for (int level = 0; level < kLevels; ++level) {
    d.blocks.push_back(stagedBlock("L" + std::to_string(level), std::to_string(level + 1)));
    d.entities.push_back(stagedLine({0, 0}, {1, 1}, level));
    // The INSERT names a block that is pushed only in the next pass, so the index must be valid by
    // the time the store is built, not here. The last block gets no INSERT, which ends the chain.
    if (level + 1 < kLevels) d.entities.push_back(stagedInsert(level + 1, {0, 0}, level));
  }
  d.entities.push_back(stagedInsert(0, {0, 0}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<Leaf> leaves = collect(*store, kEverything, 0.0);
  // The lines coincide in place, so only the instance keys tell the levels apart. They must all
  // differ, while the first and the last leaf share the root key of the one outermost INSERT.
  EXPECT_EQ(leaves.size(), 64u);
  std::set<std::uint64_t> keys;
  for (const Leaf& leaf : leaves)
    keys.insert(leaf.instanceKey);
  EXPECT_EQ(keys.size(), 64u);
  EXPECT_EQ(leaves.front().rootKey, leaves.back().rootKey);
}

// A reference names the source entity and is the same in both copies; the instance key names the
// placement. Code that needs one drawn copy must use the key, as the reference is ambiguous.
TEST(DwgSemanticVisits, InstancesShareTheReferenceButNotTheKey) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("B", "A"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  d.entities.push_back(stagedInsert(0, {0, 0}));
  d.entities.push_back(stagedInsert(0, {5, 0}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<Leaf> leaves = collect(*store, kEverything, 0.0);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].reference, leaves[1].reference);
  EXPECT_NE(leaves[0].instanceKey, leaves[1].instanceKey);
  // The key is made from the INSERT's entity index, 1 here because the line is entity 0, and its
  // column and row. At the outermost level the root key is the instance key itself.
  EXPECT_EQ(leaves[0].instanceKey, dwgInstanceKey(0, 1, 0, 0));
  EXPECT_EQ(leaves[0].rootKey, leaves[0].instanceKey);
  // The block's line from (0, 0) to (1, 1), moved by the second INSERT's 5 units in x: bounds are
  // those of the placed copy, not of the definition.
  EXPECT_EQ(leaves[1].bounds, (Aabb2{5, 0, 6, 1}));
}

// Arrays of 10,000 and of 4,096 cells must give the same single leaf, so the way the cells are
// found may not show in the keys or the bounds.
TEST(DwgSemanticVisits, LargeArraySeenThroughOneCellGivesThatCellAsAFullWalkDoes) {
  for (const std::int32_t size : {100, 64}) {
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("CELL", "A"));
    d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
    DwgStagedEntity array = stagedInsert(0, {0, 0}, -1, size, size);
    array.columnSpacing = 10;
    array.rowSpacing = 10;
    d.entities.push_back(array);
    const auto store = makeSemanticStore(std::move(d));
    ASSERT_NE(store, nullptr);
    // With a spacing of 10 the box falls in column 500 / 10 = 50 and row 300 / 10 = 30. It lies
    // inside that cell's line box of 500 to 501, and the neighbours at 490 and 510 are well clear
    // of it.
    const std::vector<Leaf> leaves = collect(*store, {500.2, 300.2, 500.8, 300.8}, 0.0);
    ASSERT_EQ(leaves.size(), 1u) << size;
    EXPECT_EQ(leaves[0].instanceKey, dwgInstanceKey(0, 1, 50, 30)) << size;
    EXPECT_EQ(leaves[0].bounds, (Aabb2{500, 300, 501, 301})) << size;
  }
}

// The counters add up over the life of the store, so the three visits must stay in this order: a
// query, a reuse, then a query for a box away from the cached one.
TEST(DwgSemanticVisits, BoxInsideTheCachedBoxIsReusedAndOneOutsideReplacesIt) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {10, 10}));
  d.entities.push_back(stagedLine({100, 100}, {110, 110}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(collect(*store, {0, 0, 10, 10}, 0.0).size(), 1u);
  EXPECT_EQ(store->stats().rootQueries, 1u);
  EXPECT_EQ(collect(*store, {-1, -1, 11, 11}, 0.0).size(), 1u);  // within the 40% margin
  EXPECT_EQ(store->stats().rootReuses, 1u);
  EXPECT_EQ(store->stats().rootQueries, 1u);
  EXPECT_EQ(collect(*store, {95, 95, 120, 120}, 0.0).size(), 1u);
  EXPECT_EQ(store->stats().rootQueries, 2u);
  EXPECT_EQ(store->stats().rootReuses, 1u);
}

// The value is matched to the definition by the tag ROOM. Exactly one leaf arrives, so the value
// takes the place of the default text and is not drawn beside it.
TEST(DwgSemanticVisits, AttributeValueReplacesItsDefinitionText) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("TAGGED", "A"));
  DwgStagedEntity definition = test::stagedText("default", {0, 0}, 2.5);
  definition.ownerDefinition = 0;
  definition.attributeDefinition = true;
  definition.attributeTag = "ROOM";
  d.entities.push_back(definition);
  DwgStagedEntity insert = stagedInsert(0, {0, 0});
  DwgStagedAttribute attribute;
  attribute.tag = "ROOM";
  attribute.value = "KITCH";
  // With a placement of its own, the value stands at (20, 30) rather than at the definition's (0,
  // 0).
  attribute.hasPlacement = true;
  attribute.position = {20, 30};
  attribute.height = 2.5;
  insert.attributes.push_back(attribute);
  d.entities.push_back(insert);
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<Leaf> leaves = collect(*store, kEverything, 0.0);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].attributeText, "KITCH");
  // Five bytes at 2.5 units: 9 wide, placed where the attribute stands.
  EXPECT_NEAR(leaves[0].bounds.minX, 20.0, 1e-9);
  EXPECT_NEAR(leaves[0].bounds.minY, 30.0, 1e-9);
  // Each byte takes 0.72 of the text height: 5 x 2.5 x 0.72 = 9. The tolerance absorbs the
  // rounding of that product.
  EXPECT_NEAR(leaves[0].bounds.maxX - leaves[0].bounds.minX, 9.0, 1e-9);
}

// The square from 0 to 2 contains the block's line and leaves it visible; the triangle near 50 is
// apart from it, so the cell is dropped before any leaf is delivered.
TEST(DwgSemanticVisits, KeepInsideClipDropsCellsOutsideAndLeavesCarryTheStack) {
  const struct {
    std::vector<Vec2> polygon;
    std::size_t leaves;
  } cases[] = {{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 1}, {{{50, 50}, {52, 50}, {52, 52}}, 0}};
  for (const auto& c : cases) {
    DwgStagingDocument d = stagingDocument();
    d.blocks.push_back(stagedBlock("CLIPPED", "A"));
    d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
    DwgStagedEntity insert = stagedInsert(0, {0, 0});
    insert.clip = makeClipStackEntry(true, false, c.polygon, 1);
    d.entities.push_back(insert);
    const auto store = makeSemanticStore(std::move(d));
    ASSERT_NE(store, nullptr);
    const std::vector<Leaf> leaves = collect(*store, kEverything, 0.0);
    ASSERT_EQ(leaves.size(), c.leaves);
    for (const Leaf& leaf : leaves) {
      EXPECT_EQ(leaf.clipEntries, 1u);
      // The clip entry is owned by the instance whose INSERT carries the clip, so the two keys
      // agree at this one level of nesting.
      EXPECT_EQ(leaf.firstClipOwner, leaf.instanceKey);
    }
  }
}

// The first callback takes the general lane and the second the linework: the solid, entity 1, goes
// to one and the line, entity 0, to the other. The line at 50 lies outside the box. Zero counters
// show that the scan leaves the query cache alone.
TEST(DwgSemanticVisits, LinearScanFindsTheSameRootsWithoutTheQueryCache) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {1, 1}));
  d.entities.push_back(stagedSolid({5, 5}, {6, 6}));
  d.entities.push_back(stagedLine({50, 50}, {51, 51}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  std::vector<std::uint64_t> general;
  std::vector<std::uint64_t> linework;
  DwgSemanticLinearScan::visit(
      *store, {0, 0, 10, 10},
      {[&](const DwgSemanticLeafView& view) { general.push_back(view.entityIndex); },
       [&](const DwgSemanticLeafView& view) { linework.push_back(view.entityIndex); }},
      0.0);
  EXPECT_EQ(general, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(linework, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(store->stats().rootQueries, 0u);
  EXPECT_EQ(store->stats().rootReuses, 0u);
}

// Leaves come by ascending handle, and equal handles keep the entity order: 10 (entity 1), 10
// (entity 3), 20 (entity 2), 30 (entity 0).
TEST(DwgSemanticVisits, DrawOrderFollowsTheSourceHandles) {
  DwgStagingDocument d = stagingDocument();
  for (const std::uint64_t handle : {30u, 10u, 20u, 10u}) {
    d.entities.push_back(stagedLine({0, 0}, {1, 1}));
    d.entities.back().numericHandle = handle;
  }
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  std::vector<std::uint64_t> order;
  store->visitVisibleInDrawOrder(
      kEverything, [&](const DwgSemanticLeafView& view) { order.push_back(view.entityIndex); },
      0.0);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 3, 2, 0}));
}

// Four threads visit one store whose block content has not been visited before, so filling the
// entity cache and replacing the cached root query can overlap. The threads only count mismatches
// in an atomic; the expectations run after the joins.
TEST(DwgSemanticVisits, ConcurrentVisitsSeeTheSameLeaves) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("B", "A"));
  for (int i = 0; i < 20; ++i)
    d.entities.push_back(stagedLine({0, 0}, {1.0 + i, 1}, 0));
  d.entities.push_back(stagedInsert(0, {0, 0}, -1, 8, 8));
  d.entities.back().columnSpacing = 30;
  d.entities.back().rowSpacing = 30;
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // Shifts of 0, 1 and 2 make the boxes differ between threads, yet each contains the whole
        // array, which ends at 7 x 30 + 20 = 230 in x. The right answer is therefore always 20
        // lines x 64 cells = 1,280 leaves.
        const double shift = (t + round) % 3;
        if (collect(*store, {-shift, -shift, 1000 + shift, 1000}, 0.0).size() != 20u * 64u) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
  // Entities are cached once per definition and not per cell, and threads that meet at the same
  // entity must not add it twice.
  EXPECT_EQ(store->stats().cachedEntities, 20u);
}

// The 64 x 64 array counts as 4,096 wipeouts, which the exact index still takes. One more wipeout,
// 4,097, leaves only the coarse index, and 16,385 leave neither. The answers of
// hasVisibleWipeoutIn must be right in all three states.
TEST(DwgSemanticWipeouts, IndexKindFollowsTheWipeoutCount) {
  const struct {
    std::int32_t arrayColumns;
    int rootWipeouts;
    bool exact;
    bool coarse;
  } cases[] = {{64, 0, true, false}, {64, 1, false, true}, {0, 16385, false, false}};
  for (const auto& c : cases) {
    DwgStagingDocument d = stagingDocument();
    if (c.arrayColumns > 0) {
      d.blocks.push_back(stagedBlock("W", "A"));
      d.entities.push_back(stagedWipeout({0, 0}, {1, 1}, 0));
      DwgStagedEntity array = stagedInsert(0, {0, 0}, -1, c.arrayColumns, 64);
      array.columnSpacing = 2;
      array.rowSpacing = 2;
      d.entities.push_back(array);
    }
    for (int i = 0; i < c.rootWipeouts; ++i)
      d.entities.push_back(stagedWipeout({1000.0 + i, 0}, {1000.5 + i, 0.5}));
    const auto store = makeSemanticStore(std::move(d));
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->hasWipeouts());
    EXPECT_EQ(store->exactWipeoutIndexReady(), c.exact) << c.rootWipeouts;
    EXPECT_EQ(store->coarseWipeoutIndexReady(), c.coarse) << c.rootWipeouts;
    // Straddles the left edge of the first root wipeout at x = 1000. The array ends at 63 x 2 + 1
    // = 127, so it can't be what answers here.
    const Aabb2 nearFirst{999.9, 0.1, 1000.1, 0.2};
    EXPECT_EQ(store->hasVisibleWipeoutIn(nearFirst), c.rootWipeouts > 0);
    EXPECT_FALSE(store->hasVisibleWipeoutIn({-50, -50, -40, -40}));
    EXPECT_EQ(store->hasVisibleWipeoutIn({0.5, 0.5, 0.6, 0.6}), c.arrayColumns > 0);
  }
}

// The box covers the hidden wipeout's own place and still gets false, with the query counter
// unmoved.
TEST(DwgSemanticWipeouts, DrawingWithoutWipeoutsAnswersWithoutVisiting) {
  DwgStagingDocument d = stagingDocument();
  DwgStagedEntity hidden = stagedWipeout({0, 0}, {1, 1});
  hidden.frameShown = false;  // not a wipeout anywhere in the store
  d.entities.push_back(hidden);
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->hasWipeouts());
  EXPECT_FALSE(store->hasVisibleWipeoutIn(kEverything));
  EXPECT_EQ(store->stats().rootQueries, 0u);
}

}  // namespace
}  // namespace kv
