// The SVG export of drawings with blocks: each block is written once for every way its inserts
// show it and placed by reference, the file draws and imports exactly as the drawing's flattened
// twin does, a few hundred bytes of nested arrays stay a small file, and a file past the limit
// is refused before it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/clip/xclip_boundary.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "document/flatten_document.h"
#include "dwg/dwg_import_options.h"
#include "dxf/import/dxf_import.h"
#include "exchange/svg/svg_export.h"
#include "exchange/svg/svg_import.h"
#include "platform/sysinfo/process_memory.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/exchange/svg/png_pixels.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
constexpr std::uint16_t kVisibleAndPlottable = kSvgExportVisibleOnly | kSvgExportPlottableOnly;

AffineFunction2D placedAt(double x, double y, double turn = 0.0, double scaleX = 1.0,
                          double scaleY = 1.0) {
  AffineFunction2D placement = AffineFunction2D::translation({x, y});
  placement.m00 = std::cos(turn) * scaleX;
  placement.m10 = std::sin(turn) * scaleX;
  placement.m01 = -std::sin(turn) * scaleY;
  placement.m11 = std::cos(turn) * scaleY;
  return placement;
}

EntityStyle coloured(std::uint32_t rgb, std::uint32_t layer) {
  EntityStyle style;
  style.color = rgb;
  style.layerId = static_cast<std::int32_t>(layer);
  style.flags = kStyleLinetypeByLayer;
  return style;
}

EntityStyle byBlock(std::uint32_t layer) {
  EntityStyle style;
  style.layerId = static_cast<std::int32_t>(layer);
  style.flags =
      kStyleColorByLayer | kStyleColorByBlock | kStyleLinetypeByLayer | kStyleLinetypeByBlock;
  style.lineweight = lineweightCode(kLineweightByBlock);
  return style;
}

// A drawing built definition by definition: its members are shown only through the inserts.
class BlockDrawing {
 public:
  Document document;

  std::uint32_t layer(const char* name, std::uint32_t rgb, bool on = true) {
    const std::uint32_t id = *document.layers.ensureLayer(name);
    document.layers.setLayerColor(id, rgb);
    document.layers.setLayerOn(id, on);
    return id;
  }
  std::uint32_t block(const char* name) { return document.blocks.addDefinition(name, "", {}); }
  std::uint64_t line(std::uint32_t definition, Vec2 a, Vec2 b, EntityStyle style) {
    style.flags |= kStyleNotShownAlone;
    return member(definition, document.store.addLine(a, b, style));
  }
  std::uint64_t square(std::uint32_t definition, Vec2 corner, double side, EntityStyle style,
                       bool filled) {
    style.flags |= kStyleNotShownAlone;
    const std::vector<Vec2> points{corner,
                                   {corner.x + side, corner.y},
                                   {corner.x + side, corner.y + side},
                                   {corner.x, corner.y + side}};
    if (!filled)
      return member(definition, document.store.addPath(points, true, EntityKind::kPolyline, style));
    SurfaceMaterial solid;
    solid.kind = kMaterialSolidFill;
    solid.color = style.color;
    return member(definition, document.store.addSurface({points}, style, solid));
  }
  std::uint64_t text(std::uint32_t definition, Vec2 at, const char* content, EntityStyle style) {
    style.flags |= kStyleNotShownAlone;
    return member(definition,
                  document.store.addText(at, content, 2.5, 0.3, style, "", 0, 0.0, 1.2));
  }
  std::uint64_t point(std::uint32_t definition, Vec2 at, EntityStyle style) {
    style.flags |= kStyleNotShownAlone;
    return member(definition, document.store.addPoint(at, style));
  }
  // A text component that shows the value of the placing insert's attribute of that tag.
  void attribute(std::uint32_t definition, Vec2 at, const char* tag, EntityStyle style) {
    style.flags |= kStyleNotShownAlone;
    const std::uint64_t id = document.store.addText(at, tag, 2.0, 0.0, style, "", 0, 0.0, 1.2);
    const std::uint64_t component = document.blocks.addComponent(definition, id, "ATTDEF", "");
    document.blocks.findComponent(component)->attributeTag = tag;
  }
  BlockComponent& nest(std::uint32_t parent, std::uint32_t child,
                       const AffineFunction2D& placement) {
    return *document.blocks.findComponent(
        document.blocks.addNestedInsert(parent, child, placement, ""));
  }
  BlockInstance& insert(std::uint32_t definition, const AffineFunction2D& placement,
                        EntityStyle style = {}) {
    BlockInstance& instance =
        *document.blocks.findInstance(document.blocks.addInstance(definition, placement, 0, 0, ""));
    instance.insertStyle = style;
    return instance;
  }
  void plainLine(Vec2 a, Vec2 b, EntityStyle style) { document.store.addLine(a, b, style); }

