// SVG files imported into a drawing: the viewport mapping, each element kind, texts, layers,
// warnings, budgets, and failures that leave the drawing as it was.
#include "exchange/svg/svg_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Millimetres in one SVG user unit (CSS pixel): 25.4 / 96. The expected text heights below are
// built from it.
constexpr double kMm = 0.26458333333333334;

// Every test starts with an empty document and a folder of its own. The helpers all work on the
// one document_, so imports within a test add up unless the test assigns a new Document.
class SvgImportTest : public ::testing::Test {
 protected:
  // The file name matters beyond the path: the import names its layer after the stem ("SVG/plan")
  // and its block instances after the whole name ("SVG:plan.svg:1"). A second call with the same
  // name replaces the file.
  std::filesystem::path write(const std::string& svg, const std::string& name = "plan.svg") {
    const std::filesystem::path path = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the import opens it. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << svg;
    return path;
  }

  // The check is an EXPECT because a function that returns a value cannot use ASSERT. After a
  // failed import the test runs on with whatever the report holds.
  SvgImportReport importOrFail(const std::string& svg) {
    SvgImportReport report;
    std::string error;
    EXPECT_TRUE(importSvgFile(document_, write(svg), &report, &error)) << error;
    return report;
  }

  // The import of the text; on failure checks that nothing changed and returns the reason.
  std::string importFails(const std::filesystem::path& path) {
    // Entities and layers are compared by count, the selection by its ids. A failure that altered
    // an existing entity in place would not show here.
    const std::size_t entities = document_.store.entityIndex.size();
    const std::size_t layers = document_.layers.records().size();
    const std::vector<std::uint64_t> selected = document_.selectedEntities;
    SvgImportReport report;
    // A marker no failing case would produce: a report that was reset or partly filled would no
    // longer read 77.
    report.entities = 77;
    std::string error;
    EXPECT_FALSE(importSvgFile(document_, path, &report, &error));
    EXPECT_EQ(document_.store.entityIndex.size(), entities);
    EXPECT_EQ(document_.layers.records().size(), layers);
    EXPECT_EQ(document_.selectedEntities, selected);
    EXPECT_EQ(report.entities, 77u);
    return error;
  }

  // The index counts in selectedEntities only. Curves are selected as block instances and cannot
  // be reached this way. An index past the end throws and so fails the test.
  std::vector<Vec2> selectedPathPoints(std::size_t index = 0) {
    return document_.store.copyPathPoints(document_.selectedEntities.at(index));
  }

  test::TempDir dir_;
  Document document_;
};

