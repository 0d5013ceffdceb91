// Tests of the block-definition graph and its sealed shard.
#include "dwg/semantic/dwg_graph_shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/hash/fnv1a.h"
#include "core/hash/hex.h"
#include "dwg/semantic/dwg_definition_graph.h"
#include "dwg/semantic/dwg_spatial_index.h"
#include "dwg/semantic/internal/sealed_word_rows.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagingDocument;

// The graph shards in the process's workspace, which earlier cases share.
std::vector<std::string> workspaceGraphShards() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(WorkspaceSandbox::instance().path())) {
    // rfind with position 0 can match at the start of the name and nowhere else, so this is a
    // prefix test.
    std::string name = entry.path().filename().string();
    if (name.rfind("graph_", 0) == 0) names.push_back(std::move(name));
  }
  // directory_iterator gives its entries in no fixed order. Without the sort, two listings of the
  // same files could differ under ==.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DwgGraphShard, DrawingWithoutBlocksOrInsertsWritesNothing) {
  DwgStagingDocument d = stagingDocument();
  d.entities.push_back(stagedLine({0, 0}, {1, 1}));
  const std::vector<std::string> shardsBefore = workspaceGraphShards();
  std::unique_ptr<DwgGraphShardStats> stats;
  std::string error;
  // Having nothing to store counts as success: ready is true while path is empty and nodeCount is
  // 0. Code that wants to open the shard has to look at path, not at ready alone.
  EXPECT_TRUE(buildSealedDwgGraphShard(stats, d, &error));
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(stats->counted);
  EXPECT_TRUE(stats->ready);
  EXPECT_TRUE(stats->path.empty());
  EXPECT_EQ(stats->nodeCount, 0u);
  EXPECT_EQ(workspaceGraphShards(), shardsBefore);
}

TEST(DwgGraphShard, SecondBuildOfTheSameDrawingVerifiesTheFile) {
  DwgStagingDocument d = stagingDocument();
  // The unique part is shifted above the low 16 bits, which hold 0x0ABC, so the hash is nonzero
  // whatever that part is. The file name is built from this hash. A repeated one would let the
  // first build find an existing shard and fail the reused check below.
  d.sourceHash = 0xABCull | (test::uniqueSourceHash() << 16);
  d.blocks.push_back(stagedBlock("DOOR", "2A"));
  // Makes this the one definition that flaggedDefinitionCount is expected to report.
  d.blocks.back().isReference = true;
  d.entities.push_back(stagedLine({0, 0}, {1, 1}, 0));
  d.entities.push_back(stagedInsert(0, {5, 5}));
  DwgStagedEntity clipped = stagedInsert(0, {9, 9}, -1, 2, 1);
  clipped.clip.state = kXclipEnabled;
  clipped.clip.polygon = {{0, 0}, {1, 0}, {1, 1}};
  clipped.clip.inverted = 1;
  d.entities.push_back(clipped);
  std::unique_ptr<DwgGraphShardStats> first;
  std::unique_ptr<DwgGraphShardStats> second;
  ASSERT_TRUE(buildSealedDwgGraphShard(first, d, nullptr));
  ASSERT_TRUE(buildSealedDwgGraphShard(second, d, nullptr));
  EXPECT_FALSE(first->reused);
  EXPECT_TRUE(second->reused);
  EXPECT_EQ(first->path, second->path);
  // The suffix is the number of definitions (1) and of inserts (2). A drawing that keeps its hash
  // and both counts therefore lands on the same file name even when its content has changed.
  EXPECT_EQ(first->path.filename().string(), "graph_" + hex16(d.sourceHash) + "_1_2.kdb");
  // One definition plus two inserts. The line inside DOOR is no node, and the 2x1 array is one
  // node, not one for each cell.
  EXPECT_EQ(first->nodeCount, 3u);
  EXPECT_EQ(first->rootInsertCount, 2u);
  EXPECT_EQ(first->flaggedDefinitionCount, 1u);
  EXPECT_EQ(first->clippedInsertCount, 1u);
  EXPECT_EQ(first->clipVertexCount, 3u);

  std::vector<std::uint64_t> rows;
  ASSERT_TRUE(readGraphShard(first->path, sealedShardKey("graph:", first->path), rows));
  ASSERT_EQ(rows.size(), 3 * kDwgGraphRowWords);
  const std::uint64_t* definition = rows.data();
  EXPECT_EQ(definition[0], 1u);
  // All ones is -1 converted to std::uint64_t, so an absent index cannot be taken for index 0.
  EXPECT_EQ(definition[2], ~std::uint64_t{0});
  EXPECT_EQ(definition[4], 1u);
  EXPECT_EQ(definition[5], dwgGraphNameHash("2A"));
  EXPECT_EQ(definition[6], dwgGraphNameHash("DOOR"));
  // FNV-1a over no bytes stays at its start value, so an empty path gives this constant and not
  // zero.
  EXPECT_EQ(definition[7], kFnv1a64DwgStart);  // the empty reference path
  // Rows hold the definitions first and then the inserts in entity order. Skipping two rows, DOOR
  // and the plain insert, leads to the clipped array.
  const std::uint64_t* insert = rows.data() + 2 * kDwgGraphRowWords;
  EXPECT_EQ(insert[0], 2u);
  EXPECT_EQ(insert[1], 2u);
  EXPECT_EQ(insert[4], 0x04u | 0x08u | 0x20u | 0x40u);
  EXPECT_EQ(insert[8], 3u);
  EXPECT_EQ(insert[13], ~std::uint64_t{0});

  DwgGraphShardStats snapshot;
  // The snapshot takes over the flags but not the path, although second has one.
  DwgGraphShardStats::snapshot(second, snapshot);
  EXPECT_TRUE(snapshot.reused);
  EXPECT_TRUE(snapshot.path.empty());
  // The same object is passed again, so a null source has to overwrite what the previous call left
  // in it; returning early would not do.
  DwgGraphShardStats::snapshot(nullptr, snapshot);
  EXPECT_FALSE(snapshot.counted);
}