 private:
  std::uint64_t member(std::uint32_t definition, std::uint64_t id) {
    document.blocks.addComponent(definition, id, "", "");
    return id;
  }
};

// A line, an outlined square and a filled one.
std::uint32_t leafBlock(BlockDrawing& d, const char* name = "LEAF") {
  const std::uint32_t leaf = d.block(name);
  d.line(leaf, {0, 0}, {4, 1}, coloured(0xCC0000, 0));
  d.square(leaf, {0, 2}, 2, coloured(0x0000CC, 0), false);
  d.square(leaf, {2.5, 2}, 1.5, coloured(0x00AA00, 0), true);
  return leaf;
}

void nestedUnderTurnedMirroredAndScaledInserts(BlockDrawing& d) {
  const std::uint32_t leaf = leafBlock(d);
  const std::uint32_t row = d.block("ROW");
  d.nest(row, leaf, placedAt(0, 0));
  d.nest(row, leaf, placedAt(10, 0, std::numbers::pi / 2));
  d.nest(row, leaf, placedAt(16, 0, 0.0, -1.0, 1.0));
  d.line(row, {-1, -1}, {18, -1}, coloured(0x555555, 0));
  d.insert(row, placedAt(5, 5));
  d.insert(row, placedAt(5, 15));
  d.insert(row, placedAt(30, 20, 0.0, 2.0, 2.0));
  d.insert(row, placedAt(60, 5, std::numbers::pi / 6));
  d.insert(row, placedAt(80, 40, std::numbers::pi, 0.5, 0.5));
  d.plainLine({0, 0}, {100, 50}, coloured(0x000000, 0));
}

// The export has always drawn the drawing's own entities first and the inserts over them,
// whatever their handles say.
void insertsOverTheDrawingsOwnFills(BlockDrawing& d) {
  const std::uint32_t leaf = leafBlock(d);
  d.insert(leaf, placedAt(0, 0)).sourceHandle = 0x10;
  d.insert(leaf, placedAt(1, 1)).sourceHandle = 0x30;
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  solid.color = 0x884400;
  const std::uint64_t cover = d.document.store.addSurface({{{-1, -1}, {6, -1}, {6, 6}, {-1, 6}}},
                                                          coloured(0x884400, 0), solid);
  d.document.store.setEntityHandle(cover, 0x20);
}

// Content surveyed far from its block's base point and placed back near the drawing's origin.
void blockDrawnFarFromItsBasePoint(BlockDrawing& d) {
  const std::uint32_t far = d.block("FAR");
  const Vec2 at{290102651.5, 17471586.7};
  for (int i = 0; i < 12; ++i) {
    const double turn = i * std::numbers::pi / 6;
    d.line(far, at, {at.x + 9 * std::cos(turn), at.y + 9 * std::sin(turn)}, coloured(0x0000CC, 0));
  }
  d.square(far, {at.x - 3, at.y - 3}, 6, coloured(0xCC0000, 0), false);
  d.insert(far, placedAt(-at.x, -at.y));
  d.insert(far, placedAt(-at.x + 25, -at.y + 5));
}

