// The export driver and TABLES: the empty drawing as written, and every refusal leaving the
// destination as it was with no staged file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_materialize.h"
#include "dxf/writer/dxf_export.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/dxf/writer/dxf_writer_test_support.h"

namespace kv::test {
namespace {

std::string joinPairs(const DxfPairs& pairs) {
  std::string text;
  for (const auto& [code, value] : pairs)
    text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

DxfPairs tableRecord(std::string_view type, std::string_view handle, std::string_view subclass,
                     std::string_view name) {
  return {{0, std::string(type)},
          {5, std::string(handle)},
          {100, "AcDbSymbolTableRecord"},
          {100, std::string(subclass)},
          {2, std::string(name)}};
}

DxfPairs concat(std::initializer_list<DxfPairs> parts) {
  DxfPairs all;
  for (const DxfPairs& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

DxfPairs tableHead(std::string_view handle, std::string_view name, int count) {
  return {{0, "TABLE"},
          {5, std::string(handle)},
          {2, std::string(name)},
          {100, "AcDbSymbolTable"},
          {70, std::to_string(count)}};
}

DxfPairs linetype(std::string_view handle, std::string_view name) {
  return concat({tableRecord("LTYPE", handle, "AcDbLinetypeTableRecord", name),
                 {{70, "0"}, {3, std::string(name)}, {72, "65"}, {73, "0"}, {40, "0"}}});
}

DxfPairs layoutBlock(std::string_view begin, std::string_view end, std::string_view owner,
                     std::string_view name) {
  const std::string o(owner);
  return {{0, "BLOCK"},
          {5, std::string(begin)},
          {330, o},
          {100, "AcDbEntity"},
          {8, "0"},
          {100, "AcDbBlockBegin"},
          {2, std::string(name)},
          {70, "0"},
          {10, "0"},
          {20, "0"},
          {30, "0"},
          {3, std::string(name)},
          {1, ""},
          {0, "ENDBLK"},
          {5, std::string(end)},
          {330, o},
          {100, "AcDbEntity"},
          {8, "0"},
          {100, "AcDbBlockEnd"}};
}

DxfPairs dictionary(std::string_view handle, std::string_view owner,
                    std::initializer_list<std::pair<std::string, std::string>> entries) {
  DxfPairs pairs{{0, "DICTIONARY"},
                 {5, std::string(handle)},
                 {330, std::string(owner)},
                 {100, "AcDbDictionary"},
                 {281, "1"}};
  for (const auto& [name, entry] : entries) {
    pairs.push_back({3, name});
    pairs.push_back({350, entry});
  }
  return pairs;
}

DxfPairs layoutObject(std::string_view handle, std::string_view owner, std::string_view name,
                      std::string_view tab, std::string_view blockRecord) {
  return {{0, "LAYOUT"},
          {5, std::string(handle)},
          {330, std::string(owner)},
          {100, "AcDbPlotSettings"},
          {1, ""},
          {100, "AcDbLayout"},
          {1, std::string(name)},
          {70, "1"},
          {71, std::string(tab)},
          {10, "0"},
          {20, "0"},
          {11, "420"},
          {21, "297"},
          {12, "0"},
          {22, "0"},
          {32, "0"},
          {14, "1e+20"},
          {24, "1e+20"},
          {34, "1e+20"},
          {15, "-1e+20"},
          {25, "-1e+20"},
          {35, "-1e+20"},
          {146, "0"},
          {13, "0"},
          {23, "0"},
          {33, "0"},
          {16, "1"},
          {26, "0"},
          {36, "0"},
          {17, "0"},
          {27, "1"},
          {37, "0"},
          {76, "0"},
          {330, std::string(blockRecord)}};
}

TEST(DxfExport, EmptyDocumentIsTheFixedSkeletonAndRepeatsByteForByte) {
  const Document document;
  std::string error;
  const std::string text = exportedText(document, &error);
  ASSERT_FALSE(text.empty()) << error;
  const DxfPairs expected = concat({
      {{0, "SECTION"},
       {2, "HEADER"},
       {9, "$ACADVER"},
       {1, "AC1032"},
       {9, "$LTSCALE"},
       {40, "1"},
       {9, "$CELTSCALE"},
       {40, "1"},
       {9, "$INSUNITS"},
       {70, "4"},
       {9, "$MEASUREMENT"},
       {70, "1"},
       {0, "ENDSEC"},
       {0, "SECTION"},
       {2, "TABLES"}},
      tableHead("106", "LAYER", 1),
      tableRecord("LAYER", "107", "AcDbLayerTableRecord", "0"),
      {{70, "0"}, {62, "7"}, {6, "Continuous"}, {290, "1"}, {0, "ENDTAB"}},
      tableHead("108", "LTYPE", 3),
      linetype("109", "BYBLOCK"),
      linetype("10A", "BYLAYER"),
      linetype("10B", "CONTINUOUS"),
      {{0, "ENDTAB"}},
      tableHead("10C", "STYLE", 1),
      tableRecord("STYLE", "10D", "AcDbTextStyleTableRecord", "Standard"),
      {{70, "0"},
       {40, "0"},
       {41, "1"},
       {50, "0"},
       {71, "0"},
       {42, "1"},
       {3, "txt.shx"},
       {4, ""},
       {0, "ENDTAB"}},
      tableHead("10E", "DIMSTYLE", 1),
      tableRecord("DIMSTYLE", "10F", "AcDbDimStyleTableRecord", "Standard"),
      {{70, "0"}, {40, "1"}, {0, "ENDTAB"}},
      tableHead("110", "BLOCK_RECORD", 2),
      {{100, "AcDbBlockTable"}},
      tableRecord("BLOCK_RECORD", "100", "AcDbBlockTableRecord", "*Model_Space"),
      {{340, "104"}, {70, "0"}},
      tableRecord("BLOCK_RECORD", "101", "AcDbBlockTableRecord", "*Paper_Space"),
      {{340, "105"}, {70, "0"}, {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}},
      layoutBlock("111", "112", "100", "*Model_Space"),
      layoutBlock("113", "114", "101", "*Paper_Space"),
      {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}},
      // The root dictionary comes first and holds the layouts: model space's and the one of
      // "*Paper_Space" that every drawing has.
      {{0, "SECTION"}, {2, "OBJECTS"}},
      dictionary("102", "0", {{"ACAD_LAYOUT", "103"}}),
      dictionary("103", "102", {{"Model", "104"}, {"Layout1", "105"}}),
      layoutObject("104", "103", "Model", "0", "100"),
      layoutObject("105", "103", "Layout1", "1", "101"),
      {{0, "ENDSEC"}, {0, "EOF"}},
  });
  EXPECT_EQ(text, joinPairs(expected));
  EXPECT_EQ(exportedText(document), text);
}

EntityStyle memberStyle() {
  EntityStyle style;
  style.flags |= kStyleNotShownAlone;
  return style;
}

// Every layout is written as its block, its BLOCK_RECORD naming its LAYOUT and its LAYOUT naming
// that record back, in tab order. A layout keeps its own name unless model space has it or a
// layout earlier in tab order took it (in any letter case); the others get a "LayoutN" no layout
// has. Without the active "*Paper_Space" the first sheet by tab takes its place.
TEST(DxfExport, LayoutsAreWrittenInTabOrderUnderUniqueNames) {
  Document document;
  struct Sheet {
    const char* block;
    const char* name;
    std::int32_t tab;
  };
  for (const Sheet& sheet : {Sheet{"*PAPER_SPACE0", "model", 1}, Sheet{"*Paper_Space7", "", 0},
                             Sheet{"*Paper_Space1", "Sheet", 3}, Sheet{"*PAPER_SPACE5", "SHEET", 2},
                             Sheet{"*Paper_Space2", "Layout1", 4}}) {
    const std::uint32_t id = document.blocks.addDefinition(sheet.block, "", {});
    document.blocks.setDefinitionLayout(id, sheet.name, sheet.tab);
    Vec2 start{0, 0};
    Vec2 end{static_cast<double>(sheet.tab), 1};
    const std::uint64_t line = document.store.addLine(start, end, memberStyle());
    document.blocks.addComponent(id, line, "LINE", "");
  }
  std::string error;
  const std::vector<WrittenRecord> records = dxfRecords(exportedText(document, &error));
  ASSERT_FALSE(records.empty()) << error;

  std::map<std::string, std::string> recordByHandle;  // BLOCK_RECORD handle -> name
  std::map<std::string, std::string> layoutOfRecord;  // BLOCK_RECORD name -> its 340
  for (const WrittenRecord& record : recordsOfType(records, "BLOCK_RECORD")) {
    recordByHandle[record.value(5)] = record.value(2);
    layoutOfRecord[record.value(2)] = record.value(340);
  }
  std::vector<std::string> layouts;  // name, tab, block, in file order
  for (const WrittenRecord& layout : recordsOfType(records, "LAYOUT")) {
    const std::vector<std::string> names = layout.values(1);
    ASSERT_EQ(names.size(), 2u);  // the page setup's, then the layout's
    const std::string block = recordByHandle[layout.values(330).back()];
    layouts.push_back(names[1] + " " + layout.value(71) + " " + block);
    EXPECT_EQ(layoutOfRecord[block], layout.value(5)) << block;
  }
  EXPECT_EQ(layouts,
            (std::vector<std::string>{"Model 0 *Model_Space", "Layout2 1 *Paper_Space",
                                      "SHEET 2 *Paper_Space0", "Layout3 3 *Paper_Space1",
                                      "Layout1 4 *Paper_Space2", "Layout4 5 *Paper_Space3"}));
  // Each block holds its sheet's line: the ones of tab 1, 2, 3, 4 and the tabless one.
  std::map<std::string, std::string> lineEnds;
  std::string block;
  for (const WrittenRecord& record : sectionRecords(records, "BLOCKS")) {
    if (record.type == "BLOCK") block = record.value(2);
    if (record.type == "LINE") lineEnds[block] = record.value(11);
  }
  EXPECT_EQ(lineEnds, (std::map<std::string, std::string>{{"*Paper_Space", "1"},
                                                          {"*Paper_Space0", "2"},
                                                          {"*Paper_Space1", "3"},
                                                          {"*Paper_Space2", "4"},
                                                          {"*Paper_Space3", "0"}}));
}

TEST(DxfExport, LinetypeScalesThatAreNotPositiveAreWrittenAsOne) {
  Document document;
  document.ltScale = std::nan("");
  document.celtScale = 2.5;
  const std::vector<WrittenRecord> records = dxfRecords(exportedText(document));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].values(40), (std::vector<std::string>{"1", "2.5"}));
  document.ltScale = -3;
  document.celtScale = 0;
  EXPECT_EQ(dxfRecords(exportedText(document))[0].values(40), (std::vector<std::string>{"1", "1"}));
}

std::uint64_t addText(Document& document, const std::string& text, Vec2 at = {0, 0},
                      EntityStyle style = {}) {
  return document.store.addText(at, text, 2.5, 0.0, style, "", 0, 0.0, 1.2);
}

// A definition "Door" with an attribute definition "AREA" and one top-level instance.
struct DoorDrawing {
  Document document;
  std::uint32_t door = 0;
  std::uint64_t instance = 0;

