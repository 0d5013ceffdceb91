// Drawings written by the tests' own DWG writers go through kv::DwgImport::importFile with the
// real bridge: the kinds the bridge maps reach the document with their geometry, and a drawing
// of plain texts saves again as DXF, while a text that really is 3D still refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/selection/semantic_area_selection.h"
#include "core/curve/fit_point_spline.h"
#include "core/store/entity_records.h"
#include "core/store/surface_material.h"
#include "core/text/cad_text.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/writer/dwg_file_writer.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "dxf/rational_bspline.h"
#include "tests/dwg/bridge/test_dwg_files.h"
#include "tests/render/core/recording_backend.h"
#include "tests/support/attribute_doors_dxf.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/invisible_content_dxf.h"
#include "tests/support/missing_peer.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

std::vector<std::uint64_t> idsOfKind(Document& document, EntityKind kind) {
  return document.store.entityIdsOfKind(static_cast<std::uint8_t>(kind));
}

void expectLoop(const std::vector<Vec2>& loop, const std::vector<Vec2>& expected,
                double tolerance) {
  ASSERT_EQ(loop.size(), expected.size());
  for (std::size_t i = 0; i < loop.size(); ++i) {
    EXPECT_NEAR(loop[i].x, expected[i].x, tolerance) << "point " << i;
    EXPECT_NEAR(loop[i].y, expected[i].y, tolerance) << "point " << i;
  }
}

// The ends of every line the shared renderer draws of the drawing within 1000 units of the
// origin, sorted.
std::vector<std::string> drawnLineEnds(const Document& document) {
  render::FrameInfo frame;
  frame.viewRect = {-1000, -1000, 1000, 1000};
  frame.viewportWidth = 800;
  frame.viewportHeight = 800;
  frame.unitsPerPixel = 0.01;
  render::CoreSceneRenderer renderer;
  render::testing::RecordingBackend backend;
  renderer.render(document, frame, backend, render::testing::everything());
  std::vector<std::string> ends;
  for (const render::testing::RecordedLine& line : backend.lines)
    ends.push_back(test::wholePointText(line.a) + " " + test::wholePointText(line.b));
  std::sort(ends.begin(), ends.end());
  return ends;
}

class DwgBridgeImport : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
      KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  }

  bool import(Document& document, const std::filesystem::path& dwg, std::string* error) {
    return DwgImport::importFile(document, dwg, DwgImportOptions{}, &report, error);
  }

  // The DXF at dxf converted to DWG and imported into document through its semantic store; the
  // texts it draws on each road, by name: as staged, and again once promoted to native geometry.
  std::vector<std::pair<std::string, std::vector<render::testing::RecordedText>>> textsOnEachRoad(
      const std::filesystem::path& dxf, Document& document) {
    std::vector<std::pair<std::string, std::vector<render::testing::RecordedText>>> roads;
    const std::filesystem::path dwg = std::filesystem::path(dxf).replace_extension(".dwg");
    std::string error;
    if (!dwg::convertDxfToDwg(dxf, dwg, &error) || !import(document, dwg, &error)) {
      ADD_FAILURE() << error;
      return roads;
    }
    EXPECT_TRUE(document.semanticStore);
    roads.emplace_back("staged", render::testing::renderedTexts(document));
    if (!document.promoteDwgSemanticGraph(&error, {})) {
      ADD_FAILURE() << error;
      return roads;
    }
    roads.emplace_back("promoted", render::testing::renderedTexts(document));
    return roads;
  }

  test::TempDir dir;
  DwgValidationReport report;
  const test::ScopedVariable bridge{"KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM};
  const test::ScopedVariable noDwgread{"KALVENOR_DWGREAD", ""};
};

