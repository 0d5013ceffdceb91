// Whole staged drawings as native content: definition names, quarantined roots, progress,
// arrays, dynamic sources, layers, tables, nested INSERTs with clips and attributes, and the
// array limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_materialize.h"
#include "tests/dwg/materialize/materialized_document.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using test::materialized;
using test::stagedBlock;
using test::stagedInsert;
using test::stagedLine;
using test::stagingDocument;

// Matches whole strings, so a note with altered wording, a different handle or an extra suffix
// counts as absent. Expected texts in these tests must therefore be complete.
bool hasNote(const std::vector<std::string>& notes, const std::string& text) {
  return std::find(notes.begin(), notes.end(), text) != notes.end();
}

// Collects the names in table order, so one comparison against a list checks the spelling, the
// number of definitions and their order together.
std::vector<std::string> definitionNames(const Document& document) {
  std::vector<std::string> names;
  for (const BlockDefinition& definition : document.blocks.definitions())
    names.push_back(definition.name);
  return names;
}

// Runs each set of staged blocks through a full materialisation and compares the resulting names.
// The first holder of a name keeps it, and a later one gets the suffix "__H_" plus its source
// handle.
TEST(DwgMaterializeInto, DuplicateDefinitionNamesGetSourceHandleSuffixes) {
  struct Case {
    const char* name;
    std::vector<DwgStagedBlock> blocks;
    std::vector<std::string> expected;
    std::string note;
  };
  // The two empty names sit at indices 3 and 7. The first becomes plain "Unnamed"; the second
  // collides with it and takes its index as the suffix, giving "Unnamed__H_7". The filler blocks
  // keep the index apart from a simple count of duplicates, which would give 1 or 2.
  const std::vector<DwgStagedBlock> unnamed = {stagedBlock("X"), stagedBlock("Y"), stagedBlock("Z"),
                                               stagedBlock(""),  stagedBlock("V"), stagedBlock("W"),
                                               stagedBlock("U"), stagedBlock("")};
  // In the third case the last "A" with handle 5 would become "A__H_5", but a real block already
  // has that name, so a counter is added and the result is "A__H_5_2". In the last case "Door" and
  // "DOOR" both survive unchanged, because definition names that differ in case are not
  // duplicates.
  const Case cases[] = {
      {"by handle",
       {stagedBlock("Door", "1F"), stagedBlock("Door", "2A")},
       {"Door", "Door__H_2A"},
       "Duplicate BLOCK name preserved by source handle: Door -> Door__H_2A"},
      {"unnamed by index",
       unnamed,
       {"X", "Y", "Z", "Unnamed", "V", "W", "U", "Unnamed__H_7"},
       "Duplicate BLOCK name preserved by source handle: Unnamed -> Unnamed__H_7"},
      {"suffix already taken",
       {stagedBlock("A", "5"), stagedBlock("A__H_5"), stagedBlock("A", "5")},
       {"A", "A__H_5", "A__H_5_2"},
       "Duplicate BLOCK name preserved by source handle: A -> A__H_5_2"},
      {"case differs", {stagedBlock("Door"), stagedBlock("DOOR")}, {"Door", "DOOR"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DwgStagingDocument staging = stagingDocument();
    staging.blocks = c.blocks;
    std::vector<std::string> notes;
    Document document = materialized(staging, &notes);
    EXPECT_EQ(definitionNames(document), c.expected);
    // Counting by prefix catches surplus notes that the exact lookup below would miss, such as a
    // second note for a name that was renamed in two steps.
    const auto duplicates = std::count_if(notes.begin(), notes.end(), [](const std::string& n) {
      return n.starts_with("Duplicate BLOCK name");
    });
    // An empty expected note marks a case without a collision, where not a single duplicate note
    // may appear.
    EXPECT_EQ(duplicates, c.note.empty() ? 0 : 1);
    if (!c.note.empty()) {
      EXPECT_TRUE(hasNote(notes, c.note));
    }
  }
}

// A model-space entity that carries the same handle as a block member is a leak of that member. It
// must stay out of the drawing, yet still count as processed so that progress reaches its total.
TEST(DwgMaterializeInto, DefinitionLeakInModelSpaceIsQuarantinedButCountedInProgress) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks.push_back(stagedBlock("B"));
  // Owner 0 places this line inside block "B". The leak below has no owner and different
  // coordinates, so the shared handle "AB" is the only thing that ties the two together.
  DwgStagedEntity member = stagedLine({0, 0}, {1, 0}, 0);
  member.handle = "AB";
  DwgStagedEntity leak = stagedLine({5, 5}, {6, 6});
  leak.handle = "AB";
  staging.entities = {member, leak, stagedLine({0, 0}, {0, 1})};
  std::vector<std::string> notes;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> reports;
  Document document;
  std::string error;
  ASSERT_TRUE(DwgSemanticStore::materializeInto(
      staging, document, &notes, &error,
      [&](std::uint64_t done, std::uint64_t total, std::string_view phase) {
        reports.emplace_back(done, total, std::string(phase));
      }));
  // Three entities are staged and one is quarantined, which leaves the block member and the
  // unrelated model-space line.
  EXPECT_EQ(document.store.entityIndex.size(), 2u);
  EXPECT_TRUE(hasNote(notes, "quarantined_definition_leaks=1; root_source=*Model_Space"));
  // The summary must be the last note, after any quarantine or naming notes, so this looks at the
  // end of the list and not just anywhere in it.
  EXPECT_EQ(notes.back(),
            "true_instancing=1; nested_block_instances=lazy; block_bounds=memoized; "
            "binding_layer=absent");
  // The total is 3 and the count ends at 3 although only two entities were kept. If the
  // quarantined line were skipped in the count, the root phase would stop at 2 of 3. The later
  // phases repeat the full count because they handle no further staged entities.
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> expected = {
      {0, 3, "native-index"},
      {3, 3, "native-root"},
      {3, 3, "native-finalize-index"},
      {3, 3, "native-block-bounds"},
      {3, 3, "native-complete"}};
  EXPECT_EQ(reports, expected);
}

// Checks both triggers for a progress report: a full interval of 8192 entities, and the end of the
// run when the count is not a multiple of it.
TEST(DwgMaterializeInto, ProgressReportsEvery8192EntitiesAndAtTheEnd) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks.push_back(stagedBlock("Many"));
  // Exactly one interval of block members, so the definition phase reports once, at 8192. The
  // single model-space line after them brings the count to 8193, which can only be reported by the
  // end-of-run trigger.
  staging.entities.assign(8192, stagedLine({0, 0}, {1, 0}, 0));
  staging.entities.push_back(stagedLine({0, 0}, {1, 1}));
  std::vector<std::pair<std::string, std::uint64_t>> reports;
  Document document;
  ASSERT_TRUE(DwgSemanticStore::materializeInto(
      staging, document, nullptr, nullptr,
      [&](std::uint64_t done, std::uint64_t, std::string_view phase) {
        // Keeps just the two phases that walk entities; the index, bounds and completion reports
        // are covered by the test above.
        if (phase == "native-definitions" || phase == "native-root")
          reports.emplace_back(std::string(phase), done);
      }));
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"native-definitions", 8192},
                                                                       {"native-root", 8193}};
  EXPECT_EQ(reports, expected);
  // All the members must really be in the definition, so that the count of 8192 stands for work
  // done and not for entities passed over.
  EXPECT_EQ(document.blocks.definitions()[0].components.size(), 8192u);
}

