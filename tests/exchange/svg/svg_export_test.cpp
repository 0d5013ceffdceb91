// Drawings exported as SVG: the exact file, each entity kind, the layer filters and failures that
// leave the target alone.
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
#include "dxf/aci_color.h"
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

TEST_F(SvgExportTest, OneLineOnARedLayerExactly) {
  const std::uint32_t red = *document_.layers.ensureLayer("Red");
  document_.layers.setLayerColor(red, 0xFF0000);
  EntityStyle byLayer;
  byLayer.layerId = static_cast<std::int32_t>(red);
  Vec2 a{10, 20}, b{30, 40};
  document_.store.addLine(a, b, byLayer);
  EXPECT_EQ(exportOrFail(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20.02mm\" height=\"20.02mm\" "
            "viewBox=\"-0.01 -20.01 20.02 20.02\" data-kalvenor-origin-x=\"9.99\" "
            "data-kalvenor-origin-y=\"19.99\" stroke-width=\"0.02\">\r\n"
            "  <!-- Kalvenor v1.5.50f: geometry units are mm; lineweight remains "
            "CTB-authoritative. -->\r\n"
            "  <line x1=\"0\" y1=\"-0\" x2=\"20\" y2=\"-20\" stroke=\"#FF0000\" "
            "fill=\"none\"/>\r\n"
            "</svg>\r\n");
  EXPECT_EQ(folderEntries(dir_.path()), std::set<std::string>{"out.svg"});
}

// Lineweights stay with the plot-style table: a line of the entity's own lineweight, one of its
// layer's and one of the thinnest are all the page's hairline.
TEST_F(SvgExportTest, LineweightsAreLeftToThePlotStyleTable) {
  const std::uint32_t heavy = *document_.layers.ensureLayer("Heavy");
  for (LayerRecord& record : document_.layers.mutableRecords()) {
    if (record.id == heavy) record.sourceLineweight = 70;
  }
  document_.layers.rebuildIndex();
  EntityStyle own = explicitColor(0xFF0000);
  own.lineweight = lineweightCode(35);
  EntityStyle byLayer = explicitColor(0xFF0000, heavy);
  EntityStyle thin = explicitColor(0xFF0000);
  thin.lineweight = lineweightCode(0);  // the thinnest line there is
  Vec2 a{0, 0}, b{20, 0}, c{0, 10}, d{20, 10}, e{0, 20}, f{20, 20};
  document_.store.addLine(a, b, own);
  document_.store.addLine(c, d, byLayer);
  document_.store.addLine(e, f, thin);
  EXPECT_EQ(body(),
            "  <line x1=\"0\" y1=\"-0\" x2=\"20\" y2=\"-0\" stroke=\"#FF0000\" fill=\"none\"/>\r\n"
            "  <line x1=\"0\" y1=\"-10\" x2=\"20\" y2=\"-10\" stroke=\"#FF0000\" "
            "fill=\"none\"/>\r\n"
            "  <line x1=\"0\" y1=\"-20\" x2=\"20\" y2=\"-20\" stroke=\"#FF0000\" "
            "fill=\"none\"/>\r\n");
}

// The SVG is a page for paper and the web: colours plot as on every printed output.
TEST_F(SvgExportTest, ColoursPlotAsOnPaper) {
  const std::uint32_t white = 0;  // layer "0" is white
  const std::uint32_t red = *document_.layers.ensureLayer("Red");
  document_.layers.setLayerColor(red, 0xFF0000);
  EntityStyle byLayerWhite;
  EntityStyle byLayerRed;
  byLayerRed.layerId = static_cast<std::int32_t>(red);
  EntityStyle aci7 = explicitColor(0xFFFFFF, white);
  aci7.plotColorIndex = 7;
  const EntityStyle trueWhite = explicitColor(0xFFFFFF, white);
  EntityStyle aci1 = explicitColor(0xFF0000, white);
  aci1.plotColorIndex = 1;
  struct Case {
    const char* name;
    EntityStyle style;
    const char* stroke;
  };
  const Case cases[] = {
      {"by-layer white prints black", byLayerWhite, "#000000"},
      {"by-layer red", byLayerRed, "#FF0000"},
      {"explicit ACI 7 prints black", aci7, "#000000"},
      {"true-colour white stays white paint", trueWhite, "#FFFFFF"},
      {"explicit ACI 1", aci1, "#FF0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document_.store.clear();
    Vec2 a{0, 0}, b{1, 1};
    document_.store.addLine(a, b, c.style);
    EXPECT_NE(body().find(std::string("stroke=\"") + c.stroke + "\""), std::string::npos);
  }

  // The same styles in a row, two lines each: every line keeps its own style's colour, not the
  // one of the line before it.
  document_.store.clear();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    for (int twice = 0; twice < 2; ++twice) {
      Vec2 a{0, 0}, b{1, 1};
      document_.store.addLine(a, b, c.style);
      expected.push_back(c.stroke);
    }
  }
  const std::string run = body();
  std::vector<std::string> strokes;
  for (std::size_t at = run.find("stroke=\"#"); at != std::string::npos;
       at = run.find("stroke=\"#", at + 1))
    strokes.push_back(run.substr(at + 8, 7));
  EXPECT_EQ(strokes, expected);

  // A by-layer white hatch fills black; a fill colour of its own follows the same rule.
  document_.store.clear();
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  solid.color = 0xFFFFFF;
  document_.store.addSurface({{{0, 0}, {4, 0}, {4, 4}}}, byLayerWhite, solid);
  solid.color = 0x00FF00;
  document_.store.addSurface({{{0, 0}, {4, 0}, {4, 4}}}, byLayerWhite, solid);
  const std::string surfaces = body();
  EXPECT_NE(surfaces.find("fill=\"#000000\" stroke=\"none\""), std::string::npos);
  EXPECT_NE(surfaces.find("fill=\"#00FF00\" stroke=\"none\""), std::string::npos);
}

// An MTEXT leaves as the screen lays it out: codes resolved, one element per paragraph, each
// line its line spacing in text heights below the last; a rotated text's lines step along its
// own up direction. It hangs from its insertion point: the first baseline lies one text height
// below it, the height of the capitals, where a TEXT stands on its point. (This program has no font
// files beside it: line feeds break the lines.) Coordinates run from the drawing's lower-left
// corner, which the hanging lines put 22 below the insertion points.
TEST_F(SvgExportTest, MTextLeavesLineByLineWithItsCodesResolved) {
  Vec2 at{0, 0};
  document_.store.addText(at, "{\\fArial|b1;A}\nB", 10, 0.0, explicitColor(0), "", 1, 0.0, 1.2);
  Vec2 turned{100, 0};
  document_.store.addText(turned, "C\nD", 10, std::numbers::pi / 2, explicitColor(0), "", 1, 0.0,
                          2.0);
  const std::string lines = body();
  EXPECT_NE(lines.find("translate(0 -22) rotate(-0)\" x=\"0\" y=\"0\" dy=\"10\""),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find(">A</text>"), std::string::npos);
  EXPECT_NE(lines.find("translate(0 -10) rotate(-0)"), std::string::npos);
  EXPECT_NE(lines.find(">B</text>"), std::string::npos);
  // Down the page of a text turned a quarter left is +x.
  EXPECT_NE(lines.find("translate(100 -22) rotate(-90)"), std::string::npos);
  EXPECT_NE(lines.find("translate(120 -22) rotate(-90)"), std::string::npos);
  EXPECT_EQ(lines.find("\\f"), std::string::npos);
}

// An MTEXT's shorter line stands where its alignment says: from the block's left edge, in its
// middle or against its right edge.
TEST_F(SvgExportTest, MTextLinesStandWhereTheirAlignmentSays) {
  const auto secondLineX = [&](std::uint8_t alignment) {
    document_ = Document();
    Vec2 at{0, 0};
    document_.store.addText(at, "WWWW\nW", 10, 0.0, explicitColor(0), "", 1, 0.0, 1.2, {},
                            alignment);
    const std::string lines = body();
    const std::size_t line = lines.find(">W</text>");
    const std::size_t translate = lines.rfind("translate(", line);
    EXPECT_NE(line, std::string::npos) << lines;
    return line == std::string::npos ? -1.0 : std::stod(lines.substr(translate + 10, 20));
  };
  const double left = secondLineX(kTextLinesLeft);
  const double centred = secondLineX(kTextLinesCentred);
  const double right = secondLineX(kTextLinesRight);
  EXPECT_NEAR(left, 0.0, 1e-9);
  EXPECT_GT(right, 20.0);  // three W of a text 10 high
  EXPECT_NEAR(centred, right / 2, 0.1);
}

TEST_F(SvgExportTest, EntityKinds) {
  struct Case {
    const char* name;
    std::function<void(Document&)> add;
    std::string body;
  };
  const Case cases[] = {
      {"point at the origin, a dot as wide as the stroke of its millimetre page",
       [](Document& d) {
         Vec2 p{0, 0};
         d.store.addPoint(p, explicitColor(0x00FF00));
       },
       "  <circle cx=\"0\" cy=\"-0\" r=\"0.0005\" fill=\"#00FF00\"/>\r\n"},
      {"point drawn as a cross 2 across",
       [](Document& d) {
         d.pointDisplay = {kPointMarkCross, 1.0};
         Vec2 p{0, 0};
         d.store.addPoint(p, explicitColor(0x00FF00));
       },
       "  <polyline points=\"-1,1 1,-1 \" stroke=\"#00FF00\" fill=\"none\"/>\r\n"
       "  <polyline points=\"-1,-1 1,1 \" stroke=\"#00FF00\" fill=\"none\"/>\r\n"},
      {"text with markup characters",
       [](Document& d) {
         Vec2 at{1, 2};
         d.store.addText(at, "A & <B> 'c'", 2.5, std::numbers::pi / 6, explicitColor(0xABCDEF), "",
                         0, 0.0, 1.2);
       },
       // Capitals 2.5 tall are those of a font of 2.5 / 0.74.
       "  <text transform=\"translate(1.25 -0) rotate(-30)\" x=\"0\" y=\"0\" dy=\"0\" "
       "font-family=\"NanumGothic, osifont\" font-size=\"3.37837837838\" "
       "fill=\"#ABCDEF\">A &amp; &lt;B&gt; 'c'</text>\r\n"},
      // XML holds a tab but no other control character: those show as the replacement character.
      {"text with control characters",
       [](Document& d) {
         Vec2 at{0, 0};
         d.store.addText(at, "a\tb\x1E", 2.5, 0.0, explicitColor(0), "", 0, 0.0, 1.2);
       },
       "  <text transform=\"translate(0 -0) rotate(-0)\" x=\"0\" y=\"0\" dy=\"0\" "
       "font-family=\"NanumGothic, osifont\" font-size=\"3.37837837838\" "
       "fill=\"#000000\">a\tb\xEF\xBF\xBD</text>\r\n"},
      {"text at width factor 0.8 leaning by a quarter of its height",
       [](Document& d) {
         Vec2 at{1, 2};
         const std::uint64_t id =
             d.store.addText(at, "AB", 2.5, 0.0, explicitColor(0xABCDEF), "", 0, 0.0, 1.2);
         setTextFrame(d, id, 0.8, std::atan(0.25));
       },
       // Along the baseline 0.8 of each length; a row 1 above it 0.8 * 0.25 forward.
       "  <text transform=\"translate(0 -0) rotate(-0) matrix(0.8 0 -0.2 1 0 0)\" x=\"0\" y=\"0\" "
       "dy=\"0\" font-family=\"NanumGothic, osifont\" font-size=\"3.37837837838\" "
       "fill=\"#ABCDEF\">AB</text>\r\n"},
      {"MTEXT at width factor 0.5 leaning: its second line moves back by the lean",
       [](Document& d) {
         Vec2 at{0, 0};
         const std::uint64_t id =
             d.store.addText(at, "A\nB", 10, 0.0, explicitColor(0xABCDEF), "", 1, 0.0, 1.2);
         setTextFrame(d, id, 0.5, std::atan(0.25));
         // A line five units left of the text starts the page.
         Vec2 top{-5, 0}, bottom{-5, -22};
         d.store.addLine(top, bottom, explicitColor(0xABCDEF));
       },
       // The second line hangs its spacing of 1.2 * 10 below the first, so it starts
       // 0.5 * 0.25 * 12 back along the baseline.
       "  <text transform=\"translate(5 -22) rotate(-0) matrix(0.5 0 -0.125 1 0 0)\" x=\"0\" "
       "y=\"0\" dy=\"10\" font-family=\"NanumGothic, osifont\" font-size=\"13.5135135135\" "
       "fill=\"#ABCDEF\">A</text>\r\n"
       "  <text transform=\"translate(3.5 -10) rotate(-0) matrix(0.5 0 -0.125 1 0 0)\" x=\"0\" "
       "y=\"0\" dy=\"10\" font-family=\"NanumGothic, osifont\" font-size=\"13.5135135135\" "
       "fill=\"#ABCDEF\">B</text>\r\n"
       "  <line x1=\"0\" y1=\"-22\" x2=\"0\" y2=\"-0\" stroke=\"#ABCDEF\" fill=\"none\"/>\r\n"},
      {"surface with a hole",
       [](Document& d) {
         SurfaceMaterial material;
         material.kind = kMaterialSolidFill;
         material.color = 0x00FF00;
         material.opacity = 1.5;
         d.store.addSurface({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {2, 1}, {2, 2}}},
                            explicitColor(0xFF0000), material);
       },
       "  <path d=\"M 0 -0 L 4 -0 L 4 -4 L 0 -4 Z M 1 -1 L 2 -1 L 2 -2 Z \" fill=\"#00FF00\" "
       "stroke=\"none\" fill-rule=\"evenodd\" fill-opacity=\"1\"/>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document_ = Document();
    c.add(document_);
    EXPECT_EQ(body(), c.body);
  }

  document_ = Document();
  document_.store.addPath(std::vector<Vec2>{{0, 0}, {1.5, 0}, {1.5, 2}}, true,
                          EntityKind::kPolyline, explicitColor(0x0000FF));
  document_.store.addPath(std::vector<Vec2>{{0, 0}, {0.00005, 2}}, false, EntityKind::kCurve,
                          explicitColor(0x0000FF));
  EXPECT_EQ(body(),
            "  <polygon points=\"0,-0 1.5,-0 1.5,-2 \" stroke=\"#0000FF\" fill=\"none\"/>\r\n"
            "  <polyline points=\"0,-0 5e-05,-2 \" stroke=\"#0000FF\" fill=\"none\"/>\r\n");

  document_ = Document();
  document_.pointDisplay = {kPointMarkPlus | kPointCircle, 0.5};
  Vec2 p{5, 6};
  document_.store.addPoint(p, EntityStyle{});
  const std::string file = exportOrFail();
  // The page holds the point's figure, which reaches its size along either axis, and half the
  // stroke of a millimetre page more.
  EXPECT_NE(file.find("width=\"1.001001mm\" height=\"1.001001mm\" "
                      "viewBox=\"-0.5005 -0.500501 1.001001 1.001001\""),
            std::string::npos)
      << file;
}

// A dimension leaves as the screen draws it: its dimension line, extension lines and
// arrowheads as lines, and its value centred on the text anchor at its own text height.
TEST_F(SvgExportTest, DimensionsLeaveWithTheirLinesAndValue) {
  Vec2 first{0, 0}, second{10, 0}, line{5, 5};
  DimensionMetadata metadata;
  metadata.textHeight = 2.5;
  document_.store.addDimension(first, second, line, explicitColor(0xFF0000), kDimensionRotated, 0.0,
                               "Standard", "", metadata);
  const std::string elements = body();
  const std::optional<DimensionRecord> record =
      document_.store.findDimension(*document_.store.entityIds().begin());
  ASSERT_TRUE(record.has_value());
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
  ASSERT_TRUE(geometry.has_value());
  ASSERT_FALSE(geometry->segments.empty());
  std::size_t lines = 0;
  for (std::size_t at = elements.find("<line"); at != std::string::npos;
       at = elements.find("<line", at + 1))
    ++lines;
  EXPECT_EQ(lines, geometry->segments.size()) << elements;
  // The dimension line runs at y = 5 across the measured ten units, from the lower-left corner.
  EXPECT_NE(elements.find("y1=\"-5\""), std::string::npos) << elements;
  EXPECT_NE(elements.find("font-size=\"3.37837837838\" fill=\"#FF0000\">10"), std::string::npos)
      << elements;
  // "10.00" is centred on the middle of the dimension line: it starts 0.62 / 0.74 * 2.5 * 5 / 2
  // before x = 5.
  EXPECT_NE(elements.find("<text transform=\"translate(-0.236486486486 "), std::string::npos)
      << elements;
}

// Each part of a dimension takes the colour index its dimension style gives it, as on the screen:
// any index of the palette, the dimension layer's for by layer, the dimension's own for by block.
TEST_F(SvgExportTest, DimensionPartsTakeTheirStylesColours) {
  const std::uint32_t blue = *document_.layers.ensureLayer("Blue");
  document_.layers.setLayerColor(blue, 0x0000FF);
  DimensionMetadata metadata;
  metadata.textHeight = 2.5;
  metadata.dimLineColor = 256;
  metadata.extLineColor = 152;
  metadata.textColor = 4;
  Vec2 first{0, 0}, second{10, 0}, line{5, 5};
  document_.store.addDimension(first, second, line, explicitColor(0x00AA00, blue),
                               kDimensionRotated, 0.0, "Standard", "", metadata);
  const std::string elements = body();
  const auto count = [&](const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = elements.find(what); at != std::string::npos;
         at = elements.find(what, at + 1))
      ++found;
    return found;
  };
  EXPECT_EQ(count("stroke=\"" + formatSvgColor(aciToRgb(152)) + "\""), 2u) << elements;
  EXPECT_GE(count("stroke=\"#0000FF\""), 1u) << elements;
  EXPECT_EQ(count("#00AA00"), 0u) << elements;
  EXPECT_EQ(count("fill=\"#00FFFF\">10"), 1u) << elements;
}