// tests/dwg/bridge/test_drawings.mjs FRAMED_KINDS: a SPLINE through five fit points with end
// tangents (1, 0) and (0, -1), a clipped WIPEOUT, an IMAGE turned a quarter and a two-line
// angular DIMENSION; all four are staged, none omitted (the coverage file's 4/4, whose note on the
// spline the bridge's own tests read).
TEST_F(DwgBridgeImport, FitPointSplineWipeoutImageAndAngularDimensionReachTheDocument) {
  const auto dwg = test::writeTestDwg(dir, "framed-kinds");
  Document document;
  std::string error;
  ASSERT_TRUE(import(document, dwg, &error)) << error;
  EXPECT_EQ(report.unsupportedGeometricEntities, 0u);
  EXPECT_TRUE(std::none_of(
      report.warnings.begin(), report.warnings.end(),
      [](const std::string& w) { return w.starts_with("DWG bridge partial entity coverage"); }));
  ASSERT_TRUE(document.semanticStore);
  std::multiset<int> staged;
  for (const DwgStagedEntity& e : document.semanticStore->staging().entities)
    staged.insert(e.type);
  EXPECT_EQ(staged, (std::multiset<int>{5, 12, 14, 15}));

  ASSERT_TRUE(document.promoteDwgSemanticGraph(&error, {})) << error;

  // The spline passes through every fit point, at its chord-length parameter, within 1e-9 of
  // the drawing's extent, and leaves and ends along the given tangents.
  const std::vector<Vec2> fit = {{0, 0}, {10, 20}, {30, 30}, {40, 0}, {60, -10}};
  const double extent = 220.0;
  const auto curves = idsOfKind(document, EntityKind::kCurve);
  ASSERT_EQ(curves.size(), 1u);
  const PathRecord* path = document.store.pathRecord(curves[0]);
  ASSERT_TRUE(path && path->spline);
  const NurbsCurveData& spline = *path->spline;
  EXPECT_EQ(spline.degree, 3u);
  std::vector<double> chords = {0.0};
  for (std::size_t i = 1; i < fit.size(); ++i)
    chords.push_back(chords.back() + std::hypot(fit[i].x - fit[i - 1].x, fit[i].y - fit[i - 1].y));
  for (std::size_t i = 0; i < fit.size(); ++i) {
    const Vec2 at = evaluateRationalBSpline(spline.controlPoints, spline.weights, spline.knots,
                                            spline.degree, chords[i] / chords.back());
    EXPECT_LE(std::hypot(at.x - fit[i].x, at.y - fit[i].y), 1e-9 * extent) << "fit point " << i;
  }
  const auto& control = spline.controlPoints;
  EXPECT_GT(control[1].x - control[0].x, 0.0);
  EXPECT_NEAR(control[1].y, control[0].y, 1e-9);
  EXPECT_LT(control.back().y - control[control.size() - 2].y, 0.0);
  EXPECT_NEAR(control.back().x, control[control.size() - 2].x, 1e-9);
  // The DXF import builds the same curve from the same fit points and tangents.
  const std::optional<NurbsCurveData> same = interpolateFitPoints(fit, Vec2{1, 0}, Vec2{0, -1});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->degree, spline.degree);
  ASSERT_EQ(same->knots.size(), spline.knots.size());
  for (std::size_t i = 0; i < spline.knots.size(); ++i)
    EXPECT_NEAR(same->knots[i], spline.knots[i], 1e-12) << "knot " << i;
  ASSERT_EQ(same->controlPoints.size(), control.size());
  for (std::size_t i = 0; i < control.size(); ++i) {
    EXPECT_NEAR(same->controlPoints[i].x, control[i].x, 1e-9 * extent) << "control point " << i;
    EXPECT_NEAR(same->controlPoints[i].y, control[i].y, 1e-9 * extent) << "control point " << i;
  }

  // The wipeout: 40 by 20 pixels of 0.5 by 0.25, clipped to its first 20 by 10, frame shown.
  // The image: 8 by 6 pixels of 2, turned a quarter, as an outline surface.
  const auto surfaces = idsOfKind(document, EntityKind::kSurface);
  ASSERT_EQ(surfaces.size(), 2u);
  const SurfaceMaterial* first = document.store.surfaceHatch(surfaces[0]);
  const SurfaceMaterial* second = document.store.surfaceHatch(surfaces[1]);
  ASSERT_TRUE(first && second);
  const bool wipeoutFirst = first->kind == kMaterialVisibleWipeout;
  const std::uint64_t wipeout = wipeoutFirst ? surfaces[0] : surfaces[1];
  const std::uint64_t image = wipeoutFirst ? surfaces[1] : surfaces[0];
  EXPECT_EQ(document.store.surfaceHatch(wipeout)->kind, kMaterialVisibleWipeout);
  EXPECT_EQ(document.store.surfaceHatch(image)->kind, 10);
  ASSERT_EQ(document.store.surfaceLoops(wipeout).size(), 1u);
  expectLoop(document.store.surfaceLoops(wipeout)[0], {{100, 0}, {110, 0}, {110, 2.5}, {100, 2.5}},
             1e-9);
  ASSERT_EQ(document.store.surfaceLoops(image).size(), 1u);
  expectLoop(document.store.surfaceLoops(image)[0], {{200, 0}, {200, 16}, {188, 16}, {188, 0}},
             1e-9);

  // The angular dimension: its first line and the end of its second.
  const auto dimensions = idsOfKind(document, EntityKind::kDimension);
  ASSERT_EQ(dimensions.size(), 1u);
  const std::optional<DimensionRecord> dimension = document.store.findDimension(dimensions[0]);
  ASSERT_TRUE(dimension);
  EXPECT_EQ(dimension->dimensionType, 2);
  expectLoop({dimension->p1, dimension->p2, dimension->p3}, {{0, 0}, {10, 0}, {0, 10}}, 1e-9);

  // The drawing saves again.
  EXPECT_TRUE(document.exportDxf(dir / "framed.dxf", &error)) << error;
}