// A 3 by 2 array becomes six separate instances, with the first cell at the insertion point and
// the last at the far corner.
TEST(DwgMaterializeInto, ArrayInsertMakesOneInstancePerCellInRowOrder) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks.push_back(stagedBlock("Cell"));
  // A base point away from the origin shows that placements subtract it: the block's own point (1,
  // 1), not (0, 0), has to land on each cell's position.
  staging.blocks[0].basePoint = {1, 1};
  staging.entities.push_back(stagedLine({0, 0}, {1, 0}, 0));
  // Owner -1 means model space, followed by 3 columns and 2 rows. The unequal counts and spacings
  // make swapped axes visible in the last cell.
  DwgStagedEntity insert = stagedInsert(0, {100, 200}, -1, 3, 2);
  insert.columnSpacing = 10;
  insert.rowSpacing = 20;
  insert.handle = "1C";
  insert.numericHandle = 0x1C;
  staging.entities.push_back(insert);
  Document document = materialized(staging);
  const std::vector<BlockInstance>& instances = document.blocks.instances();
  ASSERT_EQ(instances.size(), 6u);
  EXPECT_EQ(instances.front().placement.apply({1, 1}), (Vec2{100, 200}));
  // The last cell is two columns and one row away from the first: 100 + 2 * 10 = 120 and 200 + 1 *
  // 20 = 220. With rows and columns exchanged it would be at (110, 240).
  EXPECT_EQ(instances.back().placement.apply({1, 1}), (Vec2{120, 220}));
  // Cells have no handle of their own in the source, so the last one still carries the handle of
  // the INSERT it came from, both as a number and as text.
  EXPECT_EQ(instances.back().sourceHandle, 0x1Cu);
  EXPECT_EQ(instances.back().handle, "1C");
}