  DoorDrawing() {
    door = document.blocks.addDefinition("Door", "", {0, 0});
    const std::uint64_t prototype = addText(document, "area", {1, 2}, memberStyle());
    document.blocks.findComponent(document.blocks.addComponent(door, prototype, "", ""))
        ->attributeTag = "AREA";
    instance = document.blocks.addInstance(door, AffineFunction2D{}, 0, 0, "");
  }
  BlockInstance& placed() { return *document.blocks.findInstance(instance); }
};

std::uint64_t addDimension(Document& document, double textHeight, std::string style,
                           std::uint8_t type = 0, double widthFactor = 1.0) {
  Vec2 a{0, 0};
  Vec2 b{10, 0};
  Vec2 c{5, 3};
  DimensionMetadata metadata;
  metadata.textHeight = textHeight;
  metadata.auxScale = widthFactor;
  return document.store.addDimension(a, b, c, EntityStyle{}, type, 0.0, std::move(style), "",
                                     metadata);
}

std::vector<Vec2> regularPolygon(std::size_t count) {
  std::vector<Vec2> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / count;
    points.push_back({std::cos(angle), std::sin(angle)});
  }
  return points;
}

bool hasStagedFile(const std::filesystem::path& folder) {
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (item.path().filename().string().ends_with(".dxf.tmp")) return true;
  }
  return false;
}