TEST(DwgGraphShard, ForeignFileOfTheSameNameIsAMismatch) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("A"));
  std::unique_ptr<DwgGraphShardStats> stats;
  ASSERT_TRUE(buildSealedDwgGraphShard(stats, d, nullptr));
  // The name enters the row through its hash but not the file name, so the second build finds the
  // file of the first one and has to compare the contents.
  d.blocks[0].name = "B";  // same source and counts, other rows
  std::string error;
  EXPECT_FALSE(buildSealedDwgGraphShard(stats, d, &error));
  EXPECT_EQ(error, "KalvDB semantic graph: encrypted graph authentication/content mismatch");
  // stats came in holding the ready result of the first build. A failed build must replace or
  // reset it, or the caller would go on with a stale success.
  EXPECT_FALSE(stats->ready);
}

TEST(DwgGraphShard, TwoVertexClipIsNotCounted) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("A"));
  DwgStagedEntity insert = stagedInsert(0, {0, 0});
  // The clip is switched on, so its vertex count alone keeps it out: two points enclose no area,
  // while the three-point clip of the reuse case is counted.
  insert.clip.state = kXclipEnabled;
  insert.clip.polygon = {{0, 0}, {1, 1}};
  d.entities.push_back(insert);
  std::unique_ptr<DwgGraphShardStats> stats;
  ASSERT_TRUE(buildSealedDwgGraphShard(stats, d, nullptr));
  EXPECT_EQ(stats->clippedInsertCount, 0u);
  EXPECT_EQ(stats->clipVertexCount, 0u);
  // Builds the rows in memory, without a file, to check that they agree with the statistics. Row 0
  // is definition A, so the insert's words start at kDwgGraphRowWords.
  const std::vector<std::uint64_t> rows = buildDwgGraphRows(d, buildDwgDefinitionGraph(d));
  EXPECT_EQ(rows[kDwgGraphRowWords + 4] & 0x20u, 0u);
  EXPECT_EQ(rows[kDwgGraphRowWords + 8], 0u);
}