// A dynamic source is accepted for the anonymous block "*U3" but not for "Window", which has an
// ordinary name. That link is dropped with a note and the block itself stays.
TEST(DwgMaterializeInto, AnonymousVariantsTakeTheirNamedDynamicSource) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks = {stagedBlock("Door"), stagedBlock("*U3"), stagedBlock("Window")};
  // The staged source is an index into the block list, so 0 means "Door" here. In the finished
  // document it is a definition id instead, where 0 means that there is no source.
  staging.blocks[1].dynamicSource = 0;
  staging.blocks[2].dynamicSource = 0;
  std::vector<std::string> notes;
  Document document = materialized(staging, &notes);
  const std::vector<BlockDefinition>& definitions = document.blocks.definitions();
  EXPECT_EQ(definitions[1].dynamicSourceDefinitionId, definitions[0].id);
  EXPECT_EQ(definitions[2].dynamicSourceDefinitionId, 0u);
  EXPECT_EQ(definitions[0].dynamicSourceDefinitionId, 0u);
  EXPECT_TRUE(
      hasNote(notes, "Unresolved dynamic source for BLOCK Window; evaluated geometry retained"));
}

// Two staged layers whose names differ only in case become one record. It keeps the first
// spelling, while colour, lock, linetype and colour index come from the later layer.
TEST(DwgMaterializeInto, LayersShareByFoldedNameAndTheCurrentLayerStaysVisible) {
  DwgStagingDocument staging;
  staging.layers.resize(3);
  // Layer 0 is staged both off and frozen. As the current layer it must come out on and thawed, so
  // both flags are set here to show that each one is overridden.
  staging.layers[0].on = false;
  staging.layers[0].frozen = true;
  staging.layers[1].name = "WALLS";
  staging.layers[1].colour = 0x111111;
  staging.layers[2].name = "walls";
  // The high byte is set on purpose: the record must hold 0x222222, so only the low 24 bits of a
  // staged colour are kept.
  staging.layers[2].colour = 0xFF222222;
  staging.layers[2].locked = true;
  staging.layers[2].linetypeName = "Dashed";
  staging.layers[2].sourceAci = 3;
  DwgStagedEntity line = stagedLine({0, 0}, {1, 0});
  // Refers to the first of the two merged layers. Its staged index has to be translated to the id
  // of the shared record, which is what the layerId check below confirms.
  line.layerIndex = 1;
  staging.entities.push_back(line);
  // A global linetype scale of zero is not usable and is replaced by 1.0, while the valid entity
  // scale of 4.0 passes through unchanged.
  staging.linetypeScale = 0.0;
  staging.entityLinetypeScale = 4.0;
  staging.dimStyles.push_back({"Arch", "3F", "Std", "romans.shx", {{"DIMSCALE", "2"}}});
  Document document = materialized(staging);
  // Three staged layers leave two records: layer 0 and the shared walls layer.
  ASSERT_EQ(document.layers.records().size(), 2u);
  const LayerRecord& zero = *document.layers.findById(0);
  EXPECT_TRUE(zero.isOn);
  EXPECT_FALSE(zero.isFrozen);
  const LayerRecord& walls = document.layers.records()[1];
  EXPECT_EQ(walls.name, "WALLS");
  EXPECT_EQ(walls.color, 0x222222u);
  EXPECT_TRUE(walls.isLocked);
  EXPECT_EQ(walls.linetype, "Dashed");
  EXPECT_EQ(walls.sourceAci, 3);  // the later staged layer's source values win as well
  const std::uint64_t id = document.store.entityIds().front();
  EXPECT_EQ(document.store.entityStyle(id)->layerId, static_cast<std::int32_t>(walls.id));
  EXPECT_EQ(document.ltScale, 1.0);
  EXPECT_EQ(document.celtScale, 4.0);
  ASSERT_EQ(document.dimStyleTable.size(), 1u);
  EXPECT_EQ(document.dimStyleTable[0],
            (DimStyleRecord{"Arch", "3F", "Std", "romans.shx", {{"DIMSCALE", "2"}}}));
}