// A file the decoder cannot read says so in words a user can act on; what the decoders said is
// kept in the report, and no warning repeats it.
TEST_F(DwgBridgeImport, ADamagedDrawingSaysSoAndTheReportKeepsTheDecodersLines) {
  const auto dwg = test::writeTestDwg(dir, "garbage");
  Document document;
  std::string error;
  EXPECT_FALSE(import(document, dwg, &error));
  EXPECT_EQ(error, "Cannot read garbage.dwg: the file is damaged or not a DWG drawing");
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  const auto said = [this](std::string_view prefix) {
    return std::any_of(report.diagnostics.begin(), report.diagnostics.end(),
                       [&](const std::string& d) { return d.starts_with(prefix); });
  };
  EXPECT_TRUE(said("bridge_failure: DWG bridge failed (exit 1); last_phase=decode"));
  EXPECT_TRUE(said("compatibility decoder: "));
}

// A solid HATCH bounded by a half circle of radius 5 about (10, 0), given as a rational quadratic
// spline edge, closed by a line: the spline edge is sampled into the loop, every sample on the
// circle within 1e-9 of the drawing's extent.
TEST_F(DwgBridgeImport, HatchSplineEdgesAreSampledIntoTheBoundary) {
  dwg::HatchEdge arc;
  arc.kind = dwg::HatchEdgeKind::kSpline;
  arc.degree = 2;
  arc.knots = {0, 0, 0, 0.5, 0.5, 1, 1, 1};
  arc.controlPoints = {{15, 0, 0}, {15, 5, 0}, {10, 5, 0}, {5, 5, 0}, {5, 0, 0}};
  arc.weights = {1, std::sqrt(0.5), 1, std::sqrt(0.5), 1};
  dwg::HatchEdge closing;
  closing.first = {5, 0, 0};
  closing.second = {15, 0, 0};
  dwg::Entity hatch(dwg::EntityKind::kHatch);
  hatch.patternName = "SOLID";
  hatch.solidFill = true;
  hatch.paths = {
      dwg::HatchPath{.flags = 1, .vertices = {}, .closed = true, .edges = {arc, closing}}};
  dwg::Drawing drawing;
  drawing.modelSpace.push_back(hatch);
  std::string error;
  ASSERT_TRUE(dwg::writeDwgR2000File(drawing, dir / "hatch.dwg", &error)) << error;

  Document document;
  ASSERT_TRUE(import(document, dir / "hatch.dwg", &error)) << error;
  EXPECT_EQ(report.unsupportedGeometricEntities, 0u);
  ASSERT_TRUE(document.semanticStore);
  const auto& staged = document.semanticStore->staging().entities;
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_TRUE(staged[0].solid);
  ASSERT_EQ(staged[0].paths.size(), 1u);
  // 24 samples a control point; the closing line adds none.
  ASSERT_EQ(staged[0].paths[0].size(), 121u);
  for (const Vec2& p : staged[0].paths[0]) {
    EXPECT_NEAR(std::hypot(p.x - 10, p.y), 5.0, 1e-9 * 15);
    EXPECT_GE(p.y, -1e-9);
  }
  // As native geometry: one solid surface with that loop, its points on the store's grid.
  // Promotion drops the semantic store, and the staged entities with it.
  const std::vector<Vec2> stagedLoop = staged[0].paths[0];
  ASSERT_TRUE(document.promoteDwgSemanticGraph(&error, {})) << error;
  const auto surfaces = idsOfKind(document, EntityKind::kSurface);
  ASSERT_EQ(surfaces.size(), 1u);
  EXPECT_EQ(document.store.surfaceHatch(surfaces[0])->kind, kMaterialSolidFill);
  const auto loops = document.store.surfaceLoops(surfaces[0]);
  ASSERT_EQ(loops.size(), 1u);
  expectLoop(loops[0], stagedLoop, 1e-6);
}

