// Tests of the plot preflight of a document: which entities become strokes and contours, and
// the completeness reasons for what the scan leaves out.
#include "plot/preflight_scan/plot_preflight_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Every test reads its rules from a private data folder, never the user's own.
class PlotPreflightScanTest : public ::testing::Test {
 protected:
  // dataHome_ takes its value from dir_, so dir_ must be declared first: members are initialised
  // in the order of their declaration, not of this list.
  PlotPreflightScanTest() : dataHome_("XDG_DATA_HOME", dir_.path().c_str()) {
    // Objects of ACI 7, the colour of layer defaults, plot at 0.25 mm.
    document_.plotStyles.entries[7].lineweightMm = 0.25;
    options_.unitsPerMm = 100.0;
  }

  // Changes only the layer of the document's default style, so the width still comes from plot
  // style entry 7 unless a test changes the style or the entry.
  EntityStyle styleOn(const std::string& layer) {
    EntityStyle style = document_.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(*document_.layers.ensureLayer(layer));
    return style;
  }

  // Returns the id of the new line, by which the ray test finds its record again.
  std::uint64_t addLine(Vec2 a, Vec2 b, const EntityStyle& style) {
    return document_.store.addLine(a, b, style);
  }

  // Goes round from the low corner with four vertices. The closed flag supplies the last side, so
  // one rectangle counts as four strokes.
  std::uint64_t addRectangle(Vec2 low, Vec2 high, const EntityStyle& style) {
    const std::vector<PolylineVertex> vertices{{low}, {{high.x, low.y}}, {high}, {{low.x, high.y}}};
    return document_.store.addPolyline(vertices, true, style);
  }