// An INSERT keeps its own layer, colour and linetype, nested or placed in model space, as its
// content's colour and linetype by block show them and a save writes them.
TEST(DwgMaterializeInto, InsertsKeepTheirOwnLayerColourAndLinetype) {
  DwgStagingDocument staging = stagingDocument();
  staging.layers.resize(2);
  staging.layers[1].name = "DOORS";
  staging.blocks = {stagedBlock("Outer"), stagedBlock("Inner")};
  // Places "Inner" (index 1) inside "Outer" (owner 0), so its style ends up on a component of that
  // definition. The root INSERT below has no owner and its style ends up on an instance.
  DwgStagedEntity nested = stagedInsert(1, {5, 0}, 0);
  nested.layerIndex = 1;
  nested.colourByLayer = false;
  nested.colour = 0x00FF00;
  DwgStagedEntity root = stagedInsert(0, {0, 0});
  root.layerIndex = 1;
  root.linetypeByLayer = false;
  root.linetypeCode = 2;
  root.linetypeScale = 3.0;
  root.invisible = true;
  staging.entities = {nested, root};
  Document document = materialized(staging);
  const std::int32_t doors = static_cast<std::int32_t>(document.layers.records()[1].id);
  const EntityStyle& component = document.blocks.definitions()[0].components.at(0).insertStyle;
  EXPECT_EQ(component.layerId, doors);
  EXPECT_EQ(component.color, 0x00FF00u);
  // An explicit colour clears only the colour flag. The linetype was left alone, so its by-layer
  // flag must still be set; masking keeps unrelated flags out of the comparison.
  EXPECT_EQ(component.flags & (kStyleColorByLayer | kStyleLinetypeByLayer), kStyleLinetypeByLayer);
  ASSERT_EQ(document.blocks.instances().size(), 1u);
  const EntityStyle& instance = document.blocks.instances()[0].insertStyle;
  EXPECT_EQ(instance.layerId, doors);
  // The opposite mix to the nested INSERT: the linetype is explicit and the colour stays by layer.
  // Invisibility travels as one more flag in the same field.
  EXPECT_EQ(instance.flags & (kStyleColorByLayer | kStyleLinetypeByLayer | kStyleInvisible),
            kStyleColorByLayer | kStyleInvisible);
  EXPECT_EQ(instance.linetypeCode, 2);
  EXPECT_EQ(instance.linetypeScale, 3.0f);
}