TEST(DwgGraphShard, InsertOfUnknownDefinitionKeepsItsIndexAndNoNames) {
  DwgStagingDocument d = stagingDocument();
  d.blocks.push_back(stagedBlock("A"));
  // Definition 7 does not exist, as A is the sole block. Building the graph and its rows must
  // accept this; the index is stored as given and the name words stay 0.
  d.entities.push_back(stagedInsert(7, {0, 0}, 0));
  const std::vector<std::uint64_t> rows = buildDwgGraphRows(d, buildDwgDefinitionGraph(d));
  const std::uint64_t* insert = rows.data() + kDwgGraphRowWords;
  EXPECT_EQ(insert[2], 0u);
  EXPECT_EQ(insert[3], 7u);
  EXPECT_EQ(insert[4], 0u);
  EXPECT_EQ(insert[6], 0u);
  EXPECT_EQ(insert[7], 0u);
}

TEST(DwgGraphShard, ShardReadersRefuseLengthsThatAreNoWholeRows) {
  const std::filesystem::path path = WorkspaceSandbox::instance().path() / "graph_broken.kdb";
  const std::string key = sealedShardKey("graph:", path);
  EXPECT_EQ(key, "graph:graph_broken.kdb");
  // Sixteen bytes are two 64-bit words, while a graph row has at least the fourteen words that the
  // reuse case reads.
  const std::vector<std::uint8_t> sixteen(16, 0);
  ASSERT_TRUE(SealedStore::write(
      path, {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}, sixteen));
  // Filled beforehand so that the check after the refused read shows the output untouched, not
  // merely empty.
  std::vector<std::uint64_t> rows{1, 2, 3};
  EXPECT_FALSE(readGraphShard(path, key, rows));
  EXPECT_EQ(rows, (std::vector<std::uint64_t>{1, 2, 3}));
  // The same bytes are one whole cell row, but only under the key they were sealed with.
  EXPECT_TRUE(readCellShard(path, key, rows));
  // A successful read replaces the old content: the three earlier values are gone, not followed by
  // new ones.
  EXPECT_EQ(rows, (std::vector<std::uint64_t>{0, 0}));
  EXPECT_FALSE(readCellShard(path, "cells:graph_broken.kdb", rows));
  EXPECT_FALSE(readGraphShard(WorkspaceSandbox::instance().path() / "missing.kdb", key, rows));
}

TEST(DwgDefinitionGraph, ReadyTiesGoByHandleThenNameThenIndex) {
  DwgStagingDocument d;
  // Without inserts all four definitions are ready at once, so the tie rules alone decide. Handle
  // A comes before B, which puts definition 0 last; name y comes before z, which puts 1 behind 2
  // and 3; the equal pair keeps its index order. The order is 2, 3, 1, 0, and topologicalRank
  // gives each definition's place in it.
  d.blocks = {stagedBlock("x", "B"), stagedBlock("z", "A"), stagedBlock("y", "A"),
              stagedBlock("y", "A")};
  const DwgDefinitionGraph graph = buildDwgDefinitionGraph(d);
  EXPECT_EQ(graph.topologicalRank, (std::vector<std::int32_t>{3, 2, 0, 1}));
  EXPECT_EQ(graph.unordered, 0u);
}

TEST(DwgDefinitionGraph, InsertsOrderOwnersBeforeWhatTheyInsertAndCyclesComeLast) {
  DwgStagingDocument d;
  d.blocks = {stagedBlock("LEAF", "1"), stagedBlock("MID", "2"), stagedBlock("TOP", "3"),
              stagedBlock("P", "4"), stagedBlock("Q", "5")};
  // The third argument is the owner: MID inserts LEAF, TOP inserts MID, and P and Q insert each
  // other. The handles rise from LEAF to TOP, so ordering by handle alone would give the reverse
  // of the expected ranks.
  d.entities = {stagedInsert(0, {0, 0}, 1), stagedInsert(1, {0, 0}, 2), stagedInsert(4, {0, 0}, 3),
                stagedInsert(3, {0, 0}, 4)};
  const DwgDefinitionGraph graph = buildDwgDefinitionGraph(d);
  EXPECT_EQ(graph.topologicalRank, (std::vector<std::int32_t>{2, 1, 0, 3, 4}));
  // P and Q each wait for the other and never become ready. They still get ranks, after all the
  // ordered definitions.
  EXPECT_EQ(graph.unordered, 2u);
}

