// Materialisation: entity styles and geometry, block components, instances and their arrays,
// nested blocks placed through their definitions, the budgets and reference cycles, and runs
// whose materialisation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"
#include "document/document.h"
#include "document/visible_content.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import/dxf_import_session.h"
#include "dxf/import/import_recovery.h"
#include "dxf/parsed_dxf.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/dxf/import/imported_dxf.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::dxfRecord;
using test::dxfText;

DecodedDxfEntity geometryRun(std::string type, DecodedDxfGeometry geometry) {
  DecodedDxfEntity entity;
  entity.status = DecodedDxfStatus::kGeometry;
  entity.typeName = std::move(type);
  entity.geometry = std::move(geometry);
  return entity;
}

DxfAreaGeometry square() {
  DxfAreaGeometry area;
  area.loops = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  return area;
}

TEST(DxfMaterialize, EntityStylesFollowColourLinetypeAndScale) {
  DxfImportSession session;
  session.layerIds["0"] = 0;
  session.layerIds["WALLS"] = 3;
  struct Case {
    DxfEntityProperties properties;
    std::uint32_t color;
    std::uint16_t flags;
    std::int16_t linetype;
    std::int32_t layer;
    float scale;
    std::uint8_t aci;  // kept where an index chose the colour
  };
  DxfEntityProperties red;
  red.hasColorIndex = true;
  red.colorIndex = 1;
  DxfEntityProperties white;
  white.hasColorIndex = true;
  white.colorIndex = 7;
  DxfEntityProperties offLayerColour;  // DXF negates the index of a switched-off layer
  offLayerColour.hasColorIndex = true;
  offLayerColour.colorIndex = -255;
  DxfEntityProperties byBlock;
  byBlock.hasColorIndex = true;
  byBlock.colorIndex = 0;
  DxfEntityProperties trueColor;
  trueColor.hasTrueColor = true;
  trueColor.trueColor = 0x123456;
  trueColor.layer = "WALLS";
  DxfEntityProperties byBlockLinetype;
  byBlockLinetype.linetype = "BYBLOCK";
  DxfEntityProperties dashed;
  dashed.linetype = "DASHED";
  dashed.linetypeScale = 2.5;
  DxfEntityProperties unknown;
  unknown.linetype = "NOSUCH";
  unknown.linetypeScale = -1.0;
  unknown.layer = "MISSING";
  const std::vector<Case> cases = {
      {red, 0xFF0000, kStyleLinetypeByLayer, 0, 0, 1.0f, 1},
      {white, 0xFFFFFF, kStyleLinetypeByLayer, 0, 0, 1.0f, 7},
      {offLayerColour, 0xFFFFFF, kStyleLinetypeByLayer, 0, 0, 1.0f, 255},
      {byBlock, 0xFFFFFF, kStyleColorByLayer | kStyleColorByBlock | kStyleLinetypeByLayer, 0, 0,
       1.0f, 0},
      {byBlockLinetype, 0xFFFFFF,
       kStyleColorByLayer | kStyleLinetypeByLayer | kStyleLinetypeByBlock, 0, 0, 1.0f, 0},
      {trueColor, 0x123456, kStyleLinetypeByLayer, 0, 3, 1.0f, 0},
      {dashed, 0xFFFFFF, kStyleColorByLayer, 1, 0, 2.5f, 0},
      {unknown, 0xFFFFFF, kStyleColorByLayer | kStyleLinetypeByLayer, 0, 0, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties.colorIndex);
    const EntityStyle style = session.entityStyleFor(c.properties);
    EXPECT_EQ(style.plotColorIndex, c.aci);
    EXPECT_EQ(style.color, c.color);
    EXPECT_EQ(style.flags, c.flags);
    EXPECT_EQ(style.linetypeCode, c.linetype);
    EXPECT_EQ(style.layerId, c.layer);
    EXPECT_EQ(style.linetypeScale, c.scale);
  }
}