// The nested INSERT has a usable clip, which must arrive active on the component. The root has one
// that could not be resolved, which must cost only the clip and not the instance.
TEST(DwgMaterializeInto, NestedInsertsCarryClipAttributesAndUnresolvedClipsBecomeNotes) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks = {stagedBlock("Outer"), stagedBlock("Inner")};
  DwgStagedEntity tag = test::stagedText("?", {0, 0});
  // The attribute definition belongs to "Inner", the block being inserted, because an INSERT's
  // attributes are matched by tag against the definition it refers to.
  tag.ownerDefinition = 1;
  tag.attributeDefinition = true;
  tag.attributeTag = "NO";
  staging.entities.push_back(tag);
  DwgStagedEntity nested = stagedInsert(1, {5, 0}, 0);
  nested.handle = "N1";
  nested.clip.state = kXclipEnabled;
  nested.clip.polygon = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  // The value comes without a position, so the component keeps the text "12" but reports no
  // placement for it.
  nested.attributes.push_back({"NO", "12", false, {}, 0, 0, 0, false, {}, {}});
  staging.entities.push_back(nested);
  DwgStagedEntity root = stagedInsert(0, {0, 0});
  root.handle = "R1";
  root.clip.state = kXclipUnresolved;
  staging.entities.push_back(root);
  std::vector<std::string> notes;
  Document document = materialized(staging, &notes);
  const BlockDefinition& outer = document.blocks.definitions()[0];
  // "Outer" owns nothing but the nested INSERT; the attribute definition belongs to "Inner" and
  // must not show up here.
  ASSERT_EQ(outer.components.size(), 1u);
  const BlockComponent& component = outer.components[0];
  EXPECT_EQ(component.kind, kBlockComponentNestedInsert);
  EXPECT_EQ(component.definitionId, document.blocks.definitions()[1].id);
  EXPECT_TRUE(component.clip.isActive());
  EXPECT_EQ(component.clip.generation, 2);
  ASSERT_EQ(component.attributeValues.size(), 1u);
  EXPECT_EQ(component.attributeValues[0].value, "12");
  EXPECT_EQ(component.attributeValues[0].hasPlacement, 0);
  ASSERT_EQ(document.blocks.instances().size(), 1u);
  EXPECT_FALSE(document.blocks.instances()[0].clip.isActive());
  EXPECT_TRUE(hasNote(
      notes, "XCLIP metadata unresolved for INSERT R1; source instance preserved unclipped"));
}

// Covers the three ways an attribute value can be placed: computed from the definition with the
// same tag, not at all when no definition has the tag, or taken from a placement that the staging
// already supplies.
TEST(DwgMaterializeInto, AttributeValuesArePlacedThroughTheirDefinition) {
  DwgStagingDocument staging = stagingDocument();
  staging.blocks = {stagedBlock("Room")};
  DwgStagedEntity definition = test::stagedText("?", {0, 0}, 2.0);
  definition.ownerDefinition = 0;
  definition.attributeDefinition = true;
  definition.attributeTag = "NO";
  staging.entities.push_back(definition);
  DwgStagedEntity insert = stagedInsert(0, {10, 0});
  AffineFunction2D given = AffineFunction2D::translation({7, 7});
  // "NO" matches the definition and has its own position and height. "NAME" has a position but no
  // definition to relate it to. "AREA" has no definition either, but brings a ready placement,
  // which is used unchanged.
  insert.attributes = {{"NO", "12", true, {13, 0}, 4.0, 0, 0, false, {}, {}},
                       {"NAME", "Hall", true, {0, 0}, 2.0, 0, 0, false, {}, {}},
                       {"AREA", "20", false, {}, 0, 0, 0, true, given, {}}};
  staging.entities.push_back(insert);
  Document document = materialized(staging);
  ASSERT_EQ(document.blocks.instances().size(), 1u);
  const BlockInstance& instance = document.blocks.instances()[0];
  ASSERT_EQ(instance.attributeValues.size(), 3u);
  const BlockAttributeValue& placed = instance.attributeValues[0];
  ASSERT_EQ(placed.hasPlacement, 1);
  // The definition's text lands at the attribute's own position, twice as high.
  const Vec2 world = instance.placement.apply(placed.placement.apply({0, 0}));
  EXPECT_NEAR(world.x, 13, 1e-9);
  EXPECT_NEAR(world.y, 0, 1e-9);
  // The attribute is 4.0 high and its definition's text 2.0, so a unit vector along y must come
  // out with length 4.0 / 2.0 = 2.0. The linear part is used so that the offset plays no role.
  EXPECT_NEAR(placed.placement.applyLinear({0, 1}).y, 2.0, 1e-9);
  EXPECT_EQ(instance.attributeValues[1].hasPlacement, 0);  // no definition has its tag
  EXPECT_EQ(instance.attributeValues[2].hasPlacement, 1);
  EXPECT_EQ(instance.attributeValues[2].placement, given);
}