struct Refusal {
  const char* name;
  std::function<void(Document&)> build;
  std::string message;
};

void expectRefused(const Document& document, const std::string& message) {
  TempDir dir;
  const auto target = dir / "plan.dxf";
  writeBytes(target, "old drawing");
  std::string error;
  EXPECT_FALSE(document.exportDxf(target, &error));
  EXPECT_EQ(error, message);
  EXPECT_EQ(readFileBytes(target), "old drawing");
  EXPECT_FALSE(hasStagedFile(dir.path()));
}

TEST(DxfExport, RefusalsLeaveTheDestinationAndNoStagedFile) {
  const std::string longName(256, 'N');
  const Refusal refusals[] = {
      {"names differing in case",
       [](Document& d) {
         d.blocks.addDefinition("Door", "", {});
         d.blocks.addDefinition("DOOR", "", {});
       },
       "BLOCK name missing, invalid or duplicated: DOOR"},
      {"256 bytes", [&](Document& d) { d.blocks.addDefinition(longName, "", {}); },
       "BLOCK name missing, invalid or duplicated: " + longName},
      {"vertical bar", [](Document& d) { d.blocks.addDefinition("A|B", "", {}); },
       "BLOCK name missing, invalid or duplicated: A|B"},
      {"no name", [](Document& d) { d.blocks.addDefinition("", "", {}); },
       "BLOCK has no name; refusing to change its identity implicitly"},
      {"layout name in use",
       [](Document& d) {
         const std::uint32_t id = d.blocks.addDefinition("*model_space", "", {});
         d.blocks.addInstance(id, AffineFunction2D{}, 0, 0, "");
       },
       "BLOCK name missing, invalid or duplicated: *model_space"},
      {"paper-space layout in use",
       [](Document& d) {
         const std::uint32_t id = d.blocks.addDefinition("*Paper_Space0", "", {});
         d.blocks.addInstance(id, AffineFunction2D{}, 0, 0, "");
       },
       "BLOCK *Paper_Space0 is a paper-space layout; an INSERT cannot place it"},
      {"DIMSTYLE handles 0x1A and 01a",
       [](Document& d) {
         d.dimStyleTable = {{"Standard", "0x1A", "", "", {}}, {"Other", "01a", "", "", {}}};
       },
       "Duplicate imported DIMSTYLE handle: 01a"},
      {"TextHeight 2.5mm",
       [](Document& d) {
         d.dimStyleTable = {{"Standard", "", "", "", {{"TextHeight", "2.5mm"}}}};
       },
       "Invalid source DIMSTYLE field Standard.TextHeight"},
      {"True in a real row",
       [](Document& d) {
         d.dimStyleTable = {{"Standard", "", "", "", {{"TextGap", "True"}}}};
       },
       "Invalid source DIMSTYLE field Standard.DimensionLineGap"},
      {"DIMENSION without its imported style",
       [](Document& d) {
         d.dimStyleTable = {{"Standard", "", "", "", {}}};
         addDimension(d, 0, "Missing");
       },
       "Missing imported DIMSTYLE record for DIMENSION: Missing"},
      {"text width factors 1 and 0.8 under one style",
       [](Document& d) {
         addDimension(d, 2.5, "Standard");
         addDimension(d, 2.5, "Standard", 0, 0.8);
       },
       "Conflicting DIMSTYLE snapshots for Standard; refusing lossy export"},
      {"angular DIMENSION without definition points",
       [](Document& d) { addDimension(d, 0, "Standard", 2); },
       "Angular DIMENSION has no definition points for DXF export"},
      {"inverted clip",
       [](Document& d) {
         const std::uint32_t id = d.blocks.addDefinition("Door", "", {});
         const std::uint64_t instance = d.blocks.addInstance(id, AffineFunction2D{}, 0, 0, "");
         const std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
         d.blocks.setInstanceClip(instance, true, true, square);
       },
       "INSERT: unsupported or inverted XCLIP boundary"},
      {"4097 clip vertices",
       [](Document& d) {
         const std::uint32_t id = d.blocks.addDefinition("Door", "", {});
         const std::uint64_t instance = d.blocks.addInstance(id, AffineFunction2D{}, 0, 0, "");
         d.blocks.findInstance(instance)->clip =
             makeClipStackEntry(true, false, regularPolygon(4097), 1);
       },
       "INSERT: unresolved XCLIP cannot be exported safely"},
      {"shear 1e-6",
       [](Document& d) {
         const std::uint32_t id = d.blocks.addDefinition("Door", "", {});
         AffineFunction2D sheared;
         sheared.m01 = 1e-6;
         d.blocks.addInstance(id, sheared, 0, 0, "");
       },
       "BLOCK Door has a singular or sheared INSERT"},
      {"line break in a hatch pattern's name",
       [](Document& d) {
         SurfaceMaterial hatch;
         hatch.kind = kMaterialPatternHatch;
         hatch.patternName = "ANSI\n31";
         hatch.patternLines = {HatchLineFamily{0.0, {0, 0}, {0, 1}, {}}};
         d.store.addSurface({regularPolygon(4)}, EntityStyle{}, hatch);
       },
       "DXF group value contains a line break: HATCH 1"},
      {"line break in a layer name",
       [](Document& d) { d.layers.mutableRecords()[0].name = "bad\rname"; },
       "DXF group value contains a line break: LAYER bad\rname"},
      {"5-point SOLID, found while writing",
       [](Document& d) {
         SurfaceMaterial solid;
         solid.kind = 5;
         d.store.addSurface({regularPolygon(5)}, EntityStyle{}, solid);
       },
       "Invalid DWG SOLID polygon"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    Document document;
    refusal.build(document);
    expectRefused(document, refusal.message);
  }
}

TEST(DxfExport, AttributeRefusals) {
  struct Case {
    const char* name;
    std::function<void(DoorDrawing&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"Area and AREA",
       [](DoorDrawing& d) {
         d.placed().attributeValues = {{"Area", "1", 0, {}}, {"AREA", "2", 0, {}}};
       },
       "BLOCK Door: invalid, multiline or duplicate ATTRIB value"},
      {"tag without definition",
       [](DoorDrawing& d) {
         d.placed().attributeValues = {{"WIDTH", "1", 0, {}}};
       },
       "BLOCK Door: ATTRIB has no matching ATTDEF: WIDTH"},
      {"mirrored frame",
       [](DoorDrawing& d) {
         AffineFunction2D mirror;
         mirror.m00 = -1;
         d.placed().attributeValues = {{"AREA", "12", 1, mirror}};
       },
       "BLOCK Door: sheared or mirrored ATTRIB requires an exact text-frame encoder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorDrawing drawing;
    c.build(drawing);
    expectRefused(drawing.document, c.message);
  }
}

TEST(DxfExport, LimitsPassOnTheirAcceptedSide) {
  Document document;
  document.blocks.addDefinition(std::string(255, 'N'), "", {});
  document.blocks.addDefinition("A:B*C`", "", {});
  const std::uint32_t door = document.blocks.addDefinition("Door", "", {});
  AffineFunction2D sheared;
  sheared.m01 = 1e-10;
  document.blocks.addInstance(door, sheared, 0, 0, "");
  const std::uint32_t clipped = document.blocks.addDefinition("Clipped", "", {});
  const std::uint64_t instance = document.blocks.addInstance(clipped, AffineFunction2D{}, 0, 0, "");
  document.blocks.findInstance(instance)->clip =
      makeClipStackEntry(true, false, regularPolygon(4096), 1);
  // The DXF import keeps empty layout blocks as definitions; they are not written twice.
  document.blocks.addDefinition("*Paper_Space", "", {});
  std::string error;
  const std::string text = exportedText(document, &error);
  ASSERT_FALSE(text.empty()) << error;
  const std::vector<WrittenRecord> records = dxfRecords(text);
  EXPECT_EQ(recordsOfType(records, "BLOCK_RECORD").size(), 6u);
  const std::vector<WrittenRecord> filters = recordsOfType(records, "SPATIAL_FILTER");
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].value(70), "4096");
}

