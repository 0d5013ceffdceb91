// SVG exports read back and drawn: rays to the page's edge, the round trip through the import,
// far coordinates, DWG content, and librsvg's rendering of lines, points and slanted text.
#include "exchange/svg/svg_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/cad_source/spatial_source.h"
#include "core/curve/bulge_polyline.h"
#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "core/store/surface_material.h"
#include "core/text/text_block_lines.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "exchange/svg/svg_import.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/exchange/svg/png_pixels.h"
#include "tests/exchange/svg/svg_export_fixture.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shown_as_filed_drawings.h"
#include "tests/support/temp_dir.h"
#include "text/linetypes/builtin_linetypes.h"

namespace kv {
namespace {

using namespace kv::test;
namespace fs = std::filesystem;

// A ray reaches as far as the page, which its base point alone widens: an XLINE, two rays from
// one base, crosses the page from edge to edge, and a dashed ray is split along what it shows.
TEST_F(SvgExportTest, RaysStayOutOfThePageAndReachItsEdge) {
  const auto addRay = [this](Vec2 base, Vec2 direction, EntityStyle style) {
    const std::uint64_t id = document_.store.addLine(base, direction, style);
    document_.store.setCadSource(
        id, test::rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
  };
  Vec2 a{0, 0}, b{100, 50};
  document_.store.addLine(a, b, explicitColor(0x0000FF));
  addRay({10, 10}, {1, 0}, explicitColor(0xFF0000));
  addRay({20, 30}, {0, -2}, explicitColor(0xFF0000));
  addRay({20, 30}, {0, 2}, explicitColor(0xFF0000));
  // The page is the line's box and half a stroke of 0.1 round it.
  const std::string file = exportOrFail();
  EXPECT_NE(file.find("width=\"100.1mm\" height=\"50.1mm\""), std::string::npos) << file;
  EXPECT_EQ(body(),
            "  <line x1=\"0\" y1=\"-0\" x2=\"100\" y2=\"-50\" stroke=\"#0000FF\" "
            "fill=\"none\"/>\r\n"
            "  <line x1=\"10\" y1=\"-10\" x2=\"100.05\" y2=\"-10\" stroke=\"#FF0000\" "
            "fill=\"none\"/>\r\n"
            "  <line x1=\"20\" y1=\"-30\" x2=\"20\" y2=\"0.05\" stroke=\"#FF0000\" "
            "fill=\"none\"/>\r\n"
            "  <line x1=\"20\" y1=\"-30\" x2=\"20\" y2=\"-50.05\" stroke=\"#FF0000\" "
            "fill=\"none\"/>\r\n");

  // A drawing of rays alone has the page of their base points, as far out as they stand.
  document_ = Document();
  addRay({1e9, -2e9}, {1, 0}, explicitColor(0xFF0000));
  EntityStyle dashed = explicitColor(0x00FF00);
  dashed.flags = 0;
  dashed.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DASHED"));
  addRay({1e9 + 10, -2e9}, {-1, 0}, dashed);
  const std::string far = exportOrFail();
  EXPECT_NE(far.find("width=\"10.01mm\""), std::string::npos) << far;
  EXPECT_NE(far.find("<line x1=\"0\" y1=\"-0\" x2=\"10.00"), std::string::npos) << far;
  EXPECT_NE(far.find("<path d=\"M 10 -0 L -0.00"), std::string::npos) << far;
}

TEST_F(SvgExportTest, RoundTripThroughTheImport) {
  Vec2 a{-12.5, 7}, b{30.25, -4};
  document_.store.addLine(a, b, explicitColor(0xFF0000));
  document_.store.addPath(std::vector<Vec2>{{1, 1}, {2, 5}, {3, 1}}, false, EntityKind::kPolyline,
                          explicitColor(0x00FF00));
  Vec2 at{4, 5};
  document_.store.addText(at, "Note", 2.5, 0.5, explicitColor(0x0000FF), "", 0, 0.0, 1.2);
  Vec2 p{6, 6};
  document_.store.addPoint(p, explicitColor(0x0000FF));
  exportOrFail();

  Document imported;
  SvgImportReport report;
  std::string error;
  ASSERT_TRUE(importSvgFile(imported, target_, &report, &error)) << error;
  EXPECT_EQ(report.warnings.front(), "Kalvenor SVG CAD origin metadata restored.");
  ASSERT_EQ(imported.selectedEntities.size(), 3u);
  const LineRecord line = *imported.store.findLine(imported.selectedEntities[0]);
  EXPECT_NEAR(line.a.x, -12.5, 1e-9);
  EXPECT_NEAR(line.a.y, 7, 1e-9);
  EXPECT_NEAR(line.b.x, 30.25, 1e-9);
  EXPECT_NEAR(line.b.y, -4, 1e-9);
  const std::vector<Vec2> polyline = imported.store.copyPathPoints(imported.selectedEntities[1]);
  ASSERT_EQ(polyline.size(), 3u);
  EXPECT_NEAR(polyline[1].x, 2, 1e-9);
  EXPECT_NEAR(polyline[1].y, 5, 1e-9);
  const TextRecord text = *imported.store.findText(imported.selectedEntities[2]);
  EXPECT_NEAR(text.position.x, 4, 1e-5);
  EXPECT_NEAR(text.position.y, 5, 1e-5);
  EXPECT_NEAR(text.height, 2.5, 1e-9);
  EXPECT_NEAR(text.rotation, 0.5, 1e-9);
  // The point comes back as the closed curve of its dot, half a stroke (a thousandth of the
  // drawing's 42.75 wide side) around it.
  ASSERT_EQ(imported.selectedInstances.size(), 1u);
  const BlockInstance* instance = imported.blocks.findInstance(imported.selectedInstances[0]);
  const std::uint64_t curve =
      imported.blocks.findDefinition(instance->definitionId)->components.at(0).entityId;
  const std::vector<Vec2> circle = imported.store.copyPathPoints(curve);
  EXPECT_NEAR(circle[0].x, 6 + 42.75e-3 / 2, 1e-9);
  EXPECT_NEAR(circle[0].y, 6, 1e-9);
}

// A text comes back from the import at its anchor, height and rotation whatever its width factor
// and oblique angle: the import measures the height across the baseline, which the width factor
// and the lean leave alone.
TEST_F(SvgExportTest, TextsRoundTripThroughTheImportAtTheirHeight) {
  const struct {
    const char* name;
    double widthFactor;
    double oblique;
  } cases[] = {
      {"plain", 1.0, 0.0},
      {"narrow", 0.5, 0.0},
      {"wide and leaning forward", 2.0, 0.3},
      {"leaning back", 1.0, -0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    document_ = Document();
    Vec2 at{4, 5};
    const std::uint64_t id =
        document_.store.addText(at, "Note", 2.5, 0.5, explicitColor(0x0000FF), "", 0, 0.0, 1.2);
    setTextFrame(document_, id, c.widthFactor, c.oblique);
    exportOrFail();
    Document imported;
    std::string error;
    ASSERT_TRUE(importSvgFile(imported, target_, nullptr, &error)) << error;
    ASSERT_EQ(imported.selectedEntities.size(), 1u);
    const TextRecord text = *imported.store.findText(imported.selectedEntities[0]);
    EXPECT_NEAR(text.position.x, 4, 1e-5);
    EXPECT_NEAR(text.position.y, 5, 1e-5);
    EXPECT_NEAR(text.height, 2.5, 1e-9);
    EXPECT_NEAR(text.rotation, 0.5, 1e-9);
  }
}

// A surveyed plan lies tens of kilometres from the origin. Viewers read SVG numbers in single
// precision, steps of 4 mm out there: the file holds the distances from the plan's corner, so a
// polyline along y = x / 2 is drawn without steps, and the import still puts it back where it was.
TEST_F(SvgExportTest, FarCoordinatesStayExactInViewersAndComeBackOnImport) {
  const Vec2 corner{40585251.2517, 3433884.5123};
  std::vector<Vec2> points;
  for (int i = 0; i <= 100; ++i)
    points.push_back({corner.x + i, corner.y + i / 2.0});
  document_.store.addPath(points, false, EntityKind::kPolyline, explicitColor(0xFF0000));
  constexpr int kScale = 8;
  const std::optional<test::RgbaImage> image = drawnByLibrsvg(kScale);
  ASSERT_TRUE(image);
  for (int x = 40; x < 760; x += 13) {
    SCOPED_TRACE(x);
    const int row = x / 2;
    int inked = 0;
    for (int yUp = std::max(0, row - 3); yUp <= std::min(50 * kScale - 1, row + 3); ++yUp)
      inked += pixelAt(*image, x, yUp)[3] > 0 ? 1 : 0;
    EXPECT_GT(inked, 0);
  }

  Document imported;
  SvgImportReport report;
  std::string error;
  ASSERT_TRUE(importSvgFile(imported, target_, &report, &error)) << error;
  ASSERT_EQ(imported.selectedEntities.size(), 1u);
  const std::vector<Vec2> back = imported.store.copyPathPoints(imported.selectedEntities[0]);
  ASSERT_EQ(back.size(), points.size());
  for (const std::size_t i : {std::size_t{0}, std::size_t{37}, std::size_t{100}}) {
    EXPECT_NEAR(back[i].x, points[i].x, 1e-4);
    EXPECT_NEAR(back[i].y, points[i].y, 1e-4);
  }
}

TEST_F(SvgExportTest, LazilyLoadedDwgExportsFromAPromotedCopy) {
  DwgStagingDocument staging = test::stagingDocument();
  staging.entities.push_back(test::stagedLine({0, 0}, {40, 20}));
  document_.semanticStore = DwgSemanticStore::create(std::move(staging), {0}, nullptr, {});
  ASSERT_NE(document_.semanticStore, nullptr);
  const std::string lines = body();
  EXPECT_NE(lines.find("<line x1=\"0\" y1=\"-0\" x2=\"40\" y2=\"-20\""), std::string::npos)
      << lines;
  EXPECT_NE(document_.semanticStore, nullptr);
  EXPECT_TRUE(document_.store.entityIndex.empty());

  // Native entities beside the graph without edit records cannot be promoted.
  Vec2 a{0, 0}, b{1, 1};
  document_.store.addLine(a, b, EntityStyle{});
  EXPECT_EQ(exportFails(),
            "DWG promotion refused: untracked native edits coexist with the semantic graph");
}

TEST_F(SvgExportTest, LibrsvgDrawsTheExport) {
  // 100 x 50 mm: lines, a holed surface, a point, a text "H" and a wide polyline.
  Vec2 a{0, 0}, b{100, 50};
  document_.store.addLine(a, b, explicitColor(0xFF0000));
  SurfaceMaterial fill;
  fill.kind = kMaterialSolidFill;
  fill.color = 0x0000FF;
  document_.store.addSurface(
      {{{60, 5}, {90, 5}, {90, 35}, {60, 35}}, {{70, 15}, {80, 15}, {80, 25}, {70, 25}}},
      explicitColor(0x0000FF), fill);
  // A point drawn as a plus reaching half a millimetre, which keeps the page as wide as it was with
  // the disc the export once drew.
  document_.pointDisplay = {kPointMarkPlus, 0.45};
  Vec2 point{10, 40};
  document_.store.addPoint(point, explicitColor(0x00FF00));
  Vec2 at{20, 30};
  document_.store.addText(at, "H", 10, 0.0, explicitColor(0x000000), "", 0, 0.0, 1.2);
  // A polyline 6 wide along y = 18 is filled across its width, not drawn as its centre line.
  const std::vector<PolylineVertex> wide{{.point = {20, 18}, .startWidth = 6, .endWidth = 6},
                                         {.point = {40, 18}, .startWidth = 6, .endWidth = 6}};
  document_.store.addPolyline(wide, false, explicitColor(0x00FF00));
  const std::optional<test::RgbaImage> image = drawnByLibrsvg();
  ASSERT_TRUE(image);
  const auto pixel = [&](int x, int yUp) { return pixelAt(*image, x, yUp); };
  const std::uint8_t* midpoint = pixel(50, 25);
  EXPECT_GT(midpoint[0], 150);
  EXPECT_LT(midpoint[1], 100);
  // A hairline is a thousandth of the drawing's side, a tenth of a pixel here: faint, not absent.
  EXPECT_GT(midpoint[3], 10);
  const std::uint8_t* surface = pixel(65, 10);
  EXPECT_GT(surface[2], 200);
  EXPECT_EQ(surface[3], 255);
  EXPECT_EQ(pixel(75, 20)[3], 0);  // the hole
  // Its strokes are hairlines too, which split their faint ink between the rows they lie on.
  EXPECT_GT(pixel(10, 40)[3], 0);
  EXPECT_GT(pixel(10, 40)[1], pixel(10, 40)[0]);
  EXPECT_EQ(pixel(12, 40)[3], 0);
  EXPECT_EQ(pixel(35, 19)[3], 255);
  EXPECT_GT(pixel(35, 19)[1], 200);
  EXPECT_EQ(pixel(35, 23)[3], 0);
  // The text's ink lies above its anchor row, not mirrored below it.
  int above = 0, below = 0;
  for (int x = 20; x < 30; ++x) {
    for (int dy = 1; dy < 8; ++dy) {
      above += pixel(x, 30 + dy)[3] > 128;
      below += pixel(x, 30 - dy)[3] > 128;
    }
  }
  EXPECT_GT(above, 10);
  EXPECT_EQ(below, 0);
}

// librsvg draws the transform as the screen draws the text: at width factor 0.5 the same capitals
// cover about half the width from the same start, and an oblique angle leans their tops forward
// by its tangent of their height, whatever the flipped y axis.
// The page reaches half a stroke past the drawing: a frame round the whole drawing shows in full
// on every side, where the page's edge used to cut its lines in half.
// A drawing of one point has no extent: its page is a millimetre square about the point, on
// which librsvg draws the point's dot in the middle.
TEST_F(SvgExportTest, ADrawingOfOnePointGetsAPageToShowItOn) {
  Vec2 at{25.4, 50.8};
  document_.store.addPoint(at, explicitColor(0x000000));
  const std::string file = exportOrFail();
  EXPECT_NE(file.find("width=\"1mm\" height=\"1mm\""), std::string::npos) << file;
  const fs::path png = dir_ / "point.png";
  const test::ToolResult result = test::runTool(
      {"rsvg-convert", "--width=101", "--height=101", "-o", png.string(), target_.string()}, 30);
  ASSERT_TRUE(result.started) << "rsvg-convert is not installed (librsvg2-bin)";
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::optional<test::RgbaImage> image = test::readRgbaPng(png);
  ASSERT_TRUE(image);
  EXPECT_GT(pixelAt(*image, 50, 50)[3], 0);
  EXPECT_EQ(pixelAt(*image, 5, 5)[3], 0);
}

TEST_F(SvgExportTest, LibrsvgDrawsTheOutermostLinesWhole) {
  document_.store.addPath(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true,
                          EntityKind::kPolyline, explicitColor(0x000000));
  const std::optional<test::RgbaImage> image = drawnByLibrsvg(10);  // a stroke is one pixel
  ASSERT_TRUE(image);
  const struct {
    const char* side;
    int x;
    int yUp;
  } edges[] = {{"left", 0, 250}, {"right", 999, 250}, {"bottom", 500, 0}, {"top", 500, 499}};
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.side);
    EXPECT_GT(pixelAt(*image, edge.x, edge.yUp)[3], 200);
  }
  EXPECT_LT(pixelAt(*image, 500, 250)[3], 10);
}

TEST_F(SvgExportTest, LibrsvgDrawsTheWidthFactorAndObliqueAngle) {
  struct Ink {
    int left = 1 << 20;
    int right = -1;
    double topCentre = -1.0;
    double bottomCentre = -1.0;
  };
  const auto ink = [&](double widthFactor, double oblique) {
    document_ = Document();
    Vec2 a{0, 0}, b{100, 50};  // the drawing's 100 x 50 mm, in red
    document_.store.addLine(a, b, explicitColor(0xFF0000));
    Vec2 at{10, 20};
    const std::uint64_t id =
        document_.store.addText(at, "HHHH", 20, 0.0, explicitColor(0x000000), "", 0, 0.0, 1.2);
    setTextFrame(document_, id, widthFactor, oblique);
    Ink result;
    const std::optional<test::RgbaImage> image = drawnByLibrsvg(2);
    if (!image) return result;
    // Two pixels a millimetre: the capitals run from 40 to 80 pixels up; one band of rows below
    // their tops, one above their feet, 28 pixels apart.
    std::array<double, 2> sums{};
    std::array<int, 2> counts{};
    for (int yUp = 40; yUp < 80; ++yUp) {
      for (int x = 0; x < 200; ++x) {
        const std::uint8_t* p = pixelAt(*image, x, yUp);
        if (p[3] < 128 || p[0] > 100) continue;
        result.left = std::min(result.left, x);
        result.right = std::max(result.right, x);
        const int band = yUp >= 70 && yUp < 78 ? 0 : yUp >= 42 && yUp < 50 ? 1 : -1;
        if (band < 0) continue;
        sums[band] += x;
        ++counts[band];
      }
    }
    if (counts[0] > 0) result.topCentre = sums[0] / counts[0];
    if (counts[1] > 0) result.bottomCentre = sums[1] / counts[1];
    return result;
  };
  const Ink plain = ink(1.0, 0.0);
  const Ink narrow = ink(0.5, 0.0);
  ASSERT_GT(plain.right, plain.left + 60);
  ASSERT_GE(narrow.right, narrow.left);
  EXPECT_NEAR(double(narrow.right - narrow.left) / double(plain.right - plain.left), 0.5, 0.06);
  EXPECT_NEAR(narrow.left, plain.left, 3);
  EXPECT_NEAR(plain.topCentre, plain.bottomCentre, 1.0);
  const Ink leaning = ink(1.0, 0.5);
  EXPECT_NEAR(leaning.topCentre - leaning.bottomCentre, 28 * std::tan(0.5), 3.0);
}

TEST(SvgColor, UpperCaseHexadecimal) {
  EXPECT_EQ(formatSvgColor(0xFF0000), "#FF0000");
  EXPECT_EQ(formatSvgColor(0x00ff00), "#00FF00");
  EXPECT_EQ(formatSvgColor(0x0A0B0C), "#0A0B0C");
  EXPECT_EQ(formatSvgColor(0), "#000000");
}

}  // namespace
}  // namespace kv