  // Adds a unit square of the kind the scan does not cover, which is enough to make a review
  // incomplete.
  void addSurface() {
    document_.store.addSurface({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, document_.defaultEntityStyle(),
                               SurfaceMaterial{});
  }

  // Works on the current document, options and rules file at each call, so a test can change one
  // of them and call again to compare.
  PlotPreflightReview run() { return loadPlotPreflightReview(document_, options_); }

  // Keep this order. dir_ must exist before dataHome_ uses its path, and since destruction runs
  // backwards it also outlives dataHome_.
  test::TempDir dir_;
  test::ScopedVariable dataHome_;
  Document document_;
  PlotPreflightOptions options_;
};

TEST_F(PlotPreflightScanTest, ClosedPolylineOnASectionLayer) {
  addRectangle({0, 0}, {1000, 1000}, styleOn("A-WALL-EXT"));
  const PlotPreflightReview review = run();
  EXPECT_EQ(review.strokesInScope, 4u);
  // All four sides are too thin, yet they share one finding. WALL in the layer name selects the
  // SECTION rule, whose minimum of 0.3 mm is above the 0.25 mm plotted.
  ASSERT_EQ(review.findings.size(), 1u);
  EXPECT_EQ(review.findings[0].message, "Layer A-WALL-EXT (SECTION): CTB 0.250 mm");
  EXPECT_EQ(review.findings[0].advice, "Review CTB for approx. 0.350 mm");
  EXPECT_FALSE(review.incomplete);
  EXPECT_EQ(review.reason, "");
}

TEST_F(PlotPreflightScanTest, CenterLayerPlottingContinuous) {
  // The lower-case layer name still matches, so the case of a layer name does not matter.
  addLine({0, 0}, {1000, 0}, styleOn("axis"));
  // At 0.05 mm the line breaks no width limit, as the empty result at the end shows, so the
  // finding here concerns the linetype alone.
  document_.plotStyles.entries[7].lineweightMm = 0.05;
  const PlotPreflightReview review = run();
  ASSERT_EQ(review.findings.size(), 1u);
  EXPECT_EQ(review.findings[0].message, "Layer axis appears center/axis but plots Continuous");

  // With a dashed linetype on the layer nothing is reported.
  const std::uint32_t axis = *document_.layers.findIdByName("axis");
  // Only the layer changes. The line takes its linetype from there, so the scan has to resolve it
  // through the layer.
  ASSERT_TRUE(document_.layers.setLayerLinetype(axis, "CENTER"));
  EXPECT_TRUE(run().findings.empty());
}

TEST_F(PlotPreflightScanTest, InnerStrokeOfTheDocument) {
  addRectangle({0, 0}, {1000, 1000}, document_.defaultEntityStyle());
  EntityStyle heavy = document_.defaultEntityStyle();
  // Colour 1 sends the line to plot style entry 1, while the rectangle stays on entry 7 with 0.25
  // mm.
  heavy.plotColorIndex = 1;
  document_.plotStyles.entries[1].lineweightMm = 0.35;
  // The diagonal lies wholly inside the rectangle, which makes the rectangle its contour. 0.35 mm
  // inside 0.25 mm gives the finding.
  addLine({400, 400}, {600, 600}, heavy);
  const PlotPreflightReview review = run();
  ASSERT_EQ(review.findings.size(), 1u);
  EXPECT_EQ(review.findings[0].message, "Inner stroke 0.350 mm >= contour 0.250 mm");
}

TEST_F(PlotPreflightScanTest, CtbSwitchedOff) {
  addLine({0, 0}, {1000, 0}, styleOn("S-COL"));
  // With plot styles off, the 0.25 mm of entry 7 no longer counts and the width reads 0. The
  // SECTION rule still reports it, and the review is marked incomplete as well.
  document_.plotStyleDisplay = 0;
  const PlotPreflightReview review = run();
  ASSERT_EQ(review.findings.size(), 1u);
  EXPECT_EQ(review.findings[0].message, "Layer S-COL (SECTION): CTB 0.000 mm");
  EXPECT_TRUE(review.incomplete);
  EXPECT_EQ(review.reason, "CTB disabled: device hairline thickness unknown");
}

TEST_F(PlotPreflightScanTest, WhatTheScanLeavesOut) {
  addLine({0, 0}, {1000, 0}, document_.defaultEntityStyle());
  addSurface();
  PlotPreflightReview review = run();
  EXPECT_TRUE(review.incomplete);
  EXPECT_EQ(review.reason, "Surface/hatch coverage incomplete");

  // Now three causes hold at once: the surface from above, a block instance and plot styles
  // switched off. Only one reason is given, and the block's comes before the other two.
  const std::uint32_t block = document_.blocks.addDefinition("B", "", {0, 0});
  document_.blocks.addInstance(block, AffineFunction2D{}, 0, 0, "");
  document_.plotStyleDisplay = 0;
  review = run();
  EXPECT_TRUE(review.incomplete);
  EXPECT_EQ(review.reason, "BLOCK/XREF/lazy DWG not scanned");
}

TEST_F(PlotPreflightScanTest, ImportedDwgEntitiesCountAsLazyContent) {
  DwgStagingDocument empty = test::stagingDocument();
  // A store without entities does not make the review incomplete; having a store is not enough.
  document_.semanticStore = DwgSemanticStore::create(std::move(empty), {0}, nullptr, {});
  ASSERT_NE(document_.semanticStore, nullptr);
  EXPECT_FALSE(run().incomplete);

  // The first staging document was moved into its store, so the second store needs a new one.
  DwgStagingDocument oneLine = test::stagingDocument();
  oneLine.entities.push_back(test::stagedLine({0, 0}, {1, 1}));
  document_.semanticStore = DwgSemanticStore::create(std::move(oneLine), {0}, nullptr, {});
  ASSERT_NE(document_.semanticStore, nullptr);
  const PlotPreflightReview review = run();
  EXPECT_TRUE(review.incomplete);
  EXPECT_EQ(review.reason, "BLOCK/XREF/lazy DWG not scanned");
}

TEST_F(PlotPreflightScanTest, EntitiesThatDoNotPlot) {
  // The named layers all contain WALL, so an entity that plotted by mistake would meet the SECTION
  // rule and show up as a finding too, not only in the stroke count.
  const EntityStyle off = styleOn("OFF-WALL");
  document_.layers.setLayerOn(static_cast<std::uint32_t>(off.layerId), false);
  addLine({0, 0}, {1000, 0}, off);
  const EntityStyle noPlot = styleOn("NOPLOT-WALL");
  document_.layers.setLayerPlottable(static_cast<std::uint32_t>(noPlot.layerId), false);
  addLine({0, 0}, {1000, 0}, noPlot);
  EntityStyle component = styleOn("PART-WALL");
  component.flags |= kStyleNotShownAlone;
  addLine({0, 0}, {1000, 0}, component);
  EntityStyle lost = document_.defaultEntityStyle();
  // No layer of this document has the id 999, so the line has no layer to resolve and is left out.
  lost.layerId = 999;
  addLine({0, 0}, {1000, 0}, lost);
  Vec2 where{5, 5};
  // This layer is on and plottable; the point is left out because it gives no stroke.
  document_.store.addPoint(where, styleOn("DOT-WALL"));
  const PlotPreflightReview review = run();
  EXPECT_EQ(review.strokesInScope, 0u);
  EXPECT_TRUE(review.findings.empty());
}

TEST_F(PlotPreflightScanTest, RaysPlotOnlyInsideTheWindow) {
  // The second point is chosen to serve as a direction once the record becomes a ray: it starts at
  // (0, 10) and runs towards positive x.
  const std::uint64_t id = addLine({0, 10}, {1, 0}, styleOn("WALL"));
  for (LineRecord& line : document_.store.lines) {
    if (line.id == id) line.isRay = 1;  // b holds the direction
  }
  // Without a window nothing bounds the ray, so it adds no stroke.
  EXPECT_EQ(run().strokesInScope, 0u);
  options_.hasWindow = true;
  options_.window = Aabb2{-100, 0, 500, 100};
  const PlotPreflightReview review = run();
  EXPECT_EQ(review.strokesInScope, 1u);
  ASSERT_EQ(review.findings.size(), 1u);
  // The window reaches from x = -100 to 500, but the ray starts at 0 and runs one way only, so the
  // stroke is cut at the right edge and keeps its own start on the left.
  EXPECT_EQ(review.findings[0].segmentStart, Vec2(0, 10));
  EXPECT_EQ(review.findings[0].segmentEnd, Vec2(500, 10));
}

TEST_F(PlotPreflightScanTest, BadRulesFileKeepsTheBuiltInRules) {
  std::filesystem::create_directories(dir_ / "kalvenor");
  test::writeFileBytes(dir_ / "kalvenor" / "plot_preflight_rules.json",
                       "{\"version\":2,\"rules\":[]}");
  // 0.25 mm on a WALL layer breaks the built-in SECTION rule, so the finding shows those rules
  // still in use. The parser's reason is passed on as the review's reason.
  addLine({0, 0}, {1000, 0}, styleOn("A-WALL"));
  const PlotPreflightReview review = run();
  ASSERT_EQ(review.findings.size(), 1u);
  EXPECT_EQ(review.findings[0].message, "Layer A-WALL (SECTION): CTB 0.250 mm");
  EXPECT_TRUE(review.incomplete);
  EXPECT_EQ(review.reason, "expected JSON object with version=1 and rules array");

  // A good file replaces the built-in rules.
  test::writeFileBytes(dir_ / "kalvenor" / "plot_preflight_rules.json",
                       "{\"version\":1,\"rules\":[]}");
  // The same line gives no finding now. An empty rule list is valid and leaves the review
  // complete.
  EXPECT_TRUE(run().findings.empty());
  EXPECT_FALSE(run().incomplete);
}

}  // namespace
}  // namespace kv
