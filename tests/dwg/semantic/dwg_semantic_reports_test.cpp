// Tests of the semantic store's reports: the BLOCKTREE lines, FIND's placed text occurrences
// and the statistics snapshot.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::makeSemanticStore;
using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagedText;
using test::stagingDocument;

// Returns the lines between the tree heading and "ROOT INSERTS", without either. The append stands
// before the flag is set, which keeps the heading itself out. Without a tree heading the result is
// empty.
std::vector<std::string> treeSection(const std::vector<std::string>& lines) {
  std::vector<std::string> tree;
  bool inTree = false;
  for (const std::string& line : lines) {
    if (line == "ROOT INSERTS") break;
    if (inTree) tree.push_back(line);
    if (line == "DEFINITION TREE (source identities preserved)") inTree = true;
  }
  return tree;
}

TEST(DwgBlockTreeReport, DrawingWithoutDefinitionsHasOnlyTheHeadings) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {1, 1}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  // All headings are written even with nothing below them, and the loose line is not listed
  // because it is no insert.
  EXPECT_EQ(store->describeBlockTree(),
            (std::vector<std::string>{
                "SEMANTIC DWG \u00b7 definitions=0 root-inserts=0 "
                "dynamic=0/0 unresolved=0 conflicts=0 db=KalvDB",
                "DEFINITIONS", "DEFINITION TREE (source identities preserved)", "ROOT INSERTS"}));
}

TEST(DwgBlockTreeReport, SharedDefinitionsAndAncestorCyclesAreMarked) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("A", "1"));
  d.blocks.push_back(stagedBlock("B", "2"));
  d.blocks.push_back(stagedBlock("C", "3"));
  d.blocks.push_back(stagedBlock("DOOR", "4"));
  d.blocks.push_back(stagedBlock("*U5", "5"));
  d.blocks[4].dynamicSource = 3;
  // C is inserted by both A and B, so the tree meets it twice and marks the second place as
  // shared.
  for (const std::int32_t owner : {0, 1})
    d.entities.push_back(stagedInsert(2, {0, 0}, owner));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 2));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 3));
  // The inserts alone form no loop, so the store can be created, unlike one whose blocks insert
  // each other. The loop appears when the tree also follows the source link from DOOR to *U5.
  d.entities.push_back(stagedInsert(3, {0, 0}, 4));  // *U5 inserts its own named ancestor
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<std::string> lines = store->describeBlockTree();
  EXPECT_EQ(lines[0],
            "SEMANTIC DWG \u00b7 definitions=5 root-inserts=0 dynamic=1/1 unresolved=0 "
            "conflicts=0 db=KalvDB");
  EXPECT_EQ(lines[2], "  DEF #0 A handle=1");
  // An anonymous definition is shown under its named ancestor as ancestor / own name [handle],
  // here index 4 with handle 5. The repeated DOOR below it is marked and not expanded again.
  EXPECT_EQ(treeSection(lines), (std::vector<std::string>{
                                    "  DEF #0 A",
                                    "    DEF #2 C",
                                    "  DEF #1 B",
                                    "    DEF #2 C [shared]",
                                    "  DEF #3 DOOR",
                                    "    DEF #4 DOOR / *U5 [5]",
                                    "      DEF #3 DOOR [cycle]",
                                }));
}

TEST(DwgBlockTreeReport, DeepChainStopsAtTheLimitAndTheRestFollows) {
  DwgStagingDocument d = stagingDocument();
  constexpr int kChain = 70;
  for (int i = 0; i < kChain; ++i) {
    d.blocks.push_back(stagedBlock("D" + std::to_string(i), std::to_string(i + 1)));
    d.entities.push_back(stagedLine({0, 0}, {1, 1}, i));
    // Each block inserts the next one, giving a single chain of 70 levels, deeper than the tree
    // prints.
    if (i + 1 < kChain) d.entities.push_back(stagedInsert(i + 1, {0, 0}, i));
  }
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<std::string> tree = treeSection(store->describeBlockTree());
  // Levels 0 to 64 give 65 lines, then comes one line for the limit, then the five definitions D65
  // to D69 that were not reached.
  ASSERT_EQ(tree.size(), 65u + 1u + 5u);
  // The indent is 2 spaces plus 2 for each level: 2 + 2 * 64 = 130.
  EXPECT_EQ(tree[64], std::string(130, ' ') + "DEF #64 D64");
  EXPECT_EQ(tree[65], std::string(130, ' ') + "  [depth limit; see definition list]");
  // The remainder starts again at the top level, so D65 is indented by 2 and D69, four levels
  // below it, by 10.
  EXPECT_EQ(tree[66], "  DEF #65 D65");
  EXPECT_EQ(tree[70], std::string(10, ' ') + "DEF #69 D69");
}

TEST(DwgBlockTreeReport, RootInsertLinesShowArraysAndMirroring) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("CHAIR", "1F"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  DwgStagedEntity array = stagedInsert(0, {0, 0}, -1, 3, 2);
  array.handle = "2A";
  d.entities.push_back(array);
  DwgStagedEntity mirrored = stagedInsert(0, {5, 0});
  // One negative scale factor flips the orientation, which the report shows as mirroring.
  mirrored.scaleX = -1.0;
  d.entities.push_back(mirrored);
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<std::string> lines = store->describeBlockTree();
  ASSERT_GE(lines.size(), 2u);
  // The number after @ is the entity index; the line inside CHAIR is entity 0. The array is
  // written as columns x rows.
  EXPECT_EQ(lines[lines.size() - 2], "  INSERT @1 -> DEF #0 CHAIR [3x2] handle=2A");
  EXPECT_EQ(lines.back(), "  INSERT @2 -> DEF #0 CHAIR [MIRRORED]");
}