dwg::Entity textEntity(dwg::EntityKind kind, const std::string& text, dwg::Point3 at) {
  dwg::Entity entity(kind);
  entity.points = {at};
  entity.text = text;
  entity.height = 2.5;
  return entity;
}

// Plain TEXT, MTEXT and ATTRIB save as DXF and read back the same; so does a TEXT that is
// mirrored by its extrusion, raised or thick, with its extrusion, elevation and thickness.
TEST_F(DwgBridgeImport, TextsSaveAsDxfWithTheirPlane) {
  dwg::Drawing drawing;
  dwg::Block tagged{.name = "TAGGED", .base = {}, .entities = {}};
  dwg::Entity definition = textEntity(dwg::EntityKind::kAttributeDefinition, "0", {0, 0, 0});
  definition.tag = "NO";
  definition.prompt = "Number";
  tagged.entities.push_back(definition);
  drawing.blocks.push_back(tagged);
  dwg::Entity text = textEntity(dwg::EntityKind::kText, "Plain text", {1, 2, 0});
  text.rotation = 0.3;
  drawing.modelSpace.push_back(text);
  drawing.modelSpace.push_back(textEntity(dwg::EntityKind::kMText, "Several words", {5, 6, 0}));
  dwg::Entity insert(dwg::EntityKind::kInsert);
  insert.block = "TAGGED";
  insert.points = {{20, 0, 0}};
  dwg::Entity attribute = textEntity(dwg::EntityKind::kAttribute, "42", {20, 0, 0});
  attribute.tag = "NO";
  insert.attributes.push_back(attribute);
  drawing.modelSpace.push_back(insert);
  std::string error;
  ASSERT_TRUE(dwg::writeDwgR2000File(drawing, dir / "texts.dwg", &error)) << error;

  Document document;
  ASSERT_TRUE(import(document, dir / "texts.dwg", &error)) << error;
  ASSERT_TRUE(document.exportDxf(dir / "texts.dxf", &error)) << error;
  dwg::Drawing readBack;
  ASSERT_TRUE(dwg::readDxfForDwg(dir / "texts.dxf", readBack, &error)) << error;
  std::multiset<std::string> texts;
  std::multiset<std::string> mtexts;
  std::multiset<std::string> attributes;
  for (const dwg::Entity& e : readBack.modelSpace) {
    if (e.kind == dwg::EntityKind::kText) texts.insert(e.text);
    if (e.kind == dwg::EntityKind::kMText) mtexts.insert(e.text);
    for (const dwg::Entity& a : e.attributes)
      attributes.insert(a.text);
  }
  EXPECT_EQ(texts, (std::multiset<std::string>{"Plain text"}));
  EXPECT_EQ(mtexts, (std::multiset<std::string>{"Several words"}));
  EXPECT_EQ(attributes, (std::multiset<std::string>{"42"}));

  struct Case {
    const char* name;
    dwg::Point3 normal;
    double thickness;
    double elevation;
  };
  for (const Case& c : {Case{"mirrored", {0, 0, -1}, 0.0, 0.0}, Case{"thick", {0, 0, 1}, 1.5, 0.0},
                        Case{"raised", {0, 0, 1}, 0.0, 4.0}}) {
    SCOPED_TRACE(c.name);
    dwg::Drawing raised;
    dwg::Entity solid = textEntity(dwg::EntityKind::kText, "3D", {1, 1, c.elevation});
    solid.normal = c.normal;
    solid.thickness = c.thickness;
    raised.modelSpace.push_back(solid);
    const auto path = dir / (std::string(c.name) + ".dwg");
    ASSERT_TRUE(dwg::writeDwgR2000File(raised, path, &error)) << error;
    Document imported;
    ASSERT_TRUE(import(imported, path, &error)) << error;
    const auto saved = dir / (std::string(c.name) + ".dxf");
    ASSERT_TRUE(imported.exportDxf(saved, &error)) << error;
    dwg::Drawing written;
    ASSERT_TRUE(dwg::readDxfForDwg(saved, written, &error)) << error;
    ASSERT_EQ(written.modelSpace.size(), 1u);
    const dwg::Entity& text = written.modelSpace[0];
    EXPECT_EQ(text.text, "3D");
    EXPECT_EQ(text.normal.z, c.normal.z);
    EXPECT_EQ(text.thickness, c.thickness);
    ASSERT_EQ(text.points.size(), 1u);
    // The insertion point in the text's object coordinates, as the source drawing has it.
    EXPECT_NEAR(text.points[0].x, 1.0, 1e-12);
    EXPECT_NEAR(text.points[0].y, 1.0, 1e-12);
    EXPECT_NEAR(text.points[0].z, c.elevation, 1e-12);
  }
}

