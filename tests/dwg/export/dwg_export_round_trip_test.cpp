// A drawing with every kind DWG export carries (Korean texts among them) goes through kv::exportDwg
// and back through the DWG import with the real bridge; a second, independent DWG reader
// (libdxfrw) reads the same file. What the export staged as DXF is the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/clip/xclip_boundary.h"
#include "core/geometry/vec2.h"
#include "core/layers/layer_record.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/import/dwg_import.h"
#include "dwg/materialize/dwg_export.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

constexpr char kRoundTripScript[] = KV_SOURCE_DIR "/tests/dwg/export/ezdxf_versions.py";

// The DXF name of a kind, as the second reader names it.
std::string dxfName(dwg::EntityKind kind) {
  switch (kind) {
    case dwg::EntityKind::kLine:
      return "LINE";
    case dwg::EntityKind::kPoint:
      return "POINT";
    case dwg::EntityKind::kCircle:
      return "CIRCLE";
    case dwg::EntityKind::kArc:
      return "ARC";
    case dwg::EntityKind::kEllipse:
      return "ELLIPSE";
    case dwg::EntityKind::kLwPolyline:
      return "LWPOLYLINE";
    case dwg::EntityKind::kPolyline2d:
    case dwg::EntityKind::kPolyline3d:
      return "POLYLINE";
    case dwg::EntityKind::kSpline:
      return "SPLINE";
    case dwg::EntityKind::kText:
      return "TEXT";
    case dwg::EntityKind::kMText:
      return "MTEXT";
    case dwg::EntityKind::kAttributeDefinition:
      return "ATTDEF";
    case dwg::EntityKind::kAttribute:
      return "ATTRIB";
    case dwg::EntityKind::kInsert:
      return "INSERT";
    case dwg::EntityKind::kSolid:
      return "SOLID";
    case dwg::EntityKind::kFace3d:
      return "3DFACE";
    case dwg::EntityKind::kRay:
      return "RAY";
    case dwg::EntityKind::kXLine:
      return "XLINE";
    case dwg::EntityKind::kHatch:
      return "HATCH";
    case dwg::EntityKind::kDimension:
      return "DIMENSION";
    case dwg::EntityKind::kWipeout:
      return "WIPEOUT";
    case dwg::EntityKind::kPolyfaceMesh:
    case dwg::EntityKind::kPolygonMesh:
      return "POLYLINE";
  }
  return "?";
}

// The staged type the DWG import gives a kind; curves other than arcs become polylines.
std::uint8_t stagedType(dwg::EntityKind kind) {
  switch (kind) {
    case dwg::EntityKind::kLine:
      return 1;
    case dwg::EntityKind::kPoint:
      return 2;
    case dwg::EntityKind::kCircle:
      return 3;
    case dwg::EntityKind::kArc:
      return 4;
    case dwg::EntityKind::kText:
    case dwg::EntityKind::kAttributeDefinition:
      return 6;
    case dwg::EntityKind::kMText:
      return 7;
    case dwg::EntityKind::kInsert:
      return 8;
    case dwg::EntityKind::kHatch:
      return 10;
    case dwg::EntityKind::kSolid:
      return 13;
    case dwg::EntityKind::kRay:
    case dwg::EntityKind::kXLine:
      return 15;
    case dwg::EntityKind::kDimension:
      return 12;
    case dwg::EntityKind::kWipeout:
      return 14;
    default:
      return 5;
  }
}

std::vector<const std::vector<dwg::Entity>*> allLists(const dwg::Drawing& drawing) {
  std::vector<const std::vector<dwg::Entity>*> lists = {&drawing.modelSpace, &drawing.paperSpace};
  for (const dwg::Block& block : drawing.blocks)
    lists.push_back(&block.entities);
  return lists;
}

bool near(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

class DwgExportRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
      KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
    const test::ToolResult written = test::runTool(
        {"/usr/bin/python3", kRoundTripScript, "every", (dir / "every.dxf").string()});
    if (written.exitCode == 3) KV_SKIP_WITHOUT_PEER() << "no Python with ezdxf";
    ASSERT_EQ(written.exitCode, 0) << written.output;
    std::string error;
    ASSERT_TRUE(importDxfFile(document, dir / "every.dxf", DwgImportOptions{}, nullptr, &error))
        << error;
    // ezdxf writes no clipping boundaries: one instance of DOOR is clipped here.
    const auto door =
        std::find_if(document.blocks.definitions().begin(), document.blocks.definitions().end(),
                     [](const BlockDefinition& d) { return d.name == "DOOR"; });
    ASSERT_NE(door, document.blocks.definitions().end());
    AffineFunction2D placement;
    placement.tx = 500.0;
    const std::uint64_t clipped = document.blocks.addInstance(door->id, placement, 0, 0, "");
    const Vec2 square[] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    document.blocks.findInstance(clipped)->clip = makeClipStackEntry(true, false, square, 1);
  }

  test::TempDir dir;
  Document document;
  const test::ScopedVariable bridge{"KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM};
  const test::ScopedVariable noDwgread{"KALVENOR_DWGREAD", ""};
};