TEST(DxfMaterialize, SurfacesTextAndPolylinesKeepWhatTheDecodeGave) {
  DxfImportSession session;
  GeometryStore& store = session.document.store;
  const AffineFunction2D identity;
  for (const char* type : {"HATCH", "WIPEOUT", "SOLID"}) {
    const auto ids = session.materializeEntity(store, geometryRun(type, square()), identity, false);
    ASSERT_EQ(ids.size(), 1u);
    const bool noSnap = (store.entityStyle(ids[0])->flags & kStyleNoObjectSnap) != 0;
    EXPECT_EQ(noSnap, std::string(type) != "SOLID") << type;
  }

  DxfTextGeometry text;
  text.position = {1, 2};
  text.text = "A";
  text.height = 2.5;
  text.rotation = 1.5 * std::numbers::pi;
  text.style = "NOSTYLE";
  const auto textIds = session.materializeEntity(store, geometryRun("TEXT", text), identity, true);
  ASSERT_EQ(textIds.size(), 1u);
  const TextRecord* record = store.textRecord(textIds[0]);
  ASSERT_NE(record, nullptr);
  EXPECT_NEAR(record->rotation, -std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(record->height, 2.5, 1e-12);
  EXPECT_EQ(record->font, "");
  EXPECT_NE(store.entityStyle(textIds[0])->flags & kStyleNotShownAlone, 0);

  DxfPathGeometry bulged;
  bulged.kind = 2;
  bulged.vertices = {{{0, 0}, 1.0, 0.5, 0.25}, {{10, 0}, 0.0, 0.0, 0.0}};
  bulged.points = {{0, 0}, {10, 0}};
  const auto pathIds =
      session.materializeEntity(store, geometryRun("LWPOLYLINE", bulged), identity, false);
  ASSERT_EQ(pathIds.size(), 1u);
  EXPECT_EQ(store.entityKind(pathIds[0]), static_cast<std::uint8_t>(EntityKind::kPolyline));

  DecodedDxfEntity refused = geometryRun("LINE", DxfLineGeometry{});
  refused.status = DecodedDxfStatus::kUnsupported;
  EXPECT_TRUE(session.materializeEntity(store, refused, identity, false).empty());
}

// A solid HATCH is filled in the colour it shows: its own, or its layer's when it is by layer.
TEST(DxfMaterialize, ASolidFillTakesTheColourTheHatchShows) {
  DxfImportSession session;
  const std::uint32_t fills = *session.document.layers.ensureLayer("FILLS");
  ASSERT_TRUE(session.document.layers.setLayerColor(fills, 0x00FF00));
  session.layerIds["FILLS"] = fills;
  DxfEntityProperties byLayer;
  byLayer.layer = "FILLS";
  DxfEntityProperties red = byLayer;
  red.hasColorIndex = true;
  red.colorIndex = 1;
  for (const auto& [properties, rgb] : {std::pair{byLayer, 0x00FF00u}, std::pair{red, 0xFF0000u}}) {
    DxfAreaGeometry solid = square();
    solid.material.kind = kMaterialSolidFill;
    DecodedDxfEntity run = geometryRun("HATCH", solid);
    run.properties = properties;
    const auto ids = session.materializeEntity(session.document.store, run, {}, false);
    ASSERT_EQ(ids.size(), 1u);
    const SurfaceMaterial* material = session.document.store.surfaceHatch(ids[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->color, rgb);
  }
}

TEST(DxfMaterialize, RunWhoseStoreRefusesIsQuarantinedAndLeavesNothing) {
  ParsedDxf parsed;
  test::fillModelSpace(parsed, {dxfRecord("SOLID", {{5, "7A"}, {10, "0"}}),
                                dxfRecord("LINE", {{10, "0"}, {11, "1"}})});
  DwgImportOptions options;
  options.parallelDecode = false;
  DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr);
  DxfAreaGeometry degenerate;
  degenerate.loops = {{{0, 0}, {1, 0}}};
  parsed.decodedEntities[0] = geometryRun("SOLID", degenerate);
  parsed.decodedEntities[0].properties.handle = "7A";

  DwgValidationReport report;
  DxfImportSession session;
  session.report = &report;
  session.parsed = &parsed;
  buildImportRecoveryTree(session, parsed, "drawing.dxf");
  session.materializeModelSpaceRun(0);
  session.materializeModelSpaceRun(1);

  EXPECT_EQ(report.quarantinedEntities, 1u);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0],
            "Quarantined SOLID row 0: surface requires an outer loop with >=3 points");
  EXPECT_EQ(session.document.store.entityIds().size(), 1u);
  const auto& nodes = session.recoveryTree->nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1].retained, 1u);
  EXPECT_EQ(nodes[2].parent, 1u);
  EXPECT_EQ(nodes[2].kind, "SOLID");
  EXPECT_EQ(nodes[2].handle, "7A");
  ASSERT_FALSE(nodes[2].rows.empty());
  EXPECT_EQ(nodes[2].rows[0].value, "SOLID");
}