// A drawing before R2007 holds its texts as bytes of its code page: each reads as that page says,
// and as ANSI_1252 where the file names a page no table knows.
TEST_F(DwgBridgeImport, TextsReadInTheirDrawingsCodePage) {
  struct Case {
    const char* drawing;
    const char* text;
  };
  for (const Case& c :
       {Case{"code-page-1251", "Русские буквы"}, Case{"code-page-undefined", "Ø45,6"}}) {
    SCOPED_TRACE(c.drawing);
    Document document;
    std::string error;
    ASSERT_TRUE(import(document, test::writeTestDwg(dir, c.drawing), &error)) << error;
    const std::vector<render::testing::RecordedText> texts =
        render::testing::renderedTexts(document);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].string, c.text);
  }
}

// MTEXTs placed by other points than the top-left corner of their block, in model space and
// inside a block: converted to DWG and imported, each stands where the DXF import puts it, on the
// staged road and once promoted to native geometry; the middle-centre one hangs from the corner
// half its box to the left and half its height up.
TEST_F(DwgBridgeImport, MTextStandsByItsAttachmentPointAsTheDxfImportPlacesIt) {
  // clang-format off
  const std::vector<std::string> groups = {
      "0 SECTION", "2 BLOCKS", "0 BLOCK", "2 LABEL", "70 0", "10 0", "20 0",
      "0 MTEXT", "8 0", "10 0", "20 0", "40 2", "41 10", "71 9", "1 INBLOCK",
      "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES",
      "0 MTEXT", "8 0", "10 100", "20 50", "40 3", "41 40", "71 5", "1 CENTRE\\Pmiddle",
      "0 MTEXT", "8 0", "10 0", "20 0", "40 3", "71 3", "1 RIGHT",
      "0 MTEXT", "8 0", "10 20", "20 20", "40 3", "41 30", "44 2", "71 7", "1 SPACED\\Pbottom",
      "0 MTEXT", "8 0", "10 -20", "20 10", "40 2", "41 12", "11 0", "21 1", "71 6", "1 TURNED",
      "0 MTEXT", "8 0", "10 5", "20 5", "40 2", "41 12", "71 1", "1 TOPLEFT",
      "0 INSERT", "8 0", "2 LABEL", "10 200", "20 0", "41 2", "42 2",
      "0 ENDSEC"};
  // clang-format on
  test::writeFileBytes(dir / "mtexts.dxf", test::dxfFromLines(groups));
  std::string error;
  Document expected;
  ASSERT_TRUE(importDxfFile(expected, dir / "mtexts.dxf", DwgImportOptions{}, nullptr, &error))
      << error;
  const std::vector<render::testing::RecordedText> wanted =
      render::testing::renderedTexts(expected);
  const auto centre = std::find_if(wanted.begin(), wanted.end(), [](const auto& text) {
    return text.string.starts_with("CENTRE");
  });
  ASSERT_NE(centre, wanted.end());
  EXPECT_NEAR(centre->text.position.x, 80.0, 1e-9);
  EXPECT_NEAR(centre->text.position.y, 54.0, 1e-9);

  Document document;
  for (const auto& [road, texts] : textsOnEachRoad(dir / "mtexts.dxf", document)) {
    SCOPED_TRACE(road);
    ASSERT_EQ(texts.size(), wanted.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(wanted[i].string);
      // The DWG road keeps paragraph codes that the DXF import turns into line feeds; both are
      // drawn alike.
      EXPECT_EQ(stripMTextFormatting(texts[i].string), stripMTextFormatting(wanted[i].string));
      EXPECT_NEAR(texts[i].text.position.x, wanted[i].text.position.x, 1e-6);
      EXPECT_NEAR(texts[i].text.position.y, wanted[i].text.position.y, 1e-6);
      EXPECT_NEAR(texts[i].text.rotation, wanted[i].text.rotation, 1e-9);
      EXPECT_NEAR(texts[i].text.height, wanted[i].text.height, 1e-9);
    }
  }
}