// The entities between the BLOCK named name and its ENDBLK.
std::vector<WrittenRecord> blockContent(const std::vector<WrittenRecord>& records,
                                        std::string_view name) {
  std::vector<WrittenRecord> content;
  bool inside = false;
  for (const WrittenRecord& record : sectionRecords(records, "BLOCKS")) {
    if (record.type == "BLOCK") {
      inside = record.value(2) == name;
    } else if (record.type == "ENDBLK") {
      inside = false;
    } else if (inside) {
      content.push_back(record);
    }
  }
  return content;
}

TEST(DxfExport, PaperSpaceLayoutsKeepTheirContentWhateverTheyAreCalled) {
  // As the DWG import leaves them: the first layout "*Paper_Space", further ones under the
  // names of their file, one in another letter case.
  Document document;
  const std::uint32_t first = document.blocks.addDefinition("*Paper_Space", "", {});
  document.blocks.addComponent(first, addText(document, "title", {1, 1}, memberStyle()), "", "");
  const std::uint32_t second = document.blocks.addDefinition("*PAPER_SPACE7", "", {});
  Vec2 at{2, 2};
  document.blocks.addComponent(second, document.store.addPoint(at, memberStyle()), "", "");
  const std::uint32_t third = document.blocks.addDefinition("*paper_space", "", {});
  document.blocks.addComponent(third, addText(document, "notes", {3, 3}, memberStyle()), "", "");
  addText(document, "model");

  std::string error;
  const std::string text = exportedText(document, &error);
  ASSERT_FALSE(text.empty()) << error;
  const std::vector<WrittenRecord> records = dxfRecords(text);
  std::map<std::string, std::string> recordHandles;
  for (const WrittenRecord& record : recordsOfType(records, "BLOCK_RECORD"))
    recordHandles[record.value(2)] = record.value(5);
  EXPECT_EQ(recordHandles, (std::map<std::string, std::string>{{"*Model_Space", "100"},
                                                               {"*Paper_Space", "101"},
                                                               {"*Paper_Space0", "102"},
                                                               {"*Paper_Space1", "103"}}));
  std::vector<std::string> blockNames;
  for (const WrittenRecord& block : recordsOfType(sectionRecords(records, "BLOCKS"), "BLOCK"))
    blockNames.push_back(block.value(2));
  EXPECT_EQ(blockNames, (std::vector<std::string>{"*Model_Space", "*Paper_Space", "*Paper_Space0",
                                                  "*Paper_Space1"}));
  // Each layout's content: type, text or none, owner record and the paper-space flag.
  const struct {
    const char* block;
    const char* type;
    const char* text;
  } layouts[] = {{"*Paper_Space", "TEXT", "title"},
                 {"*Paper_Space0", "POINT", "<none>"},
                 {"*Paper_Space1", "TEXT", "notes"}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.block);
    const std::vector<WrittenRecord> content = blockContent(records, layout.block);
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].type, layout.type);
    EXPECT_EQ(content[0].value(1), layout.text);
    EXPECT_EQ(content[0].value(330), recordHandles[layout.block]);
    EXPECT_EQ(content[0].value(67), "1");
  }
  const std::vector<WrittenRecord> model = sectionRecords(records, "ENTITIES");
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0].value(1), "model");
  EXPECT_FALSE(model[0].has(67));
}

