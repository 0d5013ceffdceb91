// Layer table: the new table, lookups by folded name, all-or-nothing edits and their refusals.
#include "core/layers/layer_table.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks a layer table that keeps its records in order and finds them by id or by name with ASCII
// case folded. Edits report refusal through false, an empty optional or an empty id list, and then
// leave the table as it was. Tests get their tables either through ensureLayer, which hands out
// rising ids, or by writing records straight into a prepared table, which needs assignValidated or
// rebuildIndex before its lookups can be used. After edits, expectConsistent compares the lookups
// with the records, since the two could drift apart.
std::vector<std::uint32_t> idsInOrder(const LayerTable& table) {
  std::vector<std::uint32_t> ids;
  for (const LayerRecord& record : table.records())
    ids.push_back(record.id);
  return ids;
}

// Layers 0 to count - 1, named L1, L2, ... after layer "0".
LayerTable tableWithLayers(std::uint32_t count) {
  LayerTable table;
  // Layer 0 exists from the start, so counting begins at 1 and layer "L2" has id 2 at position 2.
  // Tests rely on this match of name, id and position.
  for (std::uint32_t i = 1; i < count; ++i) {
    // Appending instead of "L" + ... sidesteps a false -Wrestrict warning of GCC 12.
    std::string name = "L";
    name += std::to_string(i);
    EXPECT_EQ(table.ensureLayer(std::move(name)), i);
  }
  return table;
}

// A prepared table holding exactly these records.
LayerTable preparedWith(std::vector<LayerRecord> records) {
  LayerTable prepared;
  // This replaces the records but not the lookup maps or the next id, which still describe a new
  // table.
  prepared.mutableRecords() = std::move(records);
  return prepared;
}

// The remaining fields keep LayerRecord's defaults, so a test changes just the ones it is about.
LayerRecord namedLayer(std::uint32_t id, std::string name) {
  LayerRecord record;
  record.id = id;
  record.name = std::move(name);
  return record;
}

// Both maps must describe the records exactly.
void expectConsistent(const LayerTable& table) {
  for (const LayerRecord& record : table.records()) {
    SCOPED_TRACE(record.name);
    const LayerRecord* found = table.findById(record.id);
    ASSERT_NE(found, nullptr);
    // Comparing addresses, not contents, proves that the id leads to this very record and not to
    // an equal one elsewhere.
    EXPECT_EQ(found, &record);
    EXPECT_EQ(table.findIdByName(record.name), record.id);
  }
}

TEST(LayerTable, NewTableHoldsOnlyLayerZero) {
  LayerTable table;
  ASSERT_EQ(table.records().size(), 1u);
  // The reference points into the table's records, so it may be used just until the next layer is
  // added.
  const LayerRecord& zero = table.records().front();
  EXPECT_EQ(zero.id, 0u);
  EXPECT_EQ(zero.name, "0");
  EXPECT_EQ(zero.color, 0xFFFFFFu);
  EXPECT_EQ(zero.linetype, "Continuous");
  EXPECT_TRUE(zero.isOn);
  EXPECT_FALSE(zero.isFrozen);
  EXPECT_FALSE(zero.isLocked);
  EXPECT_TRUE(zero.isPlottable);
  EXPECT_EQ(zero.sourceAci, -32768);
  EXPECT_FALSE(zero.sourceTrueColor);
  EXPECT_EQ(zero.sourceLineweight, -3);
  EXPECT_EQ(zero.sourceTransparency, 0);
  EXPECT_EQ(zero.sourcePlotStyleHandle, "");
  EXPECT_EQ(table.currentLayerId(), 0u);
  EXPECT_EQ(&table.currentLayer(), &zero);
  // Kept to the end because adding a layer can move the records and leave "zero" dangling.
  EXPECT_EQ(table.ensureLayer("Walls"), 1u);  // next id 1
}