struct Imported {
  bool ok = false;
  std::string error;
  DwgValidationReport report;
  Document document;
};

void importDrawing(Imported& out, const test::DxfDrawingText& drawing,
                   std::uint64_t budget = kDefaultDxfInstanceBudget) {
  test::TempDir dir;
  const auto path = test::writeFile(dir / "drawing.dxf", drawing.text());
  DwgImportOptions options;
  options.resolveXrefs = false;
  out.ok = importCanonicalDxf(out.document, path, options, {}, &out.report, &out.error, budget);
}

TEST(DxfMaterialize, MinsertCellsComeInRowOrderAndRotateWithTheInsert) {
  test::DxfDrawingText drawing;
  drawing.blocks =
      test::dxfBlock("B", {{70, "0"}, {10, "0"}, {20, "0"}}, test::lineRecord("0", "1"));
  drawing.entities =
      test::insertRecord("B", {{70, "3"}, {71, "2"}, {44, "10"}, {45, "5"}}) +
      test::insertRecord("B", {{70, "3"}, {71, "2"}, {44, "10"}, {45, "5"}, {50, "90"}});
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;
  const auto& instances = imported.document.blocks.instances();
  ASSERT_EQ(instances.size(), 12u);
  const std::vector<Vec2> offsets = {{0, 0}, {10, 0}, {20, 0}, {0, 5}, {10, 5}, {20, 5}};
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_NEAR(instances[i].placement.tx, offsets[i].x, 1e-9) << i;
    EXPECT_NEAR(instances[i].placement.ty, offsets[i].y, 1e-9) << i;
    // Rotated by 90 degrees after the offset: (x, y) -> (-y, x).
    EXPECT_NEAR(instances[6 + i].placement.tx, -offsets[i].y, 1e-9) << i;
    EXPECT_NEAR(instances[6 + i].placement.ty, offsets[i].x, 1e-9) << i;
  }
  EXPECT_EQ(imported.report.blockInstancesPreserved, 12u);
}

TEST(DxfMaterialize, ReferenceBlockMembersAndLayoutBlocks) {
  test::DxfDrawingText drawing;
  drawing.blocks = test::dxfBlock("*Model_Space", {{70, "0"}, {10, "0"}, {20, "0"}}) +
                   test::dxfBlock("*Paper_Space0", {{70, "0"}, {10, "0"}, {20, "0"}}) +
                   test::dxfBlock("REF", {{70, "4"}, {1, "missing/ref.dxf"}, {10, "0"}, {20, "0"}},
                                  test::lineRecord("0", "1")) +
                   test::dxfBlock("PLAIN", {{70, "0"}, {10, "0"}, {20, "0"}, {30, "7"}},
                                  test::lineRecord("0", "1"));
  drawing.entities = test::lineRecord("0", "2");
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;
  const BlockTree& blocks = imported.document.blocks;
  ASSERT_EQ(blocks.definitions().size(), 2u);
  for (const BlockDefinition& definition : blocks.definitions()) {
    ASSERT_EQ(definition.components.size(), 1u) << definition.name;
    const EntityStyle* style =
        imported.document.store.entityStyle(definition.components[0].entityId);
    ASSERT_NE(style, nullptr);
    const std::uint16_t expected =
        definition.name == "REF" ? kStyleXrefMember | kStyleNotShownAlone : kStyleNotShownAlone;
    EXPECT_EQ(style->flags & (kStyleXrefMember | kStyleNotShownAlone), expected) << definition.name;
    if (definition.name == "REF") {
      EXPECT_EQ(definition.externalReference, 1);
      EXPECT_EQ(definition.referencePath, "missing/ref.dxf");
    } else {
      EXPECT_EQ(definition.baseZ, 7.0);
    }
  }
}

// A BLOCK_RECORD of the handle, naming its LAYOUT when given one.
std::string blockRecord(const std::string& handle, const std::string& name,
                        const std::string& layout = {}) {
  std::string text = dxfText({{0, "BLOCK_RECORD"}, {5, handle}, {2, name}});
  return layout.empty() ? text : text + dxfText({{340, layout}});
}