TEST(DxfExport, DestinationsThatAreNotRegularFilesAreRefusedBeforeAnythingIsCreated) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.dxf");
  writeBytes(dir / "real.dxf", "old drawing");
  std::filesystem::create_symlink(dir / "real.dxf", dir / "link.dxf");
  const Document document;
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {dir / "folder.dxf", "DXF destination is not a regular file"},
      {dir / "link.dxf", "DXF destination is not a regular file"},
      {dir.path() / "", "DXF destination is empty"},
      {std::filesystem::path(), "DXF destination is empty"},
  };
  for (const auto& [target, message] : cases) {
    SCOPED_TRACE(target.string());
    std::string error;
    EXPECT_FALSE(document.exportDxf(target, &error));
    EXPECT_EQ(error, message);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.dxf"));
  EXPECT_EQ(readFileBytes(dir / "real.dxf"), "old drawing");

  std::string error;
  ASSERT_TRUE(document.exportDxf(dir / "new.dxf", &error)) << error;
  EXPECT_TRUE(readFileBytes(dir / "new.dxf").ends_with("0\nEOF\n"));
}

TEST(DxfExport, PublicationRechecksTheDestinationAndDropsTheStagedFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "plan.dxf");
  const auto staged = dir / "plan.dxf.1.1.dxf.tmp";
  writeBytes(staged, "0\nEOF\n");
  {
    DxfStagedOutput output{dir / "plan.dxf", StagedFileGuard(staged)};
    try {
      publishDxfAtomically(output);
      ADD_FAILURE() << "published over a folder";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "DXF destination changed during export");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(staged));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "plan.dxf"));

  writeBytes(staged, "0\nEOF\n");
  {
    DxfStagedOutput output{dir / "new.dxf", StagedFileGuard(staged)};
    publishDxfAtomically(output);
  }
  EXPECT_EQ(readFileBytes(dir / "new.dxf"), "0\nEOF\n");
  EXPECT_FALSE(std::filesystem::exists(staged));
}