// The default tolerance suits points held in double precision; text anchors need a wider one.
void expectNear(Vec2 actual, Vec2 expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST_F(SvgImportTest, FailuresLeaveTheDrawingAlone) {
  // A drawing with a line already selected, so an untouched selection shows.
  Vec2 a{0, 0}, b{1, 1};
  document_.setEntitySelection({document_.store.addLine(a, b, EntityStyle{})});
  struct Case {
    const char* name;
    std::string svg;
    std::string message;
  };
  // A valid root, so that in the cases built on it the message comes from the element under test
  // and not from the viewport.
  const std::string open = "<svg width=\"100mm\" height=\"100mm\">";
  // Messages must match exactly. The search for a doctype ignores case and does not spare
  // comments. The last two cases show that elements inside defs, though never drawn, still have
  // their transforms and colours parsed, and a bad one rejects the whole file.
  const Case cases[] = {
      {"empty file", "", "SVG exceeds safe import size limit"},
      {"doctype in a comment", "<svg><!-- <!DocType x> --></svg>",
       "DOCTYPE is rejected by safe SVG import"},
      {"script", open + "<script>x</script></svg>", "Rejected unsafe SVG element: <script>"},
      {"viewBox of three numbers", "<svg viewBox=\"0 0 10\"/>", "Invalid SVG viewBox"},
      {"viewBox of zero width", "<svg viewBox=\"0 0 0 10\"/>", "Invalid SVG viewBox"},
      {"huge viewport", "<svg width=\"2e12mm\" height=\"1mm\"/>",
       "SVG viewport exceeds safe CAD range"},
      {"line", open + "<line x1=\"a\"/></svg>", "Invalid SVG line"},
      {"polyline without points", open + "<polyline/></svg>", "SVG points attribute missing"},
      {"polyline of three numbers", open + "<polyline points=\"1 2 3\"/></svg>",
       "Invalid SVG points"},
      {"polygon of an odd count", open + "<polygon points=\"1 2 3 4 5\"/></svg>",
       "Invalid SVG points"},
      {"rect of width 0", open + "<rect width=\"0\" height=\"5\"/></svg>", "Invalid SVG rect"},
      {"rect in per cent", open + "<rect width=\"5%\" height=\"5\"/></svg>", "Invalid SVG rect"},
      {"circle centre", open + "<circle cx=\"1em\" r=\"2\"/></svg>", "Invalid SVG ellipse center"},
      {"circle radius", open + "<circle r=\"0\"/></svg>", "Invalid SVG circle"},
      {"ellipse radius", open + "<ellipse rx=\"2\"/></svg>", "Invalid SVG ellipse"},
      {"path without d", open + "<path/></svg>", "SVG path d attribute missing"},
      {"path data", open + "<path d=\"L 1 1\"/></svg>", "SVG path must begin with M/m"},
      {"text origin", open + "<text x=\"5%\">a</text></svg>", "Invalid SVG text origin"},
      {"text size", open + "<text font-size=\"1e13\">a</text></svg>",
       "SVG text size exceeds safe CAD range"},
      {"coordinate", open + "<line x2=\"1e13\"/></svg>",
       "SVG transformed coordinate exceeds safe CAD range"},
      {"transform inside defs", open + "<defs><g transform=\"skew(3)\"/></defs></svg>",
       "Unsupported SVG transform: skew"},
      {"percentage colour inside defs", open + "<defs><rect fill=\"rgb(10%,0,0)\"/></defs></svg>",
       "Invalid SVG numeric list"},
  };
  // The document is not renewed between cases, so each import also meets what the failures before
  // it left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importFails(write(c.svg)), c.message);
  }
  EXPECT_EQ(importFails(dir_ / "missing.svg"), "SVG file not found");
  EXPECT_EQ(importFails(dir_.path()), "not a regular file: " + dir_.path().string());
}