// A LAYOUT whose plot settings carry a page setup name and an owner of their own, which are no
// part of the layout.
std::string layoutObject(const std::string& handle, const std::string& name, const std::string& tab,
                         const std::string& blockRecord) {
  return dxfText({{0, "LAYOUT"},
                  {5, handle},
                  {330, "1A"},
                  {100, "AcDbPlotSettings"},
                  {1, "Page setup"},
                  {100, "AcDbLayout"},
                  {1, name},
                  {70, "1"},
                  {71, tab},
                  {330, blockRecord}});
}

// Every paper-space layout is kept as a definition named by its block, with the name and tab of
// its LAYOUT, found from the LAYOUT's block record or from the record's LAYOUT; a layout without
// a LAYOUT keeps its content without a name, and one that holds nothing and has no name is not
// kept. A save writes every layout back under its name and in its tab order, the nameless one
// under a name no other layout has.
TEST(DxfMaterialize, KeepsEveryPaperSpaceLayoutWithItsNameAndTab) {
  const std::string zero = "0";
  test::DxfDrawingText drawing;
  drawing.tables = dxfText({{0, "TABLE"}, {2, "BLOCK_RECORD"}}) +
                   blockRecord("1F", "*Model_Space", "22") + blockRecord("1B", "*Paper_Space") +
                   blockRecord("31", "*Paper_Space0", "34") + blockRecord("40", "*Paper_Space1") +
                   blockRecord("45", "*Paper_Space2") + blockRecord("48", "*Paper_Space3") +
                   dxfText({{0, "ENDTAB"}});
  const test::DxfPairs base{{70, "0"}, {10, "0"}, {20, "0"}};
  drawing.blocks =
      test::dxfBlock("*Model_Space", base) + test::dxfBlock("*Paper_Space", base) +
      test::dxfBlock("*Paper_Space0", base,
                     dxfText({{0, "CIRCLE"}, {8, zero}, {10, "1"}, {20, "1"}, {40, "2"}})) +
      test::dxfBlock("*Paper_Space1", base, test::lineRecord("0", "3")) +
      test::dxfBlock("*Paper_Space2", base, test::lineRecord("0", "4")) +
      test::dxfBlock("*Paper_Space3", base);
  drawing.entities =
      test::lineRecord("0", "1") +
      dxfText({{0, "LINE"}, {8, zero}, {67, "1"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}});
  // Sheet2's LAYOUT names a block record the file does not hold: its record names the LAYOUT.
  drawing.objects =
      layoutObject("22", "Model", "0", "1F") + layoutObject("1E", "Layout1", "2", "1B") +
      layoutObject("34", "Sheet2", "1", "99") + layoutObject("50", "Third", "3", "40");
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;

  struct Sheet {
    std::string layoutName;
    std::int32_t tab;
    std::vector<std::string> kinds;
    bool operator==(const Sheet&) const = default;
  };
  const auto sheetsOf = [](const Document& document) {
    std::map<std::string, Sheet> sheets;
    for (const BlockDefinition& definition : document.blocks.definitions()) {
      Sheet& sheet = sheets[definition.name];
      sheet.layoutName = definition.layoutName;
      sheet.tab = definition.layoutTabOrder;
      for (const BlockComponent& component : definition.components)
        sheet.kinds.push_back(component.name);
    }
    return sheets;
  };
  EXPECT_EQ(sheetsOf(imported.document),
            (std::map<std::string, Sheet>{{"*Paper_Space", {"Layout1", 2, {"LINE"}}},
                                          {"*Paper_Space0", {"Sheet2", 1, {"CIRCLE"}}},
                                          {"*Paper_Space1", {"Third", 3, {"LINE"}}},
                                          {"*Paper_Space2", {"", 0, {"LINE"}}}}));
  EXPECT_EQ(measureVisibleContent(imported.document).count, 1u);

  // In tab order the active layout's block keeps its name and the others take the next ones.
  const Document saved = test::savedAsDxfAndImported(imported.document);
  EXPECT_EQ(sheetsOf(saved),
            (std::map<std::string, Sheet>{{"*Paper_Space", {"Layout1", 2, {"LINE"}}},
                                          {"*Paper_Space0", {"Sheet2", 1, {"CIRCLE"}}},
                                          {"*Paper_Space1", {"Third", 3, {"LINE"}}},
                                          {"*Paper_Space2", {"Layout2", 4, {"LINE"}}}}));
}