TEST_F(DwgExportRoundTrip, TheImportAndASecondReaderFindWhatTheExportWrote) {
  // The DXF the export stages is the document's own DXF export.
  std::string error;
  ASSERT_TRUE(document.exportDxf(dir / "reference.dxf", &error)) << error;
  dwg::Drawing expected;
  ASSERT_TRUE(dwg::readDxfForDwg(dir / "reference.dxf", expected, &error)) << error;
  ASSERT_TRUE(exportDwg(document, dir / "plan.dwg", &error)) << error;

  Document imported;
  ASSERT_TRUE(
      DwgImport::importFile(imported, dir / "plan.dwg", DwgImportOptions{}, nullptr, &error))
      << error;
  ASSERT_TRUE(imported.semanticStore);
  const DwgStagingDocument& staged = imported.semanticStore->staging();

  std::set<std::string> layers = {"0"};
  for (const dwg::Layer& layer : expected.layers)
    layers.insert(layer.name);
  std::set<std::string> stagedLayers;
  for (const DwgStagedLayer& layer : staged.layers)
    stagedLayers.insert(layer.name);
  EXPECT_EQ(stagedLayers, layers);
  EXPECT_TRUE(layers.contains("Walls") && layers.contains("Hidden"));

  // Every layer comes back in its colour (the drawing's are all indexed colours, which R2000
  // keeps exactly), whatever the DXF says beside it.
  std::map<std::string, std::uint32_t> colours;
  for (const LayerRecord& layer : document.layers.records())
    colours[layer.name] = layer.color & 0xFFFFFF;
  ASSERT_NE(colours["Walls"], colours["Hidden"]);
  for (const DwgStagedLayer& layer : staged.layers)
    EXPECT_EQ(layer.colour, colours[layer.name]) << layer.name;

  // Every dimension style, by name.
  std::set<std::string> dimensionStyles;
  for (const DwgStagedDimStyle& style : staged.dimStyles)
    dimensionStyles.insert(style.name);
  ASSERT_FALSE(expected.dimensionStyles.empty());
  for (const dwg::DimensionStyle& style : expected.dimensionStyles)
    EXPECT_TRUE(dimensionStyles.contains(style.name)) << style.name;

  for (const dwg::Block& block : expected.blocks) {
    const auto found = std::find_if(staged.blocks.begin(), staged.blocks.end(),
                                    [&](const DwgStagedBlock& b) { return b.name == block.name; });
    ASSERT_NE(found, staged.blocks.end()) << block.name;
    EXPECT_TRUE(near(found->basePoint.x, block.base.x) && near(found->basePoint.y, block.base.y));
  }

  // Counts per staged type, the texts byte for byte, and the lines' and circles' coordinates.
  std::map<std::uint8_t, int> expectedTypes;
  std::map<std::string, int> expectedKinds;
  std::multiset<std::string> expectedTexts;
  std::multiset<std::string> expectedOverrides;
  std::vector<dwg::Point3> expectedPoints;
  for (const auto* list : allLists(expected)) {
    for (const dwg::Entity& e : *list) {
      // The bridge stages an XLINE as its two rays.
      expectedTypes[stagedType(e.kind)] += e.kind == dwg::EntityKind::kXLine ? 2 : 1;
      ++expectedKinds[dxfName(e.kind)];
      if (e.kind == dwg::EntityKind::kDimension) {
        expectedOverrides.insert(e.text);
      } else if (!e.text.empty()) {
        expectedTexts.insert(e.text);
      }
      for (const dwg::Entity& attribute : e.attributes)
        expectedTexts.insert(attribute.text);
      if (e.kind == dwg::EntityKind::kLine || e.kind == dwg::EntityKind::kCircle)
        expectedPoints.insert(expectedPoints.end(), e.points.begin(), e.points.end());
    }
  }
  std::map<std::uint8_t, int> stagedTypes;
  std::multiset<std::string> stagedTexts;
  std::multiset<std::string> stagedOverrides;
  std::vector<dwg::Point3> stagedPoints;
  for (const DwgStagedEntity& e : staged.entities) {
    ++stagedTypes[e.type];
    if (!e.text.empty()) stagedTexts.insert(e.text);
    if (isType(e, DwgStagedType::Dimension)) stagedOverrides.insert(e.textOverride);
    for (const DwgStagedAttribute& attribute : e.attributes)
      stagedTexts.insert(attribute.value);
    if (e.type == 1) {
      stagedPoints.push_back({e.firstPoint.x, e.firstPoint.y, 0.0});
      stagedPoints.push_back({e.secondPoint.x, e.secondPoint.y, 0.0});
    }
    if (e.type == 3) stagedPoints.push_back({e.firstPoint.x, e.firstPoint.y, 0.0});
  }
  // The fixture's kinds, each present: one the document's DXF export dropped would pass unseen.
  // The block's attribute definition stays one, its INSERTs' values go with them as ATTRIBs, the
  // splines given by fit points stay splines, the ellipse an ellipse, and the dimensions' pictures
  // are the program's own (ezdxf's, with their arrowhead inserts, points and texts, are not kept).
  EXPECT_EQ(expectedKinds, (std::map<std::string, int>{{"ARC", 1},
                                                       {"ATTDEF", 1},
                                                       {"CIRCLE", 3},
                                                       {"DIMENSION", 2},
                                                       {"ELLIPSE", 1},
                                                       {"HATCH", 2},
                                                       {"INSERT", 9},
                                                       {"LINE", 12},
                                                       {"LWPOLYLINE", 3},
                                                       {"MTEXT", 1},
                                                       {"POINT", 1},
                                                       {"RAY", 1},
                                                       {"SOLID", 2},
                                                       {"SPLINE", 2},
                                                       {"TEXT", 3},
                                                       {"WIPEOUT", 1},
                                                       {"XLINE", 1}}));
  EXPECT_EQ(stagedTypes, expectedTypes);
  EXPECT_EQ(stagedTexts, expectedTexts);
  EXPECT_EQ(stagedOverrides, expectedOverrides);
  EXPECT_EQ(expectedOverrides.size(), 2u);
  EXPECT_NE(std::find_if(stagedTexts.begin(), stagedTexts.end(),
                         [](const std::string& t) { return t.find("\xEA\xB1\xB4") == 0; }),
            stagedTexts.end());
  const auto byPosition = [](const dwg::Point3& a, const dwg::Point3& b) {
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
  };
  std::sort(expectedPoints.begin(), expectedPoints.end(), byPosition);
  std::sort(stagedPoints.begin(), stagedPoints.end(), byPosition);
  ASSERT_EQ(stagedPoints.size(), expectedPoints.size());
  for (std::size_t i = 0; i < stagedPoints.size(); ++i) {
    EXPECT_TRUE(near(stagedPoints[i].x, expectedPoints[i].x)) << i;
    EXPECT_TRUE(near(stagedPoints[i].y, expectedPoints[i].y)) << i;
  }

  // libdxfrw: the same layers, and the same count of each kind (it keeps attribute definitions
  // and attributes to itself, and knows no wipeouts).
  const test::ToolResult read = test::runTool(
      {"node", KV_SOURCE_DIR "/tests/dwg/second_reader/read_dwg.mjs", (dir / "plan.dwg").string()},
      60);
  ASSERT_EQ(read.exitCode, 0) << read.output;
  std::istringstream lines(read.output);
  std::set<std::string> readerLayers;
  std::map<std::string, int> readerKinds;
  bool readOk = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "read ok") readOk = true;
    if (line.starts_with("layer ")) readerLayers.insert(line.substr(6));
    if (line.starts_with("count ")) {
      const std::size_t space = line.rfind(' ');
      readerKinds[line.substr(6, space - 6)] = std::stoi(line.substr(space + 1));
    }
  }
  EXPECT_TRUE(readOk) << read.output;
  EXPECT_EQ(readerLayers, layers);
  expectedKinds.erase("ATTDEF");
  EXPECT_EQ(expectedKinds["WIPEOUT"], 1);
  expectedKinds.erase("WIPEOUT");
  EXPECT_EQ(readerKinds, expectedKinds) << read.output;

  // The clip, which libdxfrw does not read, straight from LibreDWG, and as the import reads it
  // back: the boundary of the one clipped instance, in its block's coordinates.
  std::vector<const DwgStagedEntity*> clippedInserts;
  for (const DwgStagedEntity& e : staged.entities)
    if (isType(e, DwgStagedType::Insert) && e.clip.isActive()) clippedInserts.push_back(&e);
  ASSERT_EQ(clippedInserts.size(), 1u);
  const Vec2 square[] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
  EXPECT_EQ(clippedInserts[0]->clip, makeClipStackEntry(true, false, square, 1));
  int clips = 0;
  for (const auto* list : allLists(expected))
    for (const dwg::Entity& e : *list)
      clips += e.clip ? 1 : 0;
  EXPECT_EQ(clips, 1);
  const test::ToolResult objects = test::runTool(
      {"node", KV_SOURCE_DIR "/tests/dwg/writer/libredwg_objects.mjs", (dir / "plan.dwg").string()},
      60);
  ASSERT_EQ(objects.exitCode, 0) << objects.output;
  EXPECT_NE(objects.output.find(R"(SPATIAL_FILTER {"num_clip_verts":4,"display_boundary_on":1)"),
            std::string::npos)
      << objects.output;
}

TEST_F(DwgExportRoundTrip, WhatTheWriterCannotCarryIsRefusedByName) {
  // An embedded OLE object: its DXF record names the application and carries no data.
  CadPayload payload(65);
  auto source = makeCadEntitySource();
  source->kind = CadSourceKind::kOleObject;
  source->payload = std::make_shared<const CadPayload>(std::move(payload));
  Vec2 at{0, 0};
  document.store.setCadSource(document.store.addPoint(at, EntityStyle{}), source);
  std::string error;
  EXPECT_FALSE(exportDwg(document, dir / "plan.dwg", &error));
  EXPECT_EQ(error, "DWG export bridge failed (exit 3): DWG export cannot carry OLE2FRAME entities");
  EXPECT_FALSE(std::filesystem::exists(dir / "plan.dwg"));
}

}  // namespace
}  // namespace kv