// Whatever stops a run, the target document must keep its former content, and the caller gets the
// exact reason. Each case fails for a different cause.
TEST(DwgMaterializeInto, RefusalsLeaveTheTargetAsItWas) {
  struct Case {
    const char* name;
    DwgStagingDocument staging;
    std::string error;
  };
  DwgStagingDocument huge = stagingDocument();
  huge.blocks.push_back(stagedBlock("Cell"));
  // 100000 columns by 100000 rows ask for 10^10 instances, far above the limit of 5000000. "Cell"
  // is empty, so the number of instances alone has to trigger the refusal.
  huge.entities.push_back(stagedInsert(0, {0, 0}, -1, 100000, 100000));
  DwgStagingDocument badNested = stagingDocument();
  badNested.blocks.push_back(stagedBlock("Outer"));
  // Index 7 points past the only staged block. The owner is 0, so the bad reference is met inside
  // a definition; the other dangling INSERT has no owner and fails as a root, with a different
  // message.
  DwgStagedEntity dangling = stagedInsert(7, {0, 0}, 0);
  dangling.handle = "D1";
  badNested.entities.push_back(dangling);
  DwgStagingDocument badRoot = stagingDocument();
  DwgStagedEntity rootDangling = stagedInsert(3, {0, 0});
  rootDangling.handle = "D2";
  badRoot.entities.push_back(rootDangling);
  DwgStagingDocument cycle = stagingDocument();
  cycle.blocks = {stagedBlock("A"), stagedBlock("B")};
  cycle.entities = {stagedInsert(1, {0, 0}, 0), stagedInsert(0, {0, 0}, 1)};
  DwgStagingDocument deep = stagingDocument();
  // Builds L0 to L65, each placing the next: 66 levels against a limit of 64. There is no cycle
  // here, so only the depth can cause the refusal.
  for (int level = 0; level < 66; ++level) {
    deep.blocks.push_back(stagedBlock("L" + std::to_string(level)));
    if (level > 0) deep.entities.push_back(stagedInsert(level, {0, 0}, level - 1));
  }
  deep.entities.push_back(stagedInsert(0, {0, 0}));
  const Case cases[] = {
      {"array limit", huge,
       "DWG INSERT arrays ask for more than 5000000 block instances and components (the staging "
       "entity limit)"},
      {"nested INSERT of a missing definition", badNested,
       "invalid nested block INSERT reference: D1"},
      {"root INSERT of a missing definition", badRoot, "failed to instantiate root DWG INSERT: D2"},
      {"cycle", cycle,
       "DWG block definition graph contains a cycle or invalid edge: block reference cycle: A -> "
       "B -> A"},
      {"nesting deeper than the walks follow", deep,
       "block nesting of 66 levels under block L0 (limit 64)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    // The layer and line added here are the former content that a failed run must not replace or
    // clear.
    const std::uint32_t kept = *document.layers.ensureLayer("Kept");
    Vec2 a{0, 0};
    Vec2 b{1, 1};
    document.store.addLine(a, b, EntityStyle{});
    // Starts with leftover text to show that a refusal overwrites the message and does not append
    // to it.
    std::string error = "stale";
    EXPECT_FALSE(DwgSemanticStore::materializeInto(c.staging, document, nullptr, &error, {}));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(document.store.entityIndex.size(), 1u);
    EXPECT_NE(document.layers.findById(kept), nullptr);
    EXPECT_TRUE(document.blocks.definitions().empty());
  }
}

}  // namespace
}  // namespace kv