// The drawing of tests/support/attribute_doors_dxf.h, converted to DWG, imported, and again
// promoted to native geometry: each attribute is drawn once (the tag in any case), the unfilled
// one not at all, and the ATTRIB whose tag the block does not define stands alone as a text where
// it lies, as the DXF import draws it. Saved as DXF, the values read back as the INSERTs' ATTRIBs
// and the loose one as a TEXT of its own.
TEST_F(DwgBridgeImport, AnInsertDrawsEachAttributeOnceWhereItsAttribPutsIt) {
  test::writeFileBytes(dir / "doors.dxf", test::dxfFromLines(test::attributeDoorsDxf(true, true)));
  Document document;
  const auto roads = textsOnEachRoad(dir / "doors.dxf", document);
  ASSERT_EQ(roads.size(), 2u);
  for (const auto& [road, texts] : roads) {
    SCOPED_TRACE(road);
    std::vector<std::string> strings;
    for (const auto& text : texts)
      strings.push_back(text.string);
    EXPECT_EQ(strings, (std::vector<std::string>{"D7", "D8", "FREE", "LOOSE", "WOOD", "WOOD"}));
    if (texts.size() != 6) continue;
    EXPECT_NEAR(texts[0].text.position.x, 10.0, 1e-6);
    EXPECT_NEAR(texts[0].text.position.y, 1.0, 1e-6);
    EXPECT_NEAR(texts[0].text.height, 1.0, 1e-6);
    EXPECT_NEAR(texts[1].text.position.x, 5.0, 1e-6);
    EXPECT_NEAR(texts[1].text.position.y, 20.0, 1e-6);
    EXPECT_NEAR(texts[1].text.height, 3.0, 1e-6);
    EXPECT_NEAR(texts[3].text.position.x, 30.0, 1e-6);
    EXPECT_NEAR(texts[3].text.position.y, 5.0, 1e-6);
    EXPECT_NEAR(texts[3].text.height, 1.0, 1e-6);
  }

  std::string error;
  ASSERT_TRUE(document.exportDxf(dir / "doors-again.dxf", &error)) << error;
  dwg::Drawing readBack;
  ASSERT_TRUE(dwg::readDxfForDwg(dir / "doors-again.dxf", readBack, &error)) << error;
  std::multiset<std::string> texts;
  std::multiset<std::string> attributes;
  for (const dwg::Entity& e : readBack.modelSpace) {
    if (e.kind == dwg::EntityKind::kText) texts.insert(e.text);
    for (const dwg::Entity& a : e.attributes)
      attributes.insert(a.tag + "=" + a.text);
  }
  EXPECT_EQ(texts.count("LOOSE"), 1u);
  EXPECT_EQ(attributes, (std::multiset<std::string>{"NUMBER=D7", "NUMBER=D8"}));
}