// SVG's y runs down from the top and the drawing's runs up from the bottom, so a point lands at
// viewport height minus y. In the first case (0, 0) goes to (0, 50) and (100, 50) to (100, 0).
TEST_F(SvgImportTest, ViewportMapping) {
  struct Case {
    const char* name;
    std::string svg;
    std::vector<Vec2> expected;
    std::vector<std::string> warnings;
  };
  const std::string line = "<line x1=\"0\" y1=\"0\" x2=\"100\" y2=\"50\"/>";
  // Centred meet takes the smaller scale, min(200 / 100, 100 / 100) = 1, and splits the spare 100
  // mm, so x = 0 lands at 50. With "none" each axis has its own scale, here 2 and 1. Origin
  // attributes shift the result: the lower-left corner (10, -20) maps to (0, 0), then to (10, 20).
  // With only one of them given, neither is applied.
  const Case cases[] = {
      {"width, height and viewBox in mm",
       "<svg width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 50\">" + line + "</svg>",
       {{0, 50}, {100, 0}},
       {}},
      {"default viewport",
       "<svg><line x1=\"96\" y1=\"96\" x2=\"0\" y2=\"0\"/></svg>",
       {{25.4, 297 - 25.4}, {0, 297}},
       {}},
      {"centred meet",
       "<svg width=\"200mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" + line + "</svg>",
       {{50, 100}, {150, 50}},
       {"SVG viewBox used default xMidYMid meet aspect-ratio mapping."}},
      {"aspect ratio none",
       "<svg width=\"200mm\" height=\"100mm\" viewBox=\"0 0 100 100\" "
       "preserveAspectRatio=\" NONE \">" +
           line + "</svg>",
       {{0, 100}, {200, 50}},
       {}},
      {"viewBox alone sizes the viewport",
       "<svg viewBox=\"10 20 96 96\"><line x1=\"10\" y1=\"20\" x2=\"106\" y2=\"116\"/></svg>",
       {{0, 25.4}, {25.4, 0}},
       {}},
      {"both origin attributes",
       "<svg width=\"20mm\" height=\"20mm\" viewBox=\"10 -40 20 20\" "
       "data-kalvenor-origin-x=\"10\" data-kalvenor-origin-y=\"20\">"
       "<line x1=\"10\" y1=\"-20\" x2=\"30\" y2=\"-40\"/></svg>",
       {{10, 20}, {30, 40}},
       {"Kalvenor SVG CAD origin metadata restored."}},
      {"one origin attribute",
       "<svg width=\"20mm\" height=\"20mm\" viewBox=\"10 -40 20 20\" "
       "data-kalvenor-origin-x=\"10\"><line x1=\"10\" y1=\"-20\" x2=\"30\" y2=\"-40\"/></svg>",
       {{0, 0}, {20, 20}},
       {"Malformed/incomplete Kalvenor SVG origin metadata ignored."}},
      {"group transform",
       "<svg width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\"><g "
       "transform=\"translate(10 0)\"><rect x=\"0\" y=\"0\" width=\"5\" height=\"5\" "
       "rx=\"1\"/></g></svg>",
       {{10, 100}, {15, 100}, {15, 95}, {10, 95}},
       {"Rounded SVG rect imported as a sharp-corner polyline."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document, so that the import's selection holds this case's single entity.
    document_ = Document();
    const SvgImportReport report = importOrFail(c.svg);
    // The whole list is compared, so an unexpected warning fails a case as surely as a missing
    // one.
    EXPECT_EQ(report.warnings, c.warnings);
    ASSERT_EQ(document_.selectedEntities.size(), 1u);
    const std::uint64_t id = document_.selectedEntities[0];
    std::vector<Vec2> points;
    // The rect is the case that arrives as a path instead of a line, and it must be closed.
    if (const std::optional<LineRecord> l = document_.store.findLine(id)) {
      points = {l->a, l->b};
    } else {
      points = document_.store.copyPathPoints(id);
      EXPECT_TRUE(document_.store.findPath(id)->closed);
    }
    // An ASSERT, because the loop below indexes the expected points by the actual count.
    ASSERT_EQ(points.size(), c.expected.size());
    for (std::size_t i = 0; i < points.size(); ++i)
      expectNear(points[i], c.expected[i]);
  }
}

TEST_F(SvgImportTest, ElementsBecomeEntitiesOnTheirOwnLayer) {
  // Layer 0 turns green so that a colour taken from the current layer can be told from the white
  // of the layer the import creates.
  document_.layers.setLayerColor(0, 0x00FF00);
  const SvgImportReport report = importOrFail(
      "<svg width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">"
      "<polyline points=\"0,0 10,0 10,0\" stroke=\"red\"/>"
      "<polygon points=\"0,0 10,0 10,10\" fill=\"#00f\"/>"
      "<circle cx=\"50\" cy=\"50\" r=\"10\" stroke=\"none\" fill=\"none\"/>"
      "<path d=\"M0 0 L 10 10 M 20 20 L 30 30 Z\"/>"
      "<a><line x2=\"1\"/></a><desc>x</desc><defs><line x2=\"3\" stroke-width=\"2\"/></defs>"
      "</svg>");
  // Polyline, polygon and circle give one entity each and the path one for each of its two
  // subpaths: five. Circle and subpaths are the three curves. Skipped are a, desc and defs, of
  // which only a is warned about; the stroke-width warning comes from the line inside defs.
  EXPECT_EQ(report.entities, 5u);
  EXPECT_EQ(report.paths, 5u);
  EXPECT_EQ(report.curves, 3u);
  EXPECT_EQ(report.curvePrototypes, 3u);
  EXPECT_EQ(report.skippedElements, 3u);
  EXPECT_EQ(report.warnings,
            (std::vector<std::string>{
                "SVG circle/ellipse imported as sampled Curve; native analytic persistence is "
                "not available yet.",
                "Unsupported SVG element skipped: <a>",
                "SVG stroke-width preserved only as visual metadata; Kalvenor CTB remains "
                "authoritative for lineweight."}));

  const std::optional<std::uint32_t> layer = document_.layers.findIdByName("SVG/plan");
  ASSERT_TRUE(layer);
  // The import puts its entities on the new layer without making it current.
  EXPECT_EQ(document_.layers.currentLayerId(), 0u);
  EXPECT_EQ(document_.layers.findById(*layer)->color, 0xFFFFFFu);

  // Only the polyline and the polygon are selected directly; the three curves are selected through
  // their instances.
  ASSERT_EQ(document_.selectedEntities.size(), 2u);
  const EntityStyle polyline = *document_.store.entityStyle(document_.selectedEntities[0]);
  EXPECT_EQ(polyline.color, 0xFF0000u);
  EXPECT_EQ(polyline.layerId, static_cast<std::int32_t>(*layer));
  EXPECT_EQ(polyline.flags, kStyleLinetypeByLayer);
  // The repeated last point is kept, and it does not close the polyline.
  EXPECT_EQ(selectedPathPoints(0), (std::vector<Vec2>{{0, 100}, {10, 100}, {10, 100}}));
  EXPECT_FALSE(document_.store.findPath(document_.selectedEntities[0])->closed);
  // Without a stroke the fill gives the colour, here from the short form #00f.
  EXPECT_EQ(document_.store.entityStyle(document_.selectedEntities[1])->color, 0x0000FFu);

  // The circle: a hidden curve in a block of its own, shown by the selected instance.
  ASSERT_EQ(document_.selectedInstances.size(), 3u);
  const BlockInstance* instance = document_.blocks.findInstance(document_.selectedInstances[0]);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->handle, "SVG:plan.svg:1");
  const BlockDefinition* definition = document_.blocks.findDefinition(instance->definitionId);
  ASSERT_NE(definition, nullptr);
  const std::uint64_t curve = definition->components.at(0).entityId;
  EXPECT_EQ(definition->name, "SVG_CURVE_" + std::to_string(curve));
  EXPECT_EQ(document_.store.entityKind(curve), static_cast<std::uint8_t>(EntityKind::kCurve));
  EXPECT_NE(document_.store.entityStyle(curve)->flags & kStyleNotShownAlone, 0);
  // Neither stroke nor fill: the current layer's colour.
  EXPECT_EQ(document_.store.entityStyle(curve)->color, 0x00FF00u);
  const std::vector<Vec2> circle = document_.store.copyPathPoints(curve);
  // The 96 samples do not repeat the first point at the end. Sample 24 is a quarter turn on; SVG
  // angles run clockwise on the page, so it is the lowest point: y = 60 in the file, 100 - 60 = 40
  // in the drawing.
  ASSERT_EQ(circle.size(), 96u);
  expectNear(circle[0], {60, 50});
  expectNear(circle[24], {50, 40});
  EXPECT_EQ(document_.blocks.findInstance(document_.selectedInstances[2])->handle,
            "SVG:plan.svg:3");
}

TEST_F(SvgImportTest, Texts) {
  const SvgImportReport report = importOrFail(
      "<svg><text x=\"0\" y=\"0\"> Hello <tspan>skipped</tspan>there </text>"
      "<g transform=\"rotate(30)\"><text x=\"96\" font-size=\"8pt\" fill=\"red\">R</text></g>"
      "<text>  </text><text/><defs><text>hidden</text></defs></svg>");
  // Blank text, an empty element and text inside defs create nothing. In the first text the
  // tspan's content is dropped and the pieces around it are joined and trimmed.
  EXPECT_EQ(report.texts, 2u);
  EXPECT_EQ(report.entities, 2u);
  ASSERT_EQ(document_.selectedEntities.size(), 2u);
  const TextRecord hello = *document_.store.findText(document_.selectedEntities[0]);
  EXPECT_EQ(hello.text, "Hello there");
  // 16 pixels of em; the capitals are 0.74 of it.
  EXPECT_NEAR(hello.height, 16 * kMm * 0.74, 1e-12);
  EXPECT_EQ(hello.rotation, 0.0);
  expectNear(hello.position, {0, 297});
  EXPECT_EQ(hello.lineSpacing, 1.2);
  EXPECT_EQ(hello.isMText, 0);

  const TextRecord rotated = *document_.store.findText(document_.selectedEntities[1]);
  // A positive SVG rotation turns clockwise, so the drawing's counter-clockwise angle is negative.
  EXPECT_NEAR(rotated.rotation, -30 * std::numbers::pi / 180, 1e-12);
  // 8pt is 8 * 96 / 72 = 10.67 pixels, or 2.82 mm of em, which makes capitals about 2.09 mm high.
  EXPECT_NEAR(rotated.height, 8 * 96.0 / 72 * kMm * 0.74, 1e-12);
  EXPECT_EQ(rotated.style.color, 0xFF0000u);
  // The anchor x = 96 is 25.4 mm from the origin the group turns about. At 30 degrees it moves to
  // 22.0 across and 12.7 down from the page's top at 297.
  const double c = std::cos(std::numbers::pi / 6) * 25.4;
  const double s = std::sin(std::numbers::pi / 6) * 25.4;
  // Text anchors are stored in single precision.
  expectNear(rotated.position, {c, 297 - s}, 1e-5);
}

// An import without any element succeeds and still adds its layer, so two of them leave three
// records with layer 0. Names are looked up without regard to case.
TEST_F(SvgImportTest, LayersOfRepeatedImportsAndAnEmptyRoot) {
  const SvgImportReport report = importOrFail("<svg/>");
  EXPECT_EQ(report.entities, 0u);
  EXPECT_TRUE(document_.selectedEntities.empty());
  EXPECT_TRUE(document_.selectedInstances.empty());
  importOrFail("<svg></svg>");
  EXPECT_TRUE(document_.layers.findIdByName("SVG/plan"));
  EXPECT_TRUE(document_.layers.findIdByName("svg/PLAN (2)"));
  EXPECT_EQ(document_.layers.records().size(), 3u);

  // With the plain name and every number from 2 to 9999 taken, the search gives up and falls back
  // to the "imported" suffix. Freeing 9999 shows that it is the last number tried. The result
  // keeps the spelling asked for.
  LayerTable taken;
  taken.ensureLayer("A");
  for (int k = 2; k <= 9999; ++k)
    taken.ensureLayer("A (" + std::to_string(k) + ")");
  EXPECT_EQ(uniqueSvgLayerName(taken, "a"), "a imported");
  taken.deleteLayer(*taken.findIdByName("A (9999)"));
  EXPECT_EQ(uniqueSvgLayerName(taken, "a"), "a (9999)");
}

// Only the stored warnings stop at the limit; the skipped count goes on. Equal warnings are not
// merged, and the last one kept is an ordinary warning, not a note that others were dropped.
TEST_F(SvgImportTest, WarningsAreBounded) {
  std::string svg = "<svg>";
  for (std::size_t i = 0; i < kMaxSvgImportWarnings + 50; ++i)
    svg += "<a/>";
  const SvgImportReport report = importOrFail(svg + "</svg>");
  EXPECT_EQ(report.skippedElements, kMaxSvgImportWarnings + 50);
  ASSERT_EQ(report.warnings.size(), kMaxSvgImportWarnings);
  EXPECT_EQ(report.warnings.back(), "Unsupported SVG element skipped: <a>");
}

// A line without attributes is valid, with all coordinates 0, so the number of elements alone
// makes this fail. The checks in importFails then show that none of the lines read before the
// limit stayed in the drawing.
TEST_F(SvgImportTest, EntityBudget) {
  std::string svg = "<svg>";
  for (int i = 0; i < 200001; ++i)
    svg += "<line/>";
  EXPECT_EQ(importFails(write(svg + "</svg>")), "SVG entity budget exceeded");
}

}  // namespace
}  // namespace kv