void attributesBetweenTheBlocksOwnContent(BlockDrawing& d) {
  const std::uint32_t tag = d.block("TAG");
  d.square(tag, {0, 0}, 8, coloured(0xDDDD00, 0), true);
  d.attribute(tag, {1, 1}, "NO", coloured(0x000000, 0));
  d.square(tag, {4, 0}, 8, coloured(0x00DDDD, 0), true);  // over half of the value
  d.attribute(tag, {1, 5}, "NAME", coloured(0x880000, 0));
  const auto value = [](const char* name, const char* text) {
    BlockAttributeValue attribute;
    attribute.tag = name;
    attribute.value = text;
    return attribute;
  };
  d.insert(tag, placedAt(5, 5)).attributeValues = {value("NO", "A1"), value("NAME", "Door")};
  d.insert(tag, placedAt(20, 5)).attributeValues = {value("NO", "B22")};
  d.insert(tag, placedAt(35, 5)).attributeValues = {value("NO", "")};  // draws nothing
  BlockAttributeValue moved = value("NO", "C3");
  moved.hasPlacement = 1;
  moved.placement = placedAt(3, 9, 0.4);
  d.insert(tag, placedAt(50, 5, 0.2)).attributeValues = {moved};
  const std::uint32_t panel = d.block("PANEL");
  d.nest(panel, tag, placedAt(0, 0)).attributeValues = {value("NO", "N7")};
  d.nest(panel, tag, placedAt(10, 0)).attributeValues = {value("NAME", "Nested")};
  d.insert(panel, placedAt(5, 25));
  d.insert(panel, placedAt(35, 25));
}

void byBlockStylesAndLayerZero(BlockDrawing& d) {
  const std::uint32_t red = d.layer("Red", 0xFF0000);
  const std::uint32_t fixed = d.layer("Fixed", 0x00AA00);
  const std::uint32_t mark = d.block("MARK");
  d.line(mark, {0, 0}, {10, 0}, byBlock(fixed));
  EntityStyle onZero;  // layer "0", colour and linetype by layer
  d.line(mark, {0, 2}, {10, 2}, onZero);
  d.line(mark, {0, 4}, {10, 4}, coloured(0x0000FF, fixed));
  d.square(mark, {0, 6}, 3, byBlock(0), true);
  EntityStyle dashedByBlock = byBlock(0);
  d.line(mark, {0, 10}, {10, 10}, dashedByBlock);

  EntityStyle onRed;
  onRed.layerId = static_cast<std::int32_t>(red);
  d.insert(mark, placedAt(5, 5), onRed);
  EntityStyle blueDashedHeavy = coloured(0x0000FF, 0);
  blueDashedHeavy.flags = 0;
  blueDashedHeavy.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DASHED"));
  blueDashedHeavy.lineweight = lineweightCode(70);
  d.insert(mark, placedAt(20, 5), blueDashedHeavy);
  d.insert(mark, placedAt(35, 5), blueDashedHeavy);
  EntityStyle aci7 = coloured(0xFFFFFF, fixed);
  aci7.plotColorIndex = 7;
  d.insert(mark, placedAt(50, 5), aci7);
  const std::uint32_t outer = d.block("OUTER");
  d.nest(outer, mark, placedAt(0, 0)).insertStyle = coloured(0xFF00FF, 0);
  d.line(outer, {0, -2}, {10, -2}, byBlock(0));
  d.insert(outer, placedAt(5, 25), onRed);
  d.insert(outer, placedAt(35, 25), blueDashedHeavy);
}

void invisibleInsertsAndMembers(BlockDrawing& d) {
  const std::uint32_t leaf = leafBlock(d);
  EntityStyle hidden = coloured(0xFF00FF, 0);
  hidden.flags |= kStyleInvisible;
  d.line(leaf, {0, 0}, {4, 4}, hidden);
  const std::uint32_t pair = d.block("PAIR");
  d.nest(pair, leaf, placedAt(0, 0));
  d.nest(pair, leaf, placedAt(6, 0)).insertStyle = hidden;
  d.insert(pair, placedAt(5, 5));
  d.insert(pair, placedAt(5, 20), hidden);
  d.insert(leaf, placedAt(30, 5));
  d.plainLine({0, 0}, {40, 30}, coloured(0x000000, 0));
}