TEST(DwgFindText, EveryPlacementOfABlockTextIsOneReference) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("LABEL", "1"));
  d.blocks.push_back(stagedBlock("UNUSED", "2"));
  DwgStagedEntity placed = stagedText("Kitchen", {0, 0});
  placed.ownerDefinition = 0;
  d.entities.push_back(placed);
  DwgStagedEntity hidden = stagedText("Kitchenette", {0, 0});
  // UNUSED is never inserted, so its text matches the query but has no placement to report.
  hidden.ownerDefinition = 1;
  d.entities.push_back(hidden);
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 1));
  for (int i = 0; i < 3; ++i)
    d.entities.push_back(stagedInsert(0, {100.0 * i, 0}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  const std::vector<DwgSemanticSelectionRef> found = store->findText("kitch");
  ASSERT_EQ(found.size(), 3u);
  std::set<std::uint64_t> leafIds;
  for (const DwgSemanticSelectionRef& ref : found) {
    // All three results name the same text, entity 0. The leafId tells the placements apart, so
    // code that needs one particular occurrence cannot go by sourceId.
    EXPECT_EQ(ref.sourceId, dwgSourceId(0));
    leafIds.insert(ref.leafId);
  }
  EXPECT_EQ(leafIds.size(), 3u);
  // Results follow the order of the inserts, placed at x 0, 100 and 200, so the last box starts at
  // 200.
  EXPECT_NEAR(found[2].bounds.minX, 200.0, 1e-9);
  EXPECT_EQ(found[0].leafKey, 0u);
  EXPECT_GT(found[0].tolerance, 0.0);
  // "ette" occurs solely in the text of UNUSED. An empty query, checked next, finds nothing rather
  // than everything.
  EXPECT_TRUE(store->findText("ette").empty());
  EXPECT_TRUE(store->findText("").empty());
}

TEST(DwgFindText, StopsAtTwoHundredThousandResults) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("ONE", "1"));
  DwgStagedEntity text = stagedText("AB", {0, 0}, 1.0);
  text.ownerDefinition = 0;
  d.entities.push_back(text);
  // 500 * 500 = 250,000 cells with one match each, which is more than the 200,000 results allowed.
  DwgStagedEntity array = stagedInsert(0, {0, 0}, -1, 500, 500);
  array.columnSpacing = 5;
  array.rowSpacing = 5;
  d.entities.push_back(array);
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->findText("ab").size(), 200000u);
}

TEST(DwgFindText, HugeArraysOfBlocksWithoutMatchesAreNotWalked) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("PLAIN", "1"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  DwgStagedEntity array = stagedInsert(0, {0, 0}, -1, 100000, 100000);
  array.columnSpacing = 2;
  array.rowSpacing = 2;
  d.entities.push_back(array);
  d.entities.push_back(stagedText("Plan", {5, 5}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  // Walking the 10^10 cells of the array would not end within the test's time limit.
  const std::vector<DwgSemanticSelectionRef> found = store->findText("plan");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sourceId, dwgSourceId(2));
  // A text standing directly in model space has leafId 0, as there is no insert cell to
  // distinguish.
  EXPECT_EQ(found[0].leafId, 0u);
}

TEST(DwgSemanticStats, FiguresComeFromTheStoreAndItsIndexes) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("B", "1"));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  d.entities.push_back(stagedInsert(0, {0, 0}, -1, 2, 1));
  d.entities.push_back(stagedLine({0, 0}, {1, 1}));
  const auto store = makeSemanticStore(std::move(d));
  ASSERT_NE(store, nullptr);
  // The visit fills the counters checked below. It makes one root query over three leaves: two
  // array cells showing the same block line, and the loose line. Two entities are therefore
  // decoded and cached, and the second cell is the one cache hit.
  store->visitVisible(
      {-10, -10, 10, 10}, [](const DwgSemanticLeafView&) {}, 0.0);
  DwgSemanticStoreStats stats = store->stats();
  EXPECT_EQ(stats.entityCount, 3u);
  EXPECT_EQ(stats.rootCount, 2u);
  EXPECT_EQ(stats.totalLeaves, 3u);
  EXPECT_EQ(stats.insertRoots, 1u);
  EXPECT_EQ(stats.nonInsertRoots, 1u);
  EXPECT_EQ(stats.rootQueries, 1u);
  EXPECT_TRUE(stats.cellsReady);
  EXPECT_EQ(stats.indexQueries, store->spatialIndex()->queryCount.load());
  EXPECT_TRUE(stats.graphReady);
  EXPECT_EQ(stats.graphDefinitions, 1u);
  EXPECT_EQ(stats.cachedEntities, 2u);
  EXPECT_EQ(stats.normalizedHits, 1u);
  EXPECT_EQ(stats.worldBounds, store->worldBounds());

  // With the cells marked as not ready, indexQueries is reported as 0 although the index's own
  // counter has not been reset.
  store->spatialIndex()->cellsReady = false;
  stats = store->stats();
  EXPECT_EQ(stats.indexQueries, 0u);
  EXPECT_FALSE(stats.cellsReady);
}

}  // namespace
}  // namespace kv
