// Layer import into a table: keep, replace and rename, the failure messages and all-or-nothing.
#include "core/layers/layer_merge.h"

#include <gtest/gtest.h>

#include "core/layers/layer_table.h"

namespace kv {
namespace {

// Checks merging a list of source layers into a layer table, where names that match when case is
// ignored conflict, and the mode decides whether the target layer stays, is replaced, or the
// source layer comes in under a new name. The mode tests use the same target and the same source,
// so differences in the expected tables come from the mode alone. Added layers get new ids from
// the target, and a set of counts reports what was done. A refused merge returns false with a
// reason and must leave table, counts and next id as they were.
LayerRecord layer(std::uint32_t id, std::string name, std::uint32_t color = 0xFFFFFF) {
  LayerRecord record;
  record.id = id;
  record.name = std::move(name);
  record.color = color;
  return record;
}

// Target layers 0, Walls and Doors with ids 0, 1 and 2.
LayerTable targetTable() {
  LayerTable table;
  // A new table already holds layer 0, so the first added layer gets id 1.
  EXPECT_EQ(table.ensureLayer("Walls"), 1u);
  EXPECT_EQ(table.ensureLayer("Doors"), 2u);
  return table;
}

// Source layers 0, WALLS and Roof, with their own ids and properties.
std::vector<LayerRecord> sourceLayers() {
  // The source ids 10 to 12 do not occur in the target, so an id copied over by mistake would show
  // in the results.
  LayerRecord zero = layer(10, "0", 0x111111);
  zero.linetype = "Dashed";
  LayerRecord walls = layer(11, "WALLS", 0x222222);
  // These fields and the linetype above are not part of Summary; the replace test reads them
  // directly to tell a full copy from one of name and colour alone.
  walls.isLocked = true;
  walls.sourceAci = 5;
  walls.sourcePlotStyleHandle = "2F";
  return {zero, walls, layer(12, "Roof", 0x333333)};
}

// The part of a record that the mode tests compare row by row, in table order.
struct Summary {
  std::uint32_t id;
  std::string name;
  std::uint32_t color;
};

void expectLayers(const LayerTable& table, const std::vector<Summary>& expected) {
  // Fatal so that the loop cannot index past the shorter list. It leaves just this helper, and the
  // calling test goes on.
  ASSERT_EQ(table.records().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.records()[i].id, expected[i].id);
    EXPECT_EQ(table.records()[i].name, expected[i].name);
    EXPECT_EQ(table.records()[i].color, expected[i].color);
    // The records may be right while the name lookup is out of date, so the lookup is checked
    // against them too.
    EXPECT_EQ(table.findIdByName(expected[i].name), expected[i].id);
  }
}

// A renamed layer counts as added as well. In the mode tests added, replaced and kept therefore
// sum to the three source layers, with renamed as a share of added.
void expectCounts(const LayerMergeCounts& counts, std::uint64_t added, std::uint64_t replaced,
                  std::uint64_t kept, std::uint64_t renamed) {
  EXPECT_EQ(counts.added, added);
  EXPECT_EQ(counts.replaced, replaced);
  EXPECT_EQ(counts.kept, kept);
  EXPECT_EQ(counts.renamed, renamed);
}

TEST(MergeImportedLayers, KeepSkipsPresentNames) {
  // "0" and "WALLS" meet names already present and are skipped, which gives kept 2. Roof is new
  // and takes id 3.
  LayerTable table = targetTable();
  LayerMergeCounts counts;
  ASSERT_TRUE(mergeImportedLayers(table, sourceLayers(), LayerMergeMode::Keep, &counts));
  expectLayers(
      table,
      {{0, "0", 0xFFFFFF}, {1, "Walls", 0xFFFFFF}, {2, "Doors", 0xFFFFFF}, {3, "Roof", 0x333333}});
  expectCounts(counts, 1, 0, 2, 0);
  // The merge must also move the table's next id on, or this layer would clash with Roof.
  EXPECT_EQ(table.ensureLayer("Next"), 4u);
}

// A replaced layer keeps its place and its id, but takes the source's spelling, so "Walls" becomes
// "WALLS" under id 1. Doors has no counterpart in the source and stays.
TEST(MergeImportedLayers, ReplaceTakesEveryFieldButTheId) {
  LayerTable table = targetTable();
  LayerMergeCounts counts;
  ASSERT_TRUE(mergeImportedLayers(table, sourceLayers(), LayerMergeMode::Replace, &counts));
  expectLayers(
      table,
      {{0, "0", 0x111111}, {1, "WALLS", 0x222222}, {2, "Doors", 0xFFFFFF}, {3, "Roof", 0x333333}});
  expectCounts(counts, 1, 2, 0, 0);
  EXPECT_EQ(table.findById(0)->linetype, "Dashed");
  const LayerRecord& walls = *table.findById(1);
  EXPECT_TRUE(walls.isLocked);
  EXPECT_EQ(walls.sourceAci, 5);
  EXPECT_EQ(walls.sourcePlotStyleHandle, "2F");
}

// The suffix goes behind the source's own spelling. The target's layers stay unchanged, Roof meets
// no conflict and keeps its name, and the new ids follow the order of the source.
TEST(MergeImportedLayers, RenameAddsConflictingLayersUnderNewNames) {
  LayerTable table = targetTable();
  LayerMergeCounts counts;
  ASSERT_TRUE(mergeImportedLayers(table, sourceLayers(), LayerMergeMode::Rename, &counts));
  expectLayers(table, {{0, "0", 0xFFFFFF},
                       {1, "Walls", 0xFFFFFF},
                       {2, "Doors", 0xFFFFFF},
                       {3, "0_IMPORTED_1", 0x111111},
                       {4, "WALLS_IMPORTED_1", 0x222222},
                       {5, "Roof", 0x333333}});
  expectCounts(counts, 3, 0, 0, 2);
}

TEST(MergeImportedLayers, UnknownModeValuesRename) {
  LayerTable table = targetTable();
  LayerMergeCounts counts;
  // The cast makes a mode value other than the ones tested above; the merge must treat it as a
  // rename and not refuse it or do nothing.
  ASSERT_TRUE(mergeImportedLayers(table, sourceLayers(), static_cast<LayerMergeMode>(7), &counts));
  expectCounts(counts, 3, 0, 0, 2);
  // Looking up the generated name in lower case shows that it was entered in the name lookup like
  // other names.
  EXPECT_EQ(table.findIdByName("0_imported_1"), 3u);
}

TEST(MergeImportedLayers, RenameSkipsSuffixesInUse) {
  LayerTable table = targetTable();
  // This name equals "WALLS_IMPORTED_1" once case is ignored, so the merge has to go on to suffix
  // 2. The layer takes id 3 and the import therefore id 4.
  ASSERT_EQ(table.ensureLayer("Walls_IMPORTED_1"), 3u);
  const std::vector<LayerRecord> source{layer(1, "WALLS")};
  ASSERT_TRUE(mergeImportedLayers(table, source, LayerMergeMode::Rename));
  EXPECT_EQ(table.findIdByName("WALLS_IMPORTED_2"), 4u);
  // The lookup above ignores case, so the spelling is checked on the record itself.
  EXPECT_EQ(table.findById(4)->name, "WALLS_IMPORTED_2");
}

TEST(MergeImportedLayers, LayersAddedEarlierInTheMergeCountAsPresent) {
  LayerTable table;
  // The second source layer meets the first one's new name and must be renamed in turn.
  const std::vector<LayerRecord> source{layer(1, "A"), layer(2, "a_IMPORTED_1")};
  ASSERT_TRUE(mergeImportedLayers(table, source, LayerMergeMode::Rename));
  LayerMergeCounts counts;
  // The first merge found both names free and gave them ids 1 and 2. This one finds A taken, then
  // A_IMPORTED_1 taken by "a_IMPORTED_1", and settles on A_IMPORTED_2 with id 3.
  const std::vector<LayerRecord> again{layer(1, "A")};
  ASSERT_TRUE(mergeImportedLayers(table, again, LayerMergeMode::Rename, &counts));
  EXPECT_EQ(table.findById(3)->name, "A_IMPORTED_2");
  expectCounts(counts, 1, 0, 0, 1);
}

TEST(MergeImportedLayers, FailuresLeaveTheTargetAndCountsUntouched) {
  LayerRecord frozenZero = layer(9, "0");
  frozenZero.isFrozen = true;
  LayerRecord offZero = layer(9, "0");
  offZero.isOn = false;
  struct Case {
    const char* name;
    std::vector<LayerRecord> source;
    LayerMergeMode mode;
    const char* reason;
  };
  // In two rows a valid Roof stands before the offending layer, so a merge that adds as it goes
  // would leave it behind. The name of 256 bytes is one longer than the longest accepted name. The
  // replace rows aim at layer 0 because it is the current layer of a new table.
  const Case cases[] = {
      {"same name twice after folding",
       {layer(1, "Roof"), layer(2, "Site"), layer(3, "SITE")},
       LayerMergeMode::Keep,
       "Invalid or duplicate source layer name"},
      {"empty name",
       {layer(1, "")},
       LayerMergeMode::Keep,
       "Invalid or duplicate source layer name"},
      {"256 bytes",
       {layer(1, std::string(256, 'x'))},
       LayerMergeMode::Keep,
       "Invalid or duplicate source layer name"},
      {"line feed",
       {layer(1, "a\nb")},
       LayerMergeMode::Keep,
       "Invalid or duplicate source layer name"},
      {"carriage return",
       {layer(1, "a\rb")},
       LayerMergeMode::Keep,
       "Invalid or duplicate source layer name"},
      {"replace freezes the current layer",
       {layer(1, "Roof"), frozenZero},
       LayerMergeMode::Replace,
       "Source turns off or freezes the current layer; switch current layer before replacing"},
      {"replace turns the current layer off",
       {offZero},
       LayerMergeMode::Replace,
       "Source turns off or freezes the current layer; switch current layer before replacing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTable table = targetTable();
    const LayerTable before = table;
    // Counts that start at 7 show that a refusal does not even reset them to zero.
    LayerMergeCounts counts{7, 7, 7, 7};
    std::string reason;
    EXPECT_FALSE(mergeImportedLayers(table, c.source, c.mode, &counts, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(table.records(), before.records());
    expectCounts(counts, 7, 7, 7, 7);
    // This must come last because it changes the table. Id 3 proves that the refused merge used up
    // no ids.
    EXPECT_EQ(table.ensureLayer("Next"), 3u);
  }
}

TEST(MergeImportedLayers, ReplaceOfTheCurrentLayerIsFineWhileItStaysOnAndThawed) {
  LayerTable table = targetTable();
  // With Walls as the current layer, freezing Doors is permitted, while the source's "walls" must
  // leave the current layer on and thawed.
  ASSERT_TRUE(table.setCurrentLayer(1));
  LayerRecord frozenDoors = layer(5, "DOORS");
  frozenDoors.isFrozen = true;  // not the current layer: allowed
  const std::vector<LayerRecord> source{layer(4, "walls", 0x445566), frozenDoors};
  ASSERT_TRUE(mergeImportedLayers(table, source, LayerMergeMode::Replace));
  // The current layer is held by id, so replacing its record, name included, does not change which
  // layer is current.
  EXPECT_EQ(table.currentLayerId(), 1u);
  EXPECT_EQ(table.findById(1)->name, "walls");
  EXPECT_EQ(table.findById(1)->color, 0x445566u);
  EXPECT_TRUE(table.findById(2)->isFrozen);
}

TEST(MergeImportedLayers, NameOf255BytesIsAccepted) {
  LayerTable table;
  const std::vector<LayerRecord> source{layer(1, std::string(255, 'x'))};
  ASSERT_TRUE(mergeImportedLayers(table, source, LayerMergeMode::Keep));
  // The lookup in capitals shows that a name of full length is still matched without regard to
  // case.
  EXPECT_EQ(table.findIdByName(std::string(255, 'X')), 1u);
}

TEST(MergeImportedLayers, NewIdsFollowTheLargestPresentId) {
  LayerTable table;
  LayerTable prepared;
  LayerRecord high = layer(40, "High");
  // Writing the records directly is a way to get a table with a gap in its ids; assignValidated
  // then checks and installs it with layer 40 as current.
  prepared.mutableRecords() = {layer(0, "0"), high};
  ASSERT_TRUE(table.assignValidated(std::move(prepared), 40));
  const std::vector<LayerRecord> source{layer(3, "A"), layer(1, "B")};
  ASSERT_TRUE(mergeImportedLayers(table, source, LayerMergeMode::Keep));
  // The source ids 3 and 1 are free in the target but are ignored. New layers count on from 40, in
  // source order.
  EXPECT_EQ(table.findIdByName("A"), 41u);
  EXPECT_EQ(table.findIdByName("B"), 42u);
  EXPECT_EQ(table.currentLayerId(), 40u);
}

TEST(MergeImportedLayers, IdSpaceExhaustionFails) {
  LayerTable table;
  LayerTable prepared;
  // The largest id here is two below 0xFFFFFFFF, which leaves exactly one id to hand out.
  prepared.mutableRecords() = {layer(0, "0"), layer(0xFFFFFFFD, "High")};
  ASSERT_TRUE(table.assignValidated(std::move(prepared), 0));
  const LayerTable before = table;
  std::string reason;
  // 0xFFFFFFFE is still free; the second new layer would need 0xFFFFFFFF.
  const std::vector<LayerRecord> source{layer(1, "A"), layer(2, "B")};
  EXPECT_FALSE(mergeImportedLayers(table, source, LayerMergeMode::Keep, nullptr, &reason));
  EXPECT_EQ(reason, "Layer ID capacity exceeded");
  EXPECT_EQ(table.records(), before.records());
  // A single layer still fits after the refusal, so the failed attempt did not consume the last
  // id.
  const std::vector<LayerRecord> one{layer(1, "A")};
  EXPECT_TRUE(mergeImportedLayers(table, one, LayerMergeMode::Keep));
  EXPECT_EQ(table.findIdByName("a"), 0xFFFFFFFEu);
}

}  // namespace
}  // namespace kv