// Attributes whose tags differ only in case, and an ATTRIB whose letters are wider than its
// ATTDEF's: converted to DWG and imported, the drawing shows on the staged road and once promoted
// what the DXF import shows of the same file. Block SIGN defines Name (at width 1) and then NAME,
// which DXF keeps as a plain text of the block; the INSERT's "NAME" and "name" both fill Name.
TEST_F(DwgBridgeImport, AttributesShowAsTheDxfImportShowsThemWhateverTheCaseOfTheirTags) {
  // clang-format off
  const std::vector<std::string> groups = {
      "0 SECTION", "2 BLOCKS", "0 BLOCK", "2 SIGN", "70 2", "10 0", "20 0",
      "0 ATTDEF", "8 0", "10 0", "20 0", "40 2", "1 default", "3 Prompt", "2 Name", "70 0",
      "0 ATTDEF", "8 0", "10 0", "20 5", "40 2", "1 second", "3 Prompt", "2 NAME", "70 0",
      "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES",
      "0 INSERT", "8 0", "2 SIGN", "66 1", "10 10", "20 0",
      "0 ATTRIB", "8 0", "10 10", "20 0", "40 2", "41 1.77", "1 valoro", "2 NAME", "70 0",
      "0 ATTRIB", "8 0", "10 10", "20 9", "40 2", "1 other", "2 name", "70 0",
      "0 SEQEND", "8 0", "0 ENDSEC"};
  // clang-format on
  test::writeFileBytes(dir / "signs.dxf", test::dxfFromLines(groups));
  std::string error;
  Document expected;
  ASSERT_TRUE(importDxfFile(expected, dir / "signs.dxf", DwgImportOptions{}, nullptr, &error))
      << error;
  const std::vector<render::testing::RecordedText> wanted =
      render::testing::renderedTexts(expected);
  std::vector<std::string> wantedStrings;
  for (const auto& text : wanted)
    wantedStrings.push_back(text.string);
  // An INSERT shows one value of a tag: the first.
  ASSERT_EQ(wantedStrings, (std::vector<std::string>{"second", "valoro"}));
  const auto valoro = [](const std::vector<render::testing::RecordedText>& texts) {
    return std::find_if(texts.begin(), texts.end(),
                        [](const auto& text) { return text.string == "valoro"; });
  };
  ASSERT_NEAR(valoro(wanted)->text.widthFactor, 1.77, 1e-9);

  Document document;
  for (const auto& [road, texts] : textsOnEachRoad(dir / "signs.dxf", document)) {
    SCOPED_TRACE(road);
    ASSERT_EQ(texts.size(), wanted.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(wanted[i].string);
      EXPECT_EQ(texts[i].string, wanted[i].string);
      EXPECT_NEAR(texts[i].text.position.x, wanted[i].text.position.x, 1e-6);
      EXPECT_NEAR(texts[i].text.position.y, wanted[i].text.position.y, 1e-6);
      EXPECT_NEAR(texts[i].text.height, wanted[i].text.height, 1e-9);
      EXPECT_NEAR(texts[i].text.widthFactor, wanted[i].text.widthFactor, 1e-9);
    }
  }
}