// The export never drew clip boundaries, and does not now: a clipped instance shows whole.
void clippedInstances(BlockDrawing& d) {
  const std::uint32_t leaf = leafBlock(d);
  const std::vector<Vec2> corner{{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
  const std::uint32_t pair = d.block("PAIR");
  d.nest(pair, leaf, placedAt(0, 0)).clip = makeClipStackEntry(true, false, corner, 1);
  d.nest(pair, leaf, placedAt(6, 0));
  const BlockInstance& clipped = d.insert(pair, placedAt(5, 5));
  ASSERT_TRUE(d.document.blocks.setInstanceClip(clipped.instanceId, true, true, corner));
  d.insert(pair, placedAt(5, 15));
}

void rayInsideABlock(BlockDrawing& d) {
  const std::uint32_t leaf = leafBlock(d);
  const std::uint32_t beam = d.block("BEAM");
  d.nest(beam, leaf, placedAt(0, 0));
  const std::uint64_t ray = d.line(beam, {1, 1}, {1, 0.5}, coloured(0xFF0000, 0));
  d.document.store.setCadSource(ray, test::rayPayload(1, 1, 1, 0.5).source(CadSourceKind::kRay));
  d.insert(beam, placedAt(5, 5));
  d.insert(beam, placedAt(20, 30, 0.5));
  d.insert(leaf, placedAt(60, 10));
  d.plainLine({0, 0}, {80, 40}, coloured(0x000000, 0));
}

void layersSwitchedOffInsideAndUnderABlock(BlockDrawing& d) {
  const std::uint32_t off = d.layer("Off", 0x00FF00, false);
  const std::uint32_t lamp = d.block("LAMP");
  d.line(lamp, {0, 0}, {5, 5}, coloured(0xFF0000, off));
  EntityStyle onZero;
  d.line(lamp, {0, 5}, {5, 0}, onZero);
  d.square(lamp, {1, 1}, 3, coloured(0x0000FF, 0), false);
  EntityStyle onOff;
  onOff.layerId = static_cast<std::int32_t>(off);
  d.insert(lamp, placedAt(5, 5), onOff);
  d.insert(lamp, placedAt(15, 5));
  d.plainLine({0, 0}, {30, 15}, coloured(0x000000, 0));
}

void pointsAndTextsInBlocks(BlockDrawing& d) {
  const std::uint32_t survey = d.block("SURVEY");
  d.point(survey, {0, 0}, coloured(0x00AA00, 0));
  d.text(survey, {1, 0}, "P1", coloured(0x000000, 0));
  d.line(survey, {-1, -1}, {1, 1}, coloured(0xFF0000, 0));
  d.insert(survey, placedAt(0, 0));
  d.insert(survey, placedAt(12, 3, 1.0));
  d.insert(survey, placedAt(25, 8, 0.0, -1.0, 1.0));
}

// A chain deeper than the walk goes shows as deep as it goes, wherever it starts.
void contentNestedDeeperThanTheWalkGoes(BlockDrawing& d) {
  std::vector<std::uint32_t> chain;
  for (int level = 0; level < 68; ++level) {
    const std::string name = "LEVEL" + std::to_string(level);
    chain.push_back(d.block(name.c_str()));
    d.line(chain.back(), {0, 0}, {0.5, 0.2}, coloured(0x0000FF, 0));
  }
  for (std::size_t level = 0; level + 1 < chain.size(); ++level)
    d.nest(chain[level], chain[level + 1], placedAt(0.5, 0.2));
  d.insert(chain[0], placedAt(0, 0));
  d.insert(chain[50], placedAt(0, 5));
}

// A block of `count` inserts of a one-line block, inserted `count` times in model space, each
// insert at a place of its own: 230 KB for 3,100, standing for 9.6 million lines.
std::string blockOfInsertsInsertedAsOften(int count) {
  std::ostringstream dxf;
  const auto insert = [&](const char* block, int i) {
    dxf << "0\nINSERT\n8\n0\n2\n" << block << "\n10\n" << i % 64 << "\n20\n" << i / 64 << "\n";
  };
  dxf << "0\nSECTION\n2\nBLOCKS\n";
  dxf << "0\nBLOCK\n2\nDOT\n70\n0\n10\n0\n20\n0\n";
  dxf << "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n0.5\n21\n0.25\n0\nENDBLK\n";
  dxf << "0\nBLOCK\n2\nFIELD\n70\n0\n10\n0\n20\n0\n";
  for (int i = 0; i < count; ++i)
    insert("DOT", i);
  dxf << "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < count; ++i)
    insert("FIELD", i * 100);
  dxf << "0\nENDSEC\n0\nEOF\n";
  return dxf.str();
}

void importedFromText(Document& document, const std::string& text) {
  const test::TempDir dir;
  const fs::path path = dir / "drawing.dxf";
  std::ofstream(path, std::ios::binary) << text;
  std::string error;
  ASSERT_TRUE(importCanonicalDxf(document, path, DwgImportOptions{}, {}, nullptr, &error)) << error;
}

void importedFromDxf(Document& document, const char* name) {
  const fs::path path = fs::path(KV_SOURCE_DIR) / "tests/fuzz/corpus/dxf_import_fuzz" / name;
  std::string error;
  ASSERT_TRUE(importCanonicalDxf(document, path, DwgImportOptions{}, {}, nullptr, &error)) << error;
}

// The drawing with every block expanded into plain entities, as the export wrote it before.
Document flattenedTwin(const Document& document) {
  Document flat = document;
  flat.store = flattenDocument(document);
  flat.blocks = BlockTree();
  return flat;
}

struct ExportedShape {
  std::uint8_t kind = 0;
  std::uint32_t color = 0;
  std::string text;
  std::vector<double> numbers;
};

// What an import of the file brings in, entity by entity in order, then the curves.
std::vector<ExportedShape> importedShapes(const fs::path& file) {
  Document imported;
  std::string error;
  EXPECT_TRUE(importSvgFile(imported, file, nullptr, &error)) << error;
  std::vector<ExportedShape> shapes;
  const auto add = [&](std::uint64_t id) {
    ExportedShape shape;
    shape.kind = imported.store.entityKind(id);
    shape.color = imported.store.entityStyleOrDefault(id).color;
    if (const std::optional<LineRecord> line = imported.store.findLine(id)) {
      shape.numbers = {line->a.x, line->a.y, line->b.x, line->b.y};
    } else if (const std::optional<TextRecord> text = imported.store.findText(id)) {
      shape.text = text->text;
      shape.numbers = {text->position.x, text->position.y, text->height, text->rotation};
    } else {
      for (const Vec2& point : imported.store.copyPathPoints(id)) {
        shape.numbers.push_back(point.x);
        shape.numbers.push_back(point.y);
      }
    }
    shapes.push_back(std::move(shape));
  };
  for (const std::uint64_t id : imported.selectedEntities)
    add(id);
  for (const std::uint64_t instance : imported.selectedInstances) {
    const BlockInstance* placed = imported.blocks.findInstance(instance);
    for (const BlockComponent& component :
         imported.blocks.findDefinition(placed->definitionId)->components)
      add(component.entityId);
  }
  return shapes;
}

void expectSameShapes(const std::vector<ExportedShape>& ours,
                      const std::vector<ExportedShape>& flat) {
  ASSERT_EQ(ours.size(), flat.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ours[i].kind, flat[i].kind);
    EXPECT_EQ(ours[i].color, flat[i].color);
    EXPECT_EQ(ours[i].text, flat[i].text);
    ASSERT_EQ(ours[i].numbers.size(), flat[i].numbers.size());
    for (std::size_t n = 0; n < ours[i].numbers.size(); ++n)
      EXPECT_NEAR(ours[i].numbers[n], flat[i].numbers[n], 1e-5);
  }
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The widest difference of two pixels' channels as they cover the paper: the colour of a
// pixel that is all but transparent hardly shows.
int premultipliedGap(const std::uint8_t* a, const std::uint8_t* b) {
  int gap = std::abs(int{a[3]} - b[3]);
  for (int channel = 0; channel < 3; ++channel)
    gap = std::max(gap, std::abs(a[channel] * a[3] - b[channel] * b[3]) / 255);
  return gap;
}

std::optional<test::RgbaImage> drawnAt(const fs::path& svg, int width) {
  const fs::path png = fs::path(svg).replace_extension(".png");
  const test::ToolResult result = test::runTool(
      {"rsvg-convert", "--width=" + std::to_string(width), "-o", png.string(), svg.string()}, 30);
  if (!result.started) ADD_FAILURE() << "rsvg-convert is not installed (librsvg2-bin)";
  if (result.exitCode != 0) ADD_FAILURE() << result.output;
  return test::readRgbaPng(png);
}

// librsvg draws the export of each drawing as it draws the export of the
// drawing's flattened twin, which is what the export wrote before, and the import brings the same
// entities back from both; blocks placed more than once are written once.
TEST(SvgBlockExport, DrawsAndImportsAsTheFlattenedDrawing) {
  struct Case {
    const char* name;
    std::function<void(BlockDrawing&)> build;
  };
  const auto fromDxf = [](const char* file) {
    return [file](BlockDrawing& d) { importedFromDxf(d.document, file); };
  };
  const Case cases[] = {
      {"nested blocks under turned, mirrored and scaled inserts",
       nestedUnderTurnedMirroredAndScaledInserts},
      {"inserts over the drawing's own fills", insertsOverTheDrawingsOwnFills},
      {"a block drawn far from its base point", blockDrawnFarFromItsBasePoint},
      {"attributes between the block's own content", attributesBetweenTheBlocksOwnContent},
      {"by-block colour, linetype and lineweight, and layer 0", byBlockStylesAndLayerZero},
      {"invisible inserts and members", invisibleInsertsAndMembers},
      {"clipped instances", clippedInstances},
      {"a ray inside a block", rayInsideABlock},
      {"layers switched off inside and under a block", layersSwitchedOffInsideAndUnderABlock},
      {"points and texts in blocks", pointsAndTextsInBlocks},
      {"content nested deeper than the walk goes", contentNestedDeeperThanTheWalkGoes},
      {"DXF: by-block, invisible and mirrored inserts",
       fromDxf("byblock_invisible_mirrored_inserts.dxf")},
      {"DXF: blocks, layers and references", fromDxf("blocks_layers_references.dxf")},
      {"DXF: attributes, dimension styles and fit splines",
       fromDxf("attributes_dimstyles_fit_splines.dxf")},
      {"DXF: lines, points and inserts", fromDxf("lines_points_inserts.dxf")},
      {"DXF: a block of inserts inserted as often",
       [](BlockDrawing& d) { importedFromText(d.document, blockOfInsertsInsertedAsOften(30)); }},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockDrawing drawing;
    c.build(drawing);
    if (testing::Test::HasFatalFailure()) return;
    const fs::path ours = dir / "ours.svg";
    const fs::path flat = dir / "flat.svg";
    std::string error;
    ASSERT_TRUE(exportSvgFile(drawing.document, ours, kVisibleAndPlottable, &error)) << error;
    ASSERT_TRUE(exportSvgFile(flattenedTwin(drawing.document), flat, kVisibleAndPlottable, &error))
        << error;
    const std::string oursText = test::readFileBytes(ours);
    const std::string flatText = test::readFileBytes(flat);
    EXPECT_GT(occurrences(oursText, "<use href=\"#b"), 0u) << oursText;
    EXPECT_EQ(occurrences(flatText, "<use"), 0u);

    const std::optional<test::RgbaImage> oursDrawn = drawnAt(ours, 800);
    const std::optional<test::RgbaImage> flatDrawn = drawnAt(flat, 800);
    ASSERT_TRUE(oursDrawn && flatDrawn);
    EXPECT_EQ(oursDrawn->width, flatDrawn->width);
    EXPECT_EQ(oursDrawn->height, flatDrawn->height);
    // A reference adds its offset to coordinates written to the micrometre, where the flat file
    // writes their sum: an edge pixel may come out a shade apart, never more.
    std::size_t inked = 0;
    int widestGap = 0;
    for (std::size_t i = 0; i + 3 < oursDrawn->pixels.size() && i + 3 < flatDrawn->pixels.size();
         i += 4) {
      inked += flatDrawn->pixels[i + 3] != 0 ? 1 : 0;
      widestGap =
          std::max(widestGap, premultipliedGap(&oursDrawn->pixels[i], &flatDrawn->pixels[i]));
    }
    EXPECT_GT(inked, 200u);
    EXPECT_LE(widestGap, 2);

    expectSameShapes(importedShapes(ours), importedShapes(flat));
  }
}

// Content on layer 0 and by block takes the nearest insert's layer and colour through every level,
// a solid shape fills in its outline's colour, and by block outside every block is the foreground
// colour: black on paper, in the SVG file as in the flattened drawing the PDF plots.
TEST(SvgBlockExport, NestedInsertColoursOnPaper) {
  Document document;
  const fs::path fixture = fs::path(KV_SOURCE_DIR) / "tests/dxf/fixtures/nested_insert_colours.dxf";
  std::string error;
  ASSERT_TRUE(importCanonicalDxf(document, fixture, DwgImportOptions{}, {}, nullptr, &error))
      << error;
  const auto kindOf = [](EntityKind kind) { return static_cast<std::uint8_t>(kind); };
  // The solid of layer 0 under the insert on the red layer, the by-block line under the insert of
  // colour 5 inside one of colour 6, the by-block circle on the yellow layer outside any block.
  const std::map<std::uint8_t, std::uint32_t> expected = {
      {kindOf(EntityKind::kSurface), 0xFF0000},
      {kindOf(EntityKind::kLine), 0x0000FF},
      {kindOf(EntityKind::kCurve), 0x000000},
  };
  // The SVG file's reader brings the circle back as a polyline and the solid as a filled curve.
  const std::map<std::uint8_t, std::uint32_t> expectedInSvg = {
      {kindOf(EntityKind::kCurve), 0xFF0000},
      {kindOf(EntityKind::kLine), 0x0000FF},
      {kindOf(EntityKind::kPolyline), 0x000000},
  };

  const test::TempDir dir;
  const fs::path svg = dir / "colours.svg";
  ASSERT_TRUE(exportSvgFile(document, svg, kVisibleAndPlottable, &error)) << error;
  std::map<std::uint8_t, std::uint32_t> exported;
  for (const ExportedShape& shape : importedShapes(svg))
    exported[shape.kind] = shape.color & 0xFFFFFF;
  EXPECT_EQ(exported, expectedInSvg);

  GeometryStore flat = flattenDocument(document);
  std::map<std::uint8_t, std::uint32_t> plotted;
  for (const std::uint64_t id : flat.entityIds()) {
    const EntityStyle style = flat.entityStyleOrDefault(id);
    if (!isDrawnOnItsOwn(style)) continue;
    plotted[flat.entityKind(id)] =
        render::resolveEntityStyle(style, document.layers, nullptr, false, 1.0,
                                   render::StyleMedium::kPaper)
            .rgb;
  }
  EXPECT_EQ(plotted, expected);
}

// Written in full, this drawing took 813 MB of SVG and 1.76 GB of memory; by reference it takes
// a few hundred kilobytes: one group for the small block, one for the block of its inserts.
TEST(SvgBlockExport, ABlockOfThousandsOfInsertsPlacedThousandsOfTimesStaysSmall) {
  constexpr int kCount = 3100;
  const std::string dxf = blockOfInsertsInsertedAsOften(kCount);
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t peakBefore = platform::readProcessMemory()->peakWorkingSetBytes;
  Document document;
  importedFromText(document, dxf);
  if (testing::Test::HasFatalFailure()) return;
  test::TempDir dir;
  const fs::path svg = dir / "field.svg";
  std::string error;
  ASSERT_TRUE(exportSvgFile(document, svg, kVisibleAndPlottable, &error)) << error;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t peakGrowth = platform::readProcessMemory()->peakWorkingSetBytes - peakBefore;
  const std::string text = test::readFileBytes(svg);
  std::cout << "[ measured ] " << dxf.size() << " bytes of DXF, " << kCount * kCount
            << " placed lines: import and export " << seconds << " s, peak memory grew "
            << (peakGrowth >> 20) << " MiB, SVG " << text.size() << " bytes\n";
  EXPECT_LT(text.size(), std::size_t{1} << 20);
  EXPECT_EQ(occurrences(text, "<use href=\"#b"), std::size_t{2 * kCount});
  EXPECT_EQ(occurrences(text, "<line"), 1u);
  EXPECT_EQ(occurrences(text, "<g id="), 2u);
}

// A file past the limit is refused before anything is written, naming the limit and what was
// being written when the count passed it; the target keeps what it held.
TEST(SvgBlockExport, RefusesAFilePastTheLimitBeforeWritingIt) {
  struct Case {
    const char* name;
    std::function<void(BlockDrawing&)> build;
    const char* subject;
    // 0: half of what the file takes.
    std::uint64_t limit = 0;
  };
  const auto lines = [](BlockDrawing& d, std::uint32_t definition) {
    for (int i = 0; i < 400; ++i) {
      if (definition == 0) {
        d.plainLine({0, 1.0 * i}, {50, 1.0 * i}, coloured(0x000000, 0));
      } else {
        d.line(definition, {0, 1.0 * i}, {50, 1.0 * i}, coloured(0x000000, 0));
      }
    }
  };
  const Case cases[] = {
      {"the drawing's own entities", [&](BlockDrawing& d) { lines(d, 0); },
       "while writing the drawing's own entities and expanded inserts"},
      {"one large block",
       [&](BlockDrawing& d) {
         const std::uint32_t rack = d.block("RACK");
         lines(d, rack);
         d.insert(rack, placedAt(0, 0));
       },
       "while writing block \"RACK\""},
      // Each turn of the dot is a group of its own: the references alone pass the limit, which
      // is found before the groups are all made.
      {"a block placed at a thousand turns",
       [](BlockDrawing& d) {
         const std::uint32_t dot = d.block("DOT");
         d.line(dot, {0, 0}, {1, 0}, coloured(0x000000, 0));
         const std::uint32_t ring = d.block("RING");
         for (int i = 0; i < 1000; ++i)
           d.nest(ring, dot, placedAt(0, 0, i * 0.001));
         d.insert(ring, placedAt(0, 0));
       },
       "while placing block \"DOT\" (607 references by then)", 20000},
  };
  test::TempDir dir;
  const fs::path target = dir / "kept.svg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockDrawing drawing;
    c.build(drawing);
    std::ofstream(target, std::ios::binary) << "before";
    std::string error;
    ASSERT_TRUE(exportSvgFile(drawing.document, target, kVisibleAndPlottable, &error)) << error;
    const std::size_t size = fs::file_size(target);
    const std::uint64_t limit = c.limit != 0 ? c.limit : size / 2;
    std::ofstream(target, std::ios::binary) << "before";
    EXPECT_FALSE(exportSvgFile(drawing.document, target, kVisibleAndPlottable, &error, limit));
    EXPECT_NE(error.find("the limit of " + std::to_string(limit) + " bytes"), std::string::npos)
        << error;
    EXPECT_NE(error.find(c.subject), std::string::npos) << error;
    EXPECT_EQ(test::readFileBytes(target), "before");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(exportSvgFile(drawing.document, target, kVisibleAndPlottable, &error, size))
        << error;
  }
}

}  // namespace
}  // namespace kv