// A linetype leaves as the screen draws it: its dashes, split in drawing units by the entity's
// and the drawing's linetype scales, are the subpaths of one path; the pattern runs on across a
// polyline's vertices; a dot is a subpath without length; a continuous line stays a line.
TEST_F(SvgExportTest, LinetypesLeaveAsTheScreenSplitsThem) {
  const std::uint32_t dashedLayer = *document_.layers.ensureLayer("Hidden");
  document_.layers.setLayerLinetype(dashedLayer, "DASHED");
  EntityStyle dashed = explicitColor(0xFF0000);
  dashed.flags = 0;
  dashed.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DASHED"));
  EntityStyle doubled = dashed;
  doubled.linetypeScale = 4.0f;
  EntityStyle byLayer = explicitColor(0xFF0000, dashedLayer);
  byLayer.flags = kStyleLinetypeByLayer;
  EntityStyle dotted = dashed;
  dotted.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DOT"));
  const std::string tail = "\" stroke=\"#FF0000\" fill=\"none\" stroke-linecap=\"round\"/>\r\n";
  struct Case {
    const char* name;
    EntityStyle style;
    std::vector<Vec2> points;  // two points: a line
    double drawingScale;
    std::string body;
  };
  const Case cases[] = {
      {"dashed line",
       dashed,
       {{0, 0}, {40, 0}},
       1.0,
       "  <path d=\"M 0 -0 L 12.7 -0 M 19.05 -0 L 31.75 -0 M 38.1 -0 L 40 -0 " + tail},
      {"both scales",
       doubled,
       {{0, 0}, {40, 0}},
       0.5,
       "  <path d=\"M 0 -0 L 25.4 -0 M 38.1 -0 L 40 -0 " + tail},
      {"dashed by layer",
       byLayer,
       {{0, 0}, {40, 0}},
       2.0,
       "  <path d=\"M 0 -0 L 25.4 -0 M 38.1 -0 L 40 -0 " + tail},
      {"the pattern runs on across a vertex",
       dashed,
       {{0, 0}, {10, 0}, {10, 10}},
       1.0,
       "  <path d=\"M 0 -0 L 10 -0 M 10 -0 L 10 -2.7 M 10 -9.05 L 10 -10 " + tail},
      {"dots",
       dotted,
       {{0, 0}, {10, 0}},
       1.0,
       "  <path d=\"M 0 -0 L 0 -0 M 6.35 -0 L 6.35 -0 " + tail},
      {"continuous",
       explicitColor(0xFF0000),
       {{0, 0}, {40, 0}},
       1.0,
       "  <line x1=\"0\" y1=\"-0\" x2=\"40\" y2=\"-0\" stroke=\"#FF0000\" fill=\"none\"/>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document_.store.clear();
    document_.ltScale = c.drawingScale;
    if (c.points.size() == 2) {
      Vec2 a = c.points[0], b = c.points[1];
      document_.store.addLine(a, b, c.style);
    } else {
      document_.store.addPath(c.points, false, EntityKind::kPolyline, c.style);
    }
    EXPECT_EQ(body(), c.body);
  }

  // A filled surface is its fill alone, as the PDF plots it, whatever its outline's linetype.
  document_.store.clear();
  document_.ltScale = 1.0;
  SurfaceMaterial solid;
  solid.kind = kMaterialSolidFill;
  solid.color = 0x00FF00;
  document_.store.addSurface({{{0, 0}, {10, 0}, {10, 5}}}, dashed, solid);
  EXPECT_EQ(body(),
            "  <path d=\"M 0 -0 L 10 -0 L 10 -5 Z \" fill=\"#00FF00\" stroke=\"none\" "
            "fill-rule=\"evenodd\" fill-opacity=\"1\"/>\r\n");
}

// librsvg leaves a dashed line's gaps empty, whatever the stroke width.
TEST_F(SvgExportTest, LibrsvgLeavesTheGapsOfADashedLine) {
  EntityStyle dashed = explicitColor(0xFF0000);
  dashed.flags = 0;
  dashed.linetypeCode = static_cast<std::int16_t>(*linetypeCodeByName("DASHED"));
  dashed.linetypeScale = 4.0f;  // dashes of 50.8 mm, gaps of 25.4 mm
  Vec2 a{0, 25}, b{100, 25};
  document_.store.addLine(a, b, dashed);
  Vec2 corner{0, 0}, far{100, 50};
  document_.store.addLine(corner, far, explicitColor(0x0000FF));
  const std::optional<test::RgbaImage> image = drawnByLibrsvg();
  ASSERT_TRUE(image);
  const auto redAt = [&](int x) {
    const std::uint8_t* pixel = pixelAt(*image, x, 25);
    return pixel[3] > 10 && pixel[0] > pixel[2];
  };
  EXPECT_TRUE(redAt(20));
  EXPECT_FALSE(redAt(64));
  EXPECT_TRUE(redAt(90));
}

TEST_F(SvgExportTest, SurfacesByHatchKind) {
  const std::vector<std::vector<Vec2>> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  SurfaceMaterial translucent;
  translucent.kind = kMaterialSolidFill;
  translucent.color = 0x112233;
  translucent.opacity = 0.25;
  document_.store.addSurface(square, explicitColor(0xFF0000), translucent);
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialHiddenWipeout;
  document_.store.addSurface(square, explicitColor(0xFF0000), wipeout);
  SurfaceMaterial pattern;
  pattern.kind = kMaterialPatternHatch;
  pattern.patternLines = {HatchLineFamily{0.0, {0, 0}, {0, 2.5}, {}}};
  document_.store.addSurface(square, explicitColor(0x00FF00), pattern);
  // A shown wipeout masks with the paper's white, even on a white layer that prints black.
  SurfaceMaterial shownWipeout;
  shownWipeout.kind = kMaterialVisibleWipeout;
  shownWipeout.color = 0xFFFFFF;
  shownWipeout.opacity = 1.0;
  document_.store.addSurface(square, EntityStyle{}, shownWipeout);

  // As the PDF plots them: fills without an outline, the pattern as its outline and lines.
  const std::string lines = body();
  EXPECT_NE(lines.find("fill=\"#112233\" stroke=\"none\" fill-rule=\"evenodd\" "
                       "fill-opacity=\"0.25\"/>"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Z \" stroke=\"#00FF00\" fill=\"none\"/>"), std::string::npos);
  EXPECT_NE(lines.find("fill=\"#FFFFFF\" stroke=\"none\" fill-rule=\"evenodd\" "
                       "fill-opacity=\"1\"/>"),
            std::string::npos)
      << lines;
  // Three surfaces written, the hidden wipeout left out; the pattern's lines follow its outline.
  std::size_t paths = 0, patternLines = 0;
  for (std::size_t at = lines.find("<path"); at != std::string::npos;
       at = lines.find("<path", at + 1))
    ++paths;
  for (std::size_t at = lines.find("<line"); at != std::string::npos;
       at = lines.find("<line", at + 1))
    ++patternLines;
  EXPECT_EQ(paths, 3u);
  EXPECT_GE(patternLines, 3u);
  EXPECT_NE(lines.find("y1=\"-2.5\""), std::string::npos) << lines;
}

// The drawings of shown_as_filed_dxf.py export as the file says (see the review snapshot's test),
// drawn by librsvg at 4 pixels a millimetre, any pixel of a colour counting; their texts are the
// values the file shows: the attribute marked invisible and the free definition's default are
// not among them, the dimension's value has the drawing's four decimals and the radius
// dimension, whose text stands outside its circle, is its block's own "R15". Far content reaches
// as far right as its text at four times the width.
TEST_F(SvgExportTest, DrawingsExportWhatTheirFilesSay) {
  std::string error;
  std::vector<test::ShownAsFiledDrawing> drawings;
  ASSERT_TRUE(test::writeShownAsFiledDrawings(dir_.path(), drawings, &error)) << error;
  constexpr int kPixelsPerMm = 4;
  for (const test::ShownAsFiledDrawing& drawing : drawings) {
    SCOPED_TRACE(drawing.file);
    document_ = Document();
    ASSERT_TRUE(test::importShownAsFiled(dir_.path(), drawing.file, document_, &error)) << error;
    const std::string file = exportOrFail();
    const double width = rootNumber(file, "width");
    const double height = rootNumber(file, "height");
    const double originX = rootNumber(file, "data-kalvenor-origin-x");
    const double originY = rootNumber(file, "data-kalvenor-origin-y");
    ASSERT_TRUE(std::isfinite(width) && std::isfinite(height) && std::isfinite(originX) &&
                std::isfinite(originY))
        << file.substr(0, 400);
    if (drawing.farContent) {
      EXPECT_GE(originX + width, 4.0 * estimatedTextWidth("WIDE", 20));
      continue;
    }
    const fs::path png = dir_ / "shown.png";
    const test::ToolResult result = test::runTool(
        {"rsvg-convert", "--width=" + std::to_string(std::lround(width * kPixelsPerMm)),
         "--height=" + std::to_string(std::lround(height * kPixelsPerMm)), "-o", png.string(),
         target_.string()},
        30);
    ASSERT_TRUE(result.started) << "rsvg-convert is not installed (librsvg2-bin)";
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::optional<test::RgbaImage> image = test::readRgbaPng(png);
    ASSERT_TRUE(image);
    for (const test::ShownSample& sample : drawing.samples) {
      SCOPED_TRACE(sample.what);
      bool inked = false;
      for (auto x = static_cast<int>((sample.box.minX - originX) * kPixelsPerMm);
           x <= static_cast<int>((sample.box.maxX - originX) * kPixelsPerMm); ++x) {
        for (auto y = static_cast<int>((sample.box.minY - originY) * kPixelsPerMm);
             y <= static_cast<int>((sample.box.maxY - originY) * kPixelsPerMm); ++y) {
          // A wipeout's paper white is no ink.
          const std::uint8_t* p = pixelAt(*image, x, y);
          inked = inked || (p[3] > 0 && std::min({p[0], p[1], p[2]}) < 250);
        }
      }
      EXPECT_EQ(inked, sample.inked);
    }
  }
  const auto textsOf = [&](const char* drawing) {
    document_ = Document();
    EXPECT_TRUE(test::importShownAsFiled(dir_.path(), drawing, document_, &error)) << error;
    std::multiset<std::string> texts;
    const std::string file = exportOrFail();
    for (std::size_t at = file.find("<text"); at != std::string::npos;
         at = file.find("<text", at + 1)) {
      const std::size_t start = file.find('>', at) + 1;
      texts.insert(file.substr(start, file.find("</text>", start) - start));
    }
    return texts;
  };
  EXPECT_EQ(textsOf("hidden_attributes.dxf"), (std::multiset<std::string>{"FREETAG", "VISIBLE"}));
  EXPECT_EQ(textsOf("dimensions.dxf"), (std::multiset<std::string>{"126.4911", "R15"}));
}

TEST_F(SvgExportTest, LayerFiltersAndFailures) {
  const std::uint32_t off = *document_.layers.ensureLayer("Off");
  const std::uint32_t noPlot = *document_.layers.ensureLayer("NoPlot");
  document_.layers.setLayerOn(off, false);
  document_.layers.setLayerPlottable(noPlot, false);
  Vec2 a{0, 0}, b{1000, 1000}, c{1, 1}, d{2, 3};
  document_.store.addLine(a, b, explicitColor(0xFF0000, off));
  document_.store.addLine(a, b, explicitColor(0xFF0000, 77));  // a layer that does not exist
  document_.store.addLine(a, b, explicitColor(0xFF0000, noPlot));
  EXPECT_EQ(exportFails(), "No visible/plottable geometry to export");
  EXPECT_FALSE(fs::exists(target_));

  // Visible only keeps the non-plotting layer.
  EXPECT_NE(exportOrFail(kSvgExportVisibleOnly).find("width=\"1001mm\""), std::string::npos);
  document_.store.addLine(c, d, explicitColor(0x0000FF));
  const std::string file = exportOrFail();
  EXPECT_NE(file.find("viewBox=\"-0.001 -2.001 1.002 2.002\""), std::string::npos) << file;

  // Failures keep the target as it was and leave nothing beside it.
  const std::string before = readFileBytes(target_);
  const std::uint64_t far = document_.store.addPath(std::vector<Vec2>{{0, 0}, {1, 1e13}}, false,
                                                    EntityKind::kCurve, explicitColor(0x0000FF));
  EXPECT_EQ(exportFails(), "Drawing bounds exceed safe SVG export range");
  EXPECT_EQ(readFileBytes(target_), before);
  EXPECT_EQ(folderEntries(dir_.path()), std::set<std::string>{"out.svg"});
  document_.store.eraseEntity(far);
  target_ = dir_ / "folder";
  fs::create_directory(target_);
  EXPECT_EQ(exportFails(), "Cannot commit SVG output");
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_TRUE(fs::is_empty(target_));
  EXPECT_EQ(folderEntries(dir_.path()), (std::set<std::string>{"out.svg", "folder"}));
  target_ = dir_ / "missing" / "out.svg";
  EXPECT_EQ(exportFails(), "Cannot create SVG output");
}

}  // namespace
}  // namespace kv