TEST(LayerTable, ResetReturnsToTheNewState) {
  LayerTable table = tableWithLayers(4);
  ASSERT_TRUE(table.setCurrentLayer(2));
  // Reset must clear the name lookup, the current layer and the next id together. Without the last
  // of these the new layer below would get id 4 instead of 1.
  table.reset();
  EXPECT_EQ(idsInOrder(table), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(table.currentLayerId(), 0u);
  EXPECT_FALSE(table.findIdByName("L1"));
  EXPECT_EQ(table.ensureLayer("X"), 1u);
}

TEST(LayerTable, NamesAreFoldedForLookupAndUniqueness) {
  LayerTable table;
  ASSERT_EQ(table.ensureLayer("Walls"), 1u);
  EXPECT_EQ(table.findIdByName("walls"), 1u);
  EXPECT_EQ(table.findIdByName("WALLS"), 1u);
  EXPECT_EQ(table.findById(1)->name, "Walls");  // case kept as given
  // A name already present is refused with an empty optional; the id of the existing layer is not
  // returned.
  EXPECT_FALSE(table.ensureLayer("WALLS"));
  EXPECT_FALSE(table.ensureLayer(""));
  // Only ASCII letters fold: the bytes of "é" and "É" differ and stay apart.
  ASSERT_EQ(table.ensureLayer("caf\xC3\xA9"), 2u);
  EXPECT_EQ(table.ensureLayer("CAF\xC3\x89"), 3u);
  // Folding turns "CAF" into "caf" and leaves the two bytes after it alone, so this matches layer
  // 2 and not layer 3.
  EXPECT_EQ(table.findIdByName("CAF\xC3\xA9"), 2u);
  expectConsistent(table);
}

TEST(LayerTable, LookupsOfMissingLayers) {
  const LayerTable table = tableWithLayers(3);
  EXPECT_EQ(table.findById(9), nullptr);
  EXPECT_FALSE(table.findCopy(9));
  EXPECT_FALSE(table.findIdByName("nothing"));
  // findCopy hands back a record of its own, wrapped in an optional, where findById gives a
  // pointer into the table.
  const std::optional<LayerRecord> copy = table.findCopy(2);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, *table.findById(2));
}