TEST(DxfExport, SemanticGraphIsPromotedOnACopy) {
  TempDir dir;
  // A drawing as the DWG import leaves it: its staged LINE lives only in the semantic store.
  Document document;
  DwgStagingDocument staging = test::stagingDocument();
  staging.entities = {test::stagedLine({0, 0}, {10, 0})};
  std::vector<std::uint32_t> layerIds;
  std::string error;
  ASSERT_TRUE(applyStagedDwgTables(staging, document, &layerIds, &error)) << error;
  document.semanticStore =
      DwgSemanticStore::create(std::move(staging), std::move(layerIds), &error, {});
  ASSERT_TRUE(document.semanticStore) << error;

  ASSERT_TRUE(document.exportDxf(dir / "lazy.dxf", &error)) << error;
  EXPECT_EQ(entityTypes(readFileBytes(dir / "lazy.dxf")), std::vector<std::string>{"LINE"});
  EXPECT_TRUE(document.store.entityIds().empty());
  EXPECT_TRUE(document.semanticStore);

  const DwgGraphPromotion refuse = [](Document&, std::string* reason) {
    *reason = "promotion refused";
    return false;
  };
  EXPECT_FALSE(exportDxfPromoting(document, dir / "a.dxf", &error, refuse));
  EXPECT_EQ(error, "promotion refused");

  const DwgGraphPromotion promote = [](Document& copy, std::string*) {
    Vec2 a{0, 0};
    Vec2 b{1, 1};
    copy.store.addLine(a, b, EntityStyle{});
    copy.semanticStore.reset();
    return true;
  };
  ASSERT_TRUE(exportDxfPromoting(document, dir / "a.dxf", &error, promote)) << error;
  EXPECT_EQ(entityTypes(readFileBytes(dir / "a.dxf")), std::vector<std::string>{"LINE"});
  EXPECT_TRUE(document.store.entityIds().empty());
  EXPECT_TRUE(document.semanticStore);
}

}  // namespace
}  // namespace kv::test