TEST(DwgDefinitionGraph, AnonymousNamesAndNamedAncestors) {
  const std::string prefix = "XR$0123456789ABCDEF$";
  EXPECT_TRUE(isAnonymousDefinitionName(prefix + "*U12"));
  // Prefixes may be stacked, and the U may be lower case.
  EXPECT_TRUE(isAnonymousDefinitionName(prefix + prefix + "*u3"));
  EXPECT_TRUE(isAnonymousDefinitionName("*U1"));
  EXPECT_FALSE(isAnonymousDefinitionName("*DIM1"));
  // Four digits instead of sixteen do not make a prefix, so the name is judged as it stands and
  // does not begin with the asterisk.
  EXPECT_FALSE(isAnonymousDefinitionName("XR$0123$*U1"));

  DwgStagingDocument d;
  d.blocks = {stagedBlock("CHAIR"), stagedBlock("*U5"), stagedBlock(prefix + "*U12"),
              stagedBlock("*DIM1"), stagedBlock("*U9")};
  d.blocks[1].dynamicSource = 0;
  d.blocks[4].dynamicSource = 1;  // through another anonymous definition
  d.entities = {stagedInsert(2, {0, 0})};
  // Here the link from *U12 to CHAIR comes from an insert, not from the block's own dynamicSource.
  // Both kinds count, which gives the three dynamicLinks below.
  d.entities[0].dynamicRoot = 0;
  const DwgDefinitionGraph graph = buildDwgDefinitionGraph(d);
  // -1 means no named ancestor. CHAIR and *DIM1 have it because they are not anonymous; *U9
  // reaches CHAIR by way of *U5.
  EXPECT_EQ(graph.namedAncestor, (std::vector<std::int32_t>{-1, 0, 0, -1, 0}));
  EXPECT_EQ(graph.anonymousDefinitions, 3u);
  EXPECT_EQ(graph.anonymousWithAncestor, 3u);
  EXPECT_EQ(graph.anonymousWithoutAncestor, 0u);
  EXPECT_EQ(graph.dynamicLinks, 3u);
  EXPECT_EQ(graph.conflictingSources, 0u);
}

TEST(DwgDefinitionGraph, ConflictingSourcesAndSourceCycles) {
  DwgStagingDocument d;
  d.blocks = {stagedBlock("A"), stagedBlock("B"), stagedBlock("*U1"), stagedBlock("*U2"),
              stagedBlock("*U3")};
  d.blocks[2].dynamicSource = 0;
  d.entities = {stagedInsert(2, {0, 0})};
  d.entities[0].dynamicRoot = 1;  // a second, different source for *U1
  d.blocks[3].dynamicSource = 4;
  d.blocks[4].dynamicSource = 3;
  const DwgDefinitionGraph graph = buildDwgDefinitionGraph(d);
  EXPECT_EQ(graph.conflictingSources, 1u);
  // With two candidates, A from the block and B from the insert, neither is chosen: a conflict
  // leaves the definition without an ancestor.
  EXPECT_EQ(graph.namedAncestor[2], -1);
  EXPECT_EQ(graph.namedAncestor[3], -1);
  EXPECT_EQ(graph.namedAncestor[4], -1);
  EXPECT_EQ(graph.anonymousWithoutAncestor, 3u);
  // No insert connects *U2 and *U3, so this count shows that source links take part in the
  // ordering just as inserts do.
  EXPECT_EQ(graph.unordered, 2u);  // the two-definition source cycle
}

}  // namespace
}  // namespace kv