// The drawing of tests/support/invisible_content_dxf.h converted to DWG: the bridge stages the
// mark on the LINEs and INSERTs the drawing keeps invisible, in model space and in blocks. The
// staged drawing neither draws, measures nor selects them, nor anything an invisible INSERT
// places; promoted to native content they keep the mark, and a DXF save writes it back.
TEST_F(DwgBridgeImport, ContentMarkedInvisibleIsStagedKeptAndNeitherShownNorSelected) {
  test::writeFileBytes(dir / "invisible.dxf", test::dxfFromLines(test::invisibleContentDxf()));
  std::string error;
  ASSERT_TRUE(dwg::convertDxfToDwg(dir / "invisible.dxf", dir / "invisible.dwg", &error)) << error;
  Document document;
  ASSERT_TRUE(import(document, dir / "invisible.dwg", &error)) << error;
  ASSERT_TRUE(document.semanticStore);
  const DwgSemanticStore& store = *document.semanticStore;
  const DwgStagingDocument& staging = store.staging();

  std::vector<std::string> staged;
  for (const DwgStagedEntity& e : staging.entities) {
    if (!e.invisible) continue;
    if (isType(e, DwgStagedType::Line)) {
      staged.push_back("line " + test::wholePointText(e.firstPoint) + " " +
                       test::wholePointText(e.secondPoint));
    } else if (isType(e, DwgStagedType::Insert) && e.definitionIndex >= 0) {
      staged.push_back("insert " + staging.blocks[std::size_t(e.definitionIndex)].name + " " +
                       test::wholePointText(e.firstPoint));
    } else {
      staged.push_back("type " + std::to_string(e.type));
    }
  }
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, test::kInvisibleContent);

  EXPECT_EQ(drawnLineEnds(document), test::kShownLineEnds);
  // The INSERT at (100, 0) widens nothing.
  EXPECT_EQ(store.worldBounds().maxX, 21.0);
  EXPECT_EQ(store.worldBounds().maxY, 52.0);
  // A crossing box over everything selects the visible line and the visible INSERT, whose
  // box leaves out the invisible line (0, 0)-(5, 5) it holds.
  std::vector<std::string> selected;
  for (const DwgSemanticSelectionRef& ref :
       selectSemanticByBounds(document, {-10, -10, 200, 100}, true)) {
    selected.push_back(test::wholePointText({ref.bounds.minX, ref.bounds.minY}) + " " +
                       test::wholePointText({ref.bounds.maxX, ref.bounds.maxY}));
  }
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"0,0 2,52", "20,0 21,1"}));

  ASSERT_TRUE(document.exportDxf(dir / "saved.dxf", &error)) << error;
  Document reread;
  ASSERT_TRUE(importDxfFile(reread, dir / "saved.dxf", DwgImportOptions{}, nullptr, &error))
      << error;
  EXPECT_EQ(test::invisibleContent(reread), test::kInvisibleContent);
  EXPECT_EQ(test::shownLineEnds(reread), test::kShownLineEnds);

  ASSERT_TRUE(document.promoteDwgSemanticGraph(&error, {})) << error;
  EXPECT_EQ(test::invisibleContent(document), test::kInvisibleContent);
  EXPECT_EQ(drawnLineEnds(document), test::kShownLineEnds);
}

}  // namespace
}  // namespace kv