TEST(LayerTable, AddLayersIsAllOrNothing) {
  LayerTable table;
  ASSERT_EQ(table.ensureLayer("Walls"), 1u);
  struct Case {
    const char* name;
    std::vector<std::string> request;
  };
  // The refused requests start with a name that would be accepted alone, so an implementation that
  // adds names one by one would leave a layer behind.
  const Case refused[] = {
      {"present after folding", {"Doors", "WALLS"}},
      {"repeated in the request", {"A", "a"}},
      {"empty name", {"B", ""}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(table.addLayers(c.request).empty());
    EXPECT_EQ(idsInOrder(table), (std::vector<std::uint32_t>{0, 1}));
  }
  // An empty request gives the same empty list as a refusal, so a caller cannot tell the two apart
  // by the result.
  EXPECT_TRUE(table.addLayers({}).empty());
  // Ids 2 and 3 follow directly on 1, which shows that the refused requests used up none.
  EXPECT_EQ(table.addLayers({"Doors", "Roof"}), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(table.findIdByName("roof"), 3u);
  EXPECT_EQ(table.ensureLayer("Site"), 4u);
  expectConsistent(table);
}

TEST(LayerTable, RenameAcceptsACaseChangeAndRefusesConflicts) {
  LayerTable table;
  ASSERT_EQ(table.ensureLayer("Walls"), 1u);
  ASSERT_EQ(table.ensureLayer("Doors"), 2u);
  EXPECT_FALSE(table.renameLayer(1, "Walls"));  // unchanged
  EXPECT_FALSE(table.renameLayer(1, "doors"));  // another layer's name
  EXPECT_FALSE(table.renameLayer(1, ""));
  EXPECT_FALSE(table.renameLayer(7, "Seven"));
  EXPECT_FALSE(table.renameLayer(0, "Zero"));
  // Layer 0 cannot be renamed at all, not even to the name it already has.
  EXPECT_FALSE(table.renameLayer(0, "0"));
  EXPECT_EQ(table.findById(1)->name, "Walls");

  // The folded name stays the same, so the check for conflicts must not count the layer as a rival
  // of itself.
  EXPECT_TRUE(table.renameLayer(1, "WALLS"));
  EXPECT_EQ(table.findById(1)->name, "WALLS");
  EXPECT_EQ(table.findIdByName("walls"), 1u);

  EXPECT_TRUE(table.renameLayer(1, "Partitions"));
  EXPECT_FALSE(table.findIdByName("walls"));  // the old name is free again
  EXPECT_EQ(table.findIdByName("PARTITIONS"), 1u);
  // The freed name can be taken again, but the layer gets a new id, not the 1 that now belongs to
  // Partitions.
  EXPECT_EQ(table.ensureLayer("Walls"), 3u);
  expectConsistent(table);
}

TEST(LayerTable, CurrentLayerCannotBeTurnedOffOrFrozen) {
  LayerTable table = tableWithLayers(3);
  ASSERT_TRUE(table.setCurrentLayer(1));
  EXPECT_EQ(table.currentLayer().name, "L1");
  EXPECT_FALSE(table.setLayerOn(1, false));
  EXPECT_FALSE(table.setLayerFrozen(1, true));
  // Setting the current layer to the state it already has succeeds; just the changes that would
  // hide it are refused.
  EXPECT_TRUE(table.setLayerOn(1, true));
  EXPECT_TRUE(table.setLayerFrozen(1, false));
  EXPECT_TRUE(table.findById(1)->isOn);
  EXPECT_FALSE(table.findById(1)->isFrozen);

  // The same rule from the other side: a layer that is off or frozen cannot become current.
  ASSERT_TRUE(table.setLayerOn(2, false));
  EXPECT_FALSE(table.setCurrentLayer(2));  // off
  // Layer 2 is turned on again before it is frozen, so that the next refusal can come from the
  // frozen state alone.
  ASSERT_TRUE(table.setLayerOn(2, true));
  ASSERT_TRUE(table.setLayerFrozen(2, true));
  EXPECT_FALSE(table.setCurrentLayer(2));  // frozen
  EXPECT_FALSE(table.setCurrentLayer(9));  // unknown
  EXPECT_EQ(table.currentLayerId(), 1u);
}

TEST(LayerTable, PropertySettersRefuseUnknownIds) {
  LayerTable table = tableWithLayers(2);
  // The unknown id alone decides the refusal here, whichever value is asked for.
  EXPECT_FALSE(table.setLayerOn(5, true));
  EXPECT_FALSE(table.setLayerFrozen(5, false));
  EXPECT_FALSE(table.setLayerLocked(5, true));
  EXPECT_FALSE(table.setLayerPlottable(5, false));
  EXPECT_FALSE(table.setLayerColor(5, 0x123456));
  EXPECT_FALSE(table.setLayerLinetype(5, "Dashed"));

  EXPECT_TRUE(table.setLayerLocked(1, true));
  EXPECT_TRUE(table.setLayerPlottable(1, false));
  EXPECT_TRUE(table.setLayerColor(1, 0xFF123456));
  EXPECT_FALSE(table.setLayerLinetype(1, ""));
  // An empty linetype is refused, but a name is not checked against known linetypes, so callers
  // have to do that themselves.
  EXPECT_TRUE(table.setLayerLinetype(1, "NoSuchLinetype"));
  const LayerRecord& record = *table.findById(1);
  EXPECT_TRUE(record.isLocked);
  EXPECT_FALSE(record.isPlottable);
  EXPECT_EQ(record.color, 0x123456u);  // top byte cleared
  EXPECT_EQ(record.linetype, "NoSuchLinetype");
}

TEST(LayerTable, DeleteKeepsTheOrderAndRefusesLayerZeroAndTheCurrentLayer) {
  LayerTable table = tableWithLayers(5);
  ASSERT_TRUE(table.setCurrentLayer(1));
  EXPECT_FALSE(table.deleteLayer(0));
  EXPECT_FALSE(table.deleteLayer(1));
  EXPECT_FALSE(table.deleteLayer(9));
  // Removing layer 2 shifts layers 3 and 4 forward by one position. The lookup by id has to
  // follow, or it would lead to the wrong record or past the end.
  EXPECT_TRUE(table.deleteLayer(2));
  EXPECT_EQ(idsInOrder(table), (std::vector<std::uint32_t>{0, 1, 3, 4}));
  ASSERT_NE(table.findById(4), nullptr);
  EXPECT_EQ(table.findById(4)->name, "L4");
  EXPECT_FALSE(table.findIdByName("L2"));
  EXPECT_EQ(table.ensureLayer("L5"), 5u);  // ids are not reused
  expectConsistent(table);
}

TEST(LayerTable, DeleteLayersIsAllOrNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> ids;
    bool accepted;
    std::vector<std::uint32_t> remaining;
  };
  // A repeated id counts once and does not spoil the request. The refused lists start with layer
  // 3, which could be deleted alone and must survive. An empty list counts as refused.
  const Case cases[] = {
      {"repeated ids", {3, 3, 7}, true, {0, 1, 2, 4, 5, 6, 8}},
      {"layer 0 among them", {3, 0}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"current layer among them", {3, 1}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"unknown id among them", {3, 42}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"empty list", {}, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTable table = tableWithLayers(9);
    ASSERT_TRUE(table.setCurrentLayer(1));
    EXPECT_EQ(table.deleteLayers(c.ids), c.accepted);
    EXPECT_EQ(idsInOrder(table), c.remaining);
    expectConsistent(table);
  }
}

// The records keep the order they were given in, so id 7 stays before id 3. The next id comes from
// the largest one present, 7 + 1 = 8, not from the number of records.
TEST(LayerTable, AssignValidatedInstallsAPreparedTable) {
  LayerTable table = tableWithLayers(3);
  ASSERT_TRUE(table.assignValidated(
      preparedWith({namedLayer(0, "0"), namedLayer(7, "Door"), namedLayer(3, "Wall")}), 3));
  EXPECT_EQ(idsInOrder(table), (std::vector<std::uint32_t>{0, 7, 3}));
  EXPECT_EQ(table.currentLayerId(), 3u);
  EXPECT_EQ(table.findIdByName("door"), 7u);
  EXPECT_FALSE(table.findIdByName("L1"));
  EXPECT_EQ(table.ensureLayer("Next"), 8u);
  expectConsistent(table);
}

TEST(LayerTable, AssignValidatedRefusesInvalidTablesAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<LayerRecord> records;
    std::uint32_t current;
  };
  // Apart from the empty table, a row breaks a single rule. The one without layer 0, for instance,
  // names an existing layer as current, so nothing else can be the cause. Id 0xFFFFFFFF is refused
  // because ids must end below it.
  const Case cases[] = {
      {"no records", {}, 0},
      {"no layer 0", {namedLayer(1, "A"), namedLayer(2, "B")}, 1},
      {"names equal after folding",
       {namedLayer(0, "0"), namedLayer(1, "Door"), namedLayer(2, "DOOR")},
       0},
      {"repeated id", {namedLayer(0, "0"), namedLayer(4, "A"), namedLayer(4, "B")}, 0},
      {"empty name", {namedLayer(0, "0"), namedLayer(1, "")}, 0},
      {"current missing", {namedLayer(0, "0"), namedLayer(1, "A")}, 5},
      {"largest id 0xFFFFFFFF", {namedLayer(0, "0"), namedLayer(0xFFFFFFFF, "A")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTable table = tableWithLayers(3);
    ASSERT_TRUE(table.setCurrentLayer(2));
    // A copy taken before the attempt lets the records be compared field by field afterwards.
    const LayerTable before = table;
    LayerTable prepared = preparedWith(c.records);
    EXPECT_FALSE(table.assignValidated(std::move(prepared), c.current));
    EXPECT_EQ(table.records(), before.records());
    EXPECT_EQ(table.currentLayerId(), 2u);
    // Still 3, so the refused table did not affect the next id either.
    EXPECT_EQ(table.ensureLayer("Next"), 3u);
  }
}

// std::move is just a cast, so source and target are the same object here. The records must
// survive both outcomes, which rules out clearing the target before the source has been read.
TEST(LayerTable, AssignValidatedOfTheTableItselfKeepsItsRecords) {
  LayerTable table = tableWithLayers(3);
  EXPECT_FALSE(table.assignValidated(std::move(table), 9));  // no layer 9
  EXPECT_EQ(idsInOrder(table), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_TRUE(table.assignValidated(std::move(table), 2));
  EXPECT_EQ(idsInOrder(table), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(table.currentLayerId(), 2u);
}

TEST(LayerTable, AssignValidatedDoesNotCheckTheCurrentLayersState) {
  LayerRecord frozen = namedLayer(4, "Frozen");
  frozen.isFrozen = true;
  LayerTable table;
  // setCurrentLayer would refuse this frozen layer, but assignValidated accepts it, so callers
  // that need a visible current layer must check that themselves.
  EXPECT_TRUE(table.assignValidated(preparedWith({namedLayer(0, "0"), frozen}), 4));
  EXPECT_EQ(table.currentLayerId(), 4u);
}

TEST(LayerTable, IdSpaceEndsBelow0xFFFFFFFF) {
  LayerTable table;
  ASSERT_TRUE(
      table.assignValidated(preparedWith({namedLayer(0, "0"), namedLayer(0xFFFFFFFD, "High")}), 0));
  // "A" could take 0xFFFFFFFE, but "B" would need 0xFFFFFFFF, so the whole request is refused and
  // "A" can still be added below.
  EXPECT_TRUE(table.addLayers({"A", "B"}).empty());
  EXPECT_EQ(table.ensureLayer("A"), 0xFFFFFFFEu);
  EXPECT_FALSE(table.ensureLayer("B"));
  EXPECT_TRUE(table.addLayers({"B"}).empty());
  // Layer 0, High and A: the two refusals of "B" left nothing behind.
  EXPECT_EQ(table.records().size(), 3u);
}

TEST(LayerTable, AssignValidatedAtTheEdgeLeavesRoomForOneLayer) {
  LayerTable table;
  ASSERT_TRUE(
      table.assignValidated(preparedWith({namedLayer(0, "0"), namedLayer(0xFFFFFFFD, "High")}), 0));
  // The group call can use up the last free id just as ensureLayer can.
  EXPECT_EQ(table.addLayers({"A"}), (std::vector<std::uint32_t>{0xFFFFFFFE}));
  EXPECT_FALSE(table.ensureLayer("B"));
}

TEST(LayerTable, RebuildIndexLetsTheFirstOfTwoEqualKeysWin) {
  LayerTable table = preparedWith(
      {namedLayer(0, "0"), namedLayer(5, "Door"), namedLayer(5, "Other"), namedLayer(6, "DOOR")});
  // The result is the number of records, including those whose id or name lost to an earlier one.
  // Id 5 leads to "Door" rather than "Other", and the folded name "door" to id 5 rather than 6.
  EXPECT_EQ(table.rebuildIndex(), 4u);
  EXPECT_EQ(table.findById(5)->name, "Door");
  EXPECT_EQ(table.findIdByName("door"), 5u);
}

TEST(LayerTable, FindByIdIgnoresStaleIndexEntries) {
  LayerTable table = tableWithLayers(3);
  // The entry for id 2 now points past the end of the records, so findById has to check the
  // position before using it.
  table.mutableRecords().pop_back();  // layer 2 gone without a rebuild
  EXPECT_EQ(table.findById(2), nullptr);
  // The entry for id 1 still points at position 1, which is in range, so a check of the range is
  // not enough and the record's own id must be compared as well.
  std::swap(table.mutableRecords()[0], table.mutableRecords()[1]);
  EXPECT_EQ(table.findById(1), nullptr);  // its index now holds layer 0
  EXPECT_EQ(table.rebuildIndex(), 2u);
  EXPECT_EQ(table.findById(1)->name, "L1");
}

TEST(LayerTable, CopiesAreIndependent) {
  LayerTable original = tableWithLayers(3);
  ASSERT_TRUE(original.setCurrentLayer(2));
  LayerTable copy(original);
  ASSERT_TRUE(copy.renameLayer(1, "Renamed"));
  EXPECT_EQ(original.findById(1)->name, "L1");
  EXPECT_EQ(copy.currentLayerId(), 2u);
  // Both tables hand out id 3 on their own, so the next id is copied and not shared.
  EXPECT_EQ(copy.ensureLayer("X"), 3u);
  EXPECT_EQ(original.ensureLayer("Y"), 3u);
}

TEST(LayerTable, MoveConstructionTakesEverythingAndEmptiesTheSource) {
  LayerTable source = tableWithLayers(4);
  ASSERT_TRUE(source.setCurrentLayer(3));
  // The next id moves along with the records and lookups; a moved table that started again at 1
  // would clash with its own layers.
  LayerTable moved(std::move(source));
  EXPECT_EQ(idsInOrder(moved), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(moved.currentLayerId(), 3u);
  EXPECT_EQ(moved.findIdByName("l2"), 2u);
  EXPECT_EQ(moved.ensureLayer("Next"), 4u);
  expectConsistent(moved);

  // The source keeps its ids but no records or map entries; it still answers safely.
  EXPECT_TRUE(source.records().empty());
  EXPECT_EQ(source.findById(0), nullptr);
  EXPECT_FALSE(source.findIdByName("L1"));
  EXPECT_EQ(source.currentLayerId(), 3u);
  // With no records left there is nothing for the current id to point to, so currentLayer answers
  // with a layer named "0" instead.
  EXPECT_EQ(source.currentLayer().name, "0");
  EXPECT_EQ(source.ensureLayer("Again"), 4u);
}

TEST(LayerTable, MoveAssignmentReplacesTheWholeTable) {
  LayerTable target;
  LayerTable source = tableWithLayers(3);
  ASSERT_TRUE(source.setCurrentLayer(2));
  // The target had its own layer 0, which must be replaced and not joined with the incoming
  // records.
  target = std::move(source);
  EXPECT_EQ(idsInOrder(target), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(target.currentLayerId(), 2u);
  EXPECT_EQ(target.ensureLayer("Next"), 3u);
  expectConsistent(target);
}

TEST(LayerTable, CarryLayerStatesCopiesStatesByFoldedNameAndKeepsTheCurrentLayerVisible) {
  LayerTable user;
  const std::uint32_t walls = *user.ensureLayer("Walls");
  const std::uint32_t doors = *user.ensureLayer("DOORS");
  *user.ensureLayer("Native only");
  user.setLayerColor(walls, 0x123456);
  user.setLayerFrozen(walls, true);
  user.setLayerLocked(walls, true);
  user.setLayerPlottable(walls, false);
  user.setLayerLinetype(walls, "Dashed");
  // Layer 0 is still the current layer here, so this call is allowed because it does not freeze
  // anything.
  user.setLayerFrozen(0, false);
  // The current layer has to change first, since layer 0 could not be turned off or frozen while
  // it is current.
  ASSERT_TRUE(user.setCurrentLayer(doors));
  user.setLayerOn(0, false);
  user.setLayerFrozen(0, true);

  LayerTable rebuilt;
  const std::uint32_t rebuiltWalls = *rebuilt.ensureLayer("WALLS");
  const std::uint32_t rebuiltDoors = *rebuilt.ensureLayer("doors");
  // The call reads from "user" and changes the table passed in.
  user.carryLayerStates(rebuilt);

  const LayerRecord& w = *rebuilt.findById(rebuiltWalls);
  EXPECT_EQ(w.color, 0x123456u);
  EXPECT_TRUE(w.isFrozen);
  EXPECT_TRUE(w.isLocked);
  EXPECT_FALSE(w.isPlottable);
  EXPECT_EQ(w.linetype, "Dashed");
  // The match ignores case, but the rebuilt table keeps its own spelling; the name is not one of
  // the states carried over.
  EXPECT_EQ(w.name, "WALLS");
  // Layer 0 was the rebuilt table's current layer while the states were carried.
  EXPECT_TRUE(rebuilt.findById(0)->isOn);
  EXPECT_FALSE(rebuilt.findById(0)->isFrozen);
  // The current layer is found by its folded name too, so "DOORS" selects "doors" in the rebuilt
  // table.
  EXPECT_EQ(rebuilt.currentLayerId(), rebuiltDoors);
  // A layer without a counterpart is skipped, not created.
  EXPECT_FALSE(rebuilt.findIdByName("Native only"));
}

TEST(LayerTable, CarryLayerStatesKeepsTheCurrentLayerWhenTheNamedOneIsMissing) {
  LayerTable user;
  ASSERT_TRUE(user.setCurrentLayer(*user.ensureLayer("Native")));
  LayerTable rebuilt;
  const std::uint32_t b = *rebuilt.ensureLayer("B");
  ASSERT_TRUE(rebuilt.setCurrentLayer(b));
  // The user's current layer "Native" has no match here, so B stays current. The count of 2, layer
  // 0 and B, shows that no layer was added for it.
  user.carryLayerStates(rebuilt);
  EXPECT_EQ(rebuilt.currentLayerId(), b);
  EXPECT_EQ(rebuilt.records().size(), 2u);
}

}  // namespace
}  // namespace kv