std::string insertAt(const std::string& block, int x) {
  return dxfText({{0, "INSERT"}, {2, block}, {10, std::to_string(x)}, {20, "0"}});
}

// Blocks L0 .. L(levels - 1), each placing the next wide times at x = 0, 10, 20 ...; the last
// holds one line, or what is given.
std::string nestedBlocks(int levels, int wide,
                         const std::string& last = test::lineRecord("0", "1")) {
  std::string blocks;
  for (int level = 0; level < levels; ++level) {
    std::string inserts;
    for (int k = 0; k < wide; ++k)
      inserts += insertAt("L" + std::to_string(level + 1), 10 * k);
    blocks +=
        test::dxfBlock("L" + std::to_string(level), {{70, "0"}, {10, "0"}, {20, "0"}}, inserts);
  }
  return blocks +
         test::dxfBlock("L" + std::to_string(levels), {{70, "0"}, {10, "0"}, {20, "0"}}, last);
}

// A nested instance is placed by its definition, never copied into an instance of its own: the
// tree holds the model-space instance alone, the walk finds every nested line where its INSERTs
// put it, and the report counts the whole tree.
TEST(DxfMaterialize, NestedBlocksArePlacedThroughTheirDefinitions) {
  // Each level places the next at 0 and at half the distance of the level above: 40, 20, 10.
  test::DxfDrawingText drawing;
  for (int level = 0; level < 3; ++level) {
    const std::string next = "L" + std::to_string(level + 1);
    drawing.blocks += test::dxfBlock("L" + std::to_string(level), {{70, "0"}, {10, "0"}, {20, "0"}},
                                     insertAt(next, 0) + insertAt(next, 40 >> level));
  }
  drawing.blocks +=
      test::dxfBlock("L3", {{70, "0"}, {10, "0"}, {20, "0"}}, test::lineRecord("0", "1"));
  drawing.entities = insertAt("L0", 5);
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;
  ASSERT_EQ(imported.document.blocks.instances().size(), 1u);
  EXPECT_EQ(imported.report.blockInstancesPreserved, 15u);  // 1 + 2 + 4 + 8
  std::vector<double> starts;
  walkBlockLeaves(imported.document.blocks, 0,
                  [&](const BlockLeaf& leaf) { starts.push_back(leaf.placement.tx); });
  EXPECT_EQ(starts, (std::vector<double>{5, 15, 25, 35, 45, 55, 65, 75}));
}

// Every walk over the blocks follows 64 levels: a chain of 64 definitions shows its innermost
// line, a deeper one is refused by its depth instead of importing without it.
TEST(DxfMaterialize, BlocksNestedDeeperThanTheyCanBeShownAreRefusedByTheirDepth) {
  struct Case {
    int definitions;
    std::string error;
  };
  const Case cases[] = {{64, ""},
                        {65, "block nesting of 65 levels under block L0 (limit 64)"},
                        {66, "block nesting of 66 levels under block L0 (limit 64)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definitions);
    test::DxfDrawingText drawing;
    drawing.blocks = nestedBlocks(c.definitions - 1, 1);
    drawing.entities = insertAt("L0", 5);
    Imported imported;
    importDrawing(imported, drawing);
    if (!c.error.empty()) {
      EXPECT_FALSE(imported.ok);
      EXPECT_EQ(imported.error, c.error);
      continue;
    }
    ASSERT_TRUE(imported.ok) << imported.error;
    std::size_t leaves = 0;
    walkBlockLeaves(imported.document.blocks, 0, [&](const BlockLeaf&) { ++leaves; });
    EXPECT_EQ(leaves, 1u);
  }
}

TEST(DxfMaterialize, RefusesNestingAndArraysBeyondTheBudgetsNamingCountLimitAndBlock) {
  test::DxfDrawingText withLine;
  withLine.blocks = nestedBlocks(3, 2);
  withLine.entities = test::lineRecord("0", "1") + test::insertRecord("L0");
  test::DxfDrawingText array;
  array.blocks = test::dxfBlock("B", {{70, "0"}, {10, "0"}, {20, "0"}}, test::lineRecord("0", "1"));
  array.entities =
      test::lineRecord("0", "1") +
      test::insertRecord("B", {{70, "1000000"}, {71, "1000000"}, {44, "1"}, {45, "1"}});
  // A block whose array makes more components than the records may hold; nothing else is left.
  test::DxfDrawingText blockArray;
  blockArray.blocks =
      test::dxfBlock("C", {{70, "0"}, {10, "0"}, {20, "0"}}, test::lineRecord("0", "1")) +
      test::dxfBlock("P", {{70, "0"}, {10, "0"}, {20, "0"}},
                     test::insertRecord("C", {{70, "20"}, {71, "10"}}));
  blockArray.entities = test::insertRecord("P");
  const auto ladder = [](int levels, int wide) {
    test::DxfDrawingText drawing;
    drawing.blocks = nestedBlocks(levels, wide);
    drawing.entities = test::insertRecord("L0");
    return drawing;
  };
  struct Case {
    const char* name;
    test::DxfDrawingText drawing;
    std::uint64_t budget;
    bool ok;            // a line of model space is left when the INSERT is refused
    std::string error;  // also the last warning, when not empty
  };
  const Case cases[] = {
      {"fifteen instances within a budget of fifteen", withLine, 15, true, ""},
      {"fifteen instances over a budget of fourteen", withLine, 14, true,
       "DXF block nesting expands to 15 instances (limit 14) under block L0"},
      {"an array of a million by a million", array, 100, true,
       "MINSERT array of 1000000000000 cells expands to 1000000000000 instances (limit 100) under "
       "block B"},
      {"a block's array beyond the records", blockArray, 100, false,
       "MINSERT array of 200 cells (limit 100) under block C"},
      {"thirty levels two wide", ladder(30, 2), 100, false,
       "DXF block nesting expands to 2147483647 instances (limit 100) under block L0"},
      // Counted through the 64 levels the leaf walk enters: 2^65 - 1.
      {"a hundred levels two wide", ladder(100, 2), kDefaultDxfInstanceBudget, false,
       "DXF block nesting expands to 36893488147419103231 instances (limit 10000000) under block "
       "L0"},
      {"sixty-five levels five wide saturate the count", ladder(65, 5), kDefaultDxfInstanceBudget,
       false,
       "DXF block nesting expands to at least 340282366920938463463374607431768211455 instances "
       "(limit 10000000) under block L0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported imported;
    importDrawing(imported, c.drawing, c.budget);
    ASSERT_EQ(imported.ok, c.ok) << imported.error;
    if (!c.ok) {
      EXPECT_EQ(imported.error, c.error);
    }
    if (c.error.empty()) {
      EXPECT_EQ(imported.document.blocks.instances().size(), 1u);
      EXPECT_TRUE(imported.report.warnings.empty());
      continue;
    }
    if (c.ok) {
      EXPECT_TRUE(imported.document.blocks.instances().empty());
    }
    ASSERT_FALSE(imported.report.warnings.empty());
    EXPECT_EQ(imported.report.warnings.back(), c.error);
    EXPECT_EQ(imported.report.unsupportedGeometricEntities, 1u);
  }
}

// Whichever INSERT closes a cycle is refused; the name starts at the cycle's smallest block.
TEST(DxfMaterialize, NamesTheBlockReferenceCycleAnInsertWouldClose) {
  const auto cyclic = [](std::vector<std::pair<std::string, std::string>> inserts,
                         std::string entities) {
    test::DxfDrawingText drawing;
    for (const auto& [block, inserted] : inserts)
      drawing.blocks += test::dxfBlock(block, {{70, "0"}, {10, "0"}, {20, "0"}},
                                       test::insertRecord(inserted) + test::lineRecord("0", "1"));
    drawing.entities = std::move(entities);
    return drawing;
  };
  struct Case {
    const char* name;
    test::DxfDrawingText drawing;
    std::string cycle;
  };
  const Case cases[] = {
      {"two blocks", cyclic({{"A", "B"}, {"B", "A"}}, test::insertRecord("B")),
       "block reference cycle: A -> B -> A"},
      {"one block inserting itself", cyclic({{"B", "B"}}, test::insertRecord("B")),
       "block reference cycle: B -> B"},
      {"three blocks, none placed",
       cyclic({{"C", "A"}, {"A", "B"}, {"B", "C"}}, test::lineRecord("0", "1")),
       "block reference cycle: A -> B -> C -> A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported imported;
    importDrawing(imported, c.drawing);
    // Each block keeps its own line, so the drawing still shows something.
    ASSERT_TRUE(imported.ok) << imported.error;
    ASSERT_EQ(imported.report.warnings.size(), 1u);
    EXPECT_EQ(imported.report.warnings[0], c.cycle);
    EXPECT_TRUE(imported.document.blocks.definitionGraphIsAcyclic());
  }

  // Closed below twenty levels two wide: the search for the cycle's path walks each block once,
  // not once for each of the million paths down the ladder.
  test::DxfDrawingText ladder;
  ladder.blocks = nestedBlocks(20, 2, test::insertRecord("L0"));
  ladder.entities = test::lineRecord("0", "1");
  std::string cycle = "block reference cycle: L0";
  for (int level = 1; level <= 20; ++level)
    cycle += " -> L" + std::to_string(level);
  Imported closed;
  importDrawing(closed, ladder);
  ASSERT_TRUE(closed.ok) << closed.error;
  ASSERT_FALSE(closed.report.warnings.empty());
  for (const std::string& warning : closed.report.warnings)
    EXPECT_EQ(warning, cycle + " -> L0");

  // A ring deeper than any nesting a drawing holds is found all the same, and named whole.
  std::vector<std::pair<std::string, std::string>> ring;
  std::string ringCycle = "block reference cycle: B0";
  for (int i = 0; i < 67; ++i) {
    ring.emplace_back("B" + std::to_string(i), "B" + std::to_string((i + 1) % 67));
    if (i > 0) ringCycle += " -> B" + std::to_string(i);
  }
  // What the refused INSERT (B57's of B58, which closes the ring as the blocks are read) leaves
  // is a chain too deep to show.
  Imported deep;
  importDrawing(deep, cyclic(ring, test::insertRecord("B0")));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.error, "block nesting of 67 levels under block B58 (limit 64)");
  ASSERT_FALSE(deep.report.warnings.empty());
  EXPECT_EQ(deep.report.warnings[0], ringCycle + " -> B0");

  // With nothing else to show, the cycle is why the import fails.
  test::DxfDrawingText bare;
  bare.blocks = test::dxfBlock("A", {{70, "0"}, {10, "0"}, {20, "0"}}, test::insertRecord("B")) +
                test::dxfBlock("B", {{70, "0"}, {10, "0"}, {20, "0"}}, test::insertRecord("A"));
  bare.entities = test::insertRecord("A");
  Imported imported;
  importDrawing(imported, bare);
  EXPECT_FALSE(imported.ok);
  EXPECT_EQ(imported.error, "block reference cycle: A -> B -> A");
}

// An ACAD_TABLE's cells follow its subclass marker and reuse the codes of a placement.
std::string tableAt(const std::string& block, const std::string& x, const std::string& y) {
  return dxfText({{0, "ACAD_TABLE"},
                  {8, "0"},
                  {100, "AcDbBlockReference"},
                  {2, block},
                  {10, x},
                  {20, y},
                  {100, "AcDbTable"},
                  {10, "50"},
                  {41, "2"},
                  {50, "90"},
                  {70, "3"}});
}

std::string angularDimension(const std::string& block) {
  return dxfText({{0, "DIMENSION"}, {8, "0"}, {2, block}, {70, "2"}, {13, "0"}, {23, "0"}});
}

// A table and a dimension the import cannot rebuild are instances of their blocks, placed, nested
// and counted as INSERTs are; a dimension whose block is missing or empty is refused.
TEST(DxfMaterialize, TablesAndUnrebuiltDimensionsAreInstancesOfTheirBlocks) {
  const test::DxfPairs origin = {{70, "1"}, {10, "0"}, {20, "0"}};
  test::DxfDrawingText drawing;
  drawing.blocks = test::dxfBlock("*T1", origin, test::lineRecord("0", "1")) +
                   test::dxfBlock("*D3", origin, test::lineRecord("7", "8")) +
                   test::dxfBlock("*D4", origin) +
                   test::dxfBlock("HOLDER", {{70, "0"}, {10, "0"}, {20, "0"}},
                                  tableAt("*T1", "0", "2") + angularDimension("*D3"));
  drawing.entities = tableAt("*T1", "105", "145") + angularDimension("*D3") +
                     angularDimension("*D4") + angularDimension("*D9") + insertAt("HOLDER", 1000);
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;
  const BlockTree& blocks = imported.document.blocks;
  ASSERT_EQ(blocks.instances().size(), 3u);
  std::vector<Vec2> starts;
  walkBlockLeaves(blocks, 0, [&](const BlockLeaf& leaf) {
    const LineRecord* line = imported.document.store.lineRecord(leaf.entityId);
    ASSERT_NE(line, nullptr);
    starts.push_back(leaf.placement.apply(line->a));
  });
  EXPECT_EQ(starts, (std::vector<Vec2>{{105, 145}, {7, 0}, {1000, 2}, {1007, 0}}));
  EXPECT_EQ(imported.report.blockInstancesPreserved, 5u);  // HOLDER places two more
  EXPECT_EQ(imported.report.warnings,
            (std::vector<std::string>{
                "Approximate DIMENSION row 1: kept as the picture of its block *D3, not as an "
                "editable dimension",
                "Approximate DIMENSION row 1: kept as the picture of its block *D3, not as an "
                "editable dimension",
                "Unsupported DIMENSION row 2: DIMENSION cannot be rebuilt and its block *D4 is "
                "missing or empty",
                "Unsupported DIMENSION row 3: DIMENSION cannot be rebuilt and its block *D9 is "
                "missing or empty"}));
}

// A rotated dimension from (x, 0) to (x + 4, 0) drawn by the block named.
std::string rotatedDimension(const std::string& block, int x) {
  return dxfText({{0, "DIMENSION"},
                  {8, "0"},
                  {2, block},
                  {70, "0"},
                  {10, std::to_string(x)},
                  {20, "3"},
                  {13, std::to_string(x)},
                  {23, "0"},
                  {14, std::to_string(x + 4)},
                  {24, "0"}});
}

std::vector<std::string> definitionNames(const Document& document) {
  std::vector<std::string> names;
  for (const BlockDefinition& definition : document.blocks.definitions())
    names.push_back(definition.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A dimension the import rebuilds draws itself and a save writes a picture block of its own: the
// block that drew it in the file is no definition of the drawing, unless something else shows it.
// Otherwise every save and open would add one more, and the program's own picture names would
// meet themselves in the next save.
TEST(DxfMaterialize, TheBlocksOfRebuiltDimensionsStayBehind) {
  const test::DxfPairs origin = {{70, "1"}, {10, "0"}, {20, "0"}};
  test::DxfDrawingText drawing;
  drawing.blocks = test::dxfBlock("*D1", origin, test::lineRecord("0", "4")) +
                   test::dxfBlock("*D2", origin, test::lineRecord("0", "4")) +
                   test::dxfBlock("*D3", origin, test::lineRecord("7", "8")) +
                   test::dxfBlock("HOLDER", {{70, "0"}, {10, "0"}, {20, "0"}},
                                  test::lineRecord("0", "1") + rotatedDimension("*D2", 0));
  drawing.entities = rotatedDimension("*D1", 0) + insertAt("HOLDER", 100) +
                     rotatedDimension("*D3", 20) + angularDimension("*D3");
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;
  // *D3 also draws a dimension kept as its picture.
  EXPECT_EQ(definitionNames(imported.document), (std::vector<std::string>{"*D3", "HOLDER"}));
  // A save writes the drawing's sheet too, which comes back as the one paper-space layout.
  const std::vector<std::string> kept{"*D3", "*Paper_Space", "HOLDER"};
  Document document = std::move(imported.document);
  for (int save = 1; save <= 3; ++save) {
    SCOPED_TRACE("save " + std::to_string(save));
    document = test::savedAsDxfAndImported(document);
    EXPECT_EQ(definitionNames(document), kept);
  }
}

TEST(DxfMaterialize, ATableThatPlacesItsOwnBlockClosesACycle) {
  test::DxfDrawingText drawing;
  drawing.blocks = test::dxfBlock("*T1", {{70, "1"}, {10, "0"}, {20, "0"}},
                                  test::lineRecord("0", "1") + tableAt("*T1", "5", "5"));
  drawing.entities = tableAt("*T1", "0", "0");
  Imported imported;
  importDrawing(imported, drawing);
  ASSERT_TRUE(imported.ok) << imported.error;
  EXPECT_EQ(imported.report.warnings,
            (std::vector<std::string>{"block reference cycle: *T1 -> *T1"}));
  EXPECT_TRUE(imported.document.blocks.definitionGraphIsAcyclic());
  EXPECT_EQ(imported.document.blocks.instances().size(), 1u);
}

}  // namespace
}  // namespace kv
