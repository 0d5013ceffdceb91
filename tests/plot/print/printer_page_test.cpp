// The sheet of a printer: placement of a drawing under margins, fit and fixed scale, the check
// that the queue took the paper asked for, and what the job asks of the queue and the renderer.
#include "plot/print/printer_page.h"

#include <gtest/gtest.h>

#include "plot/page_setup/plot_setup.h"
#include "plot/print/print_job.h"

namespace kv {
namespace {

constexpr double kDpi = 600.0;

// Left unrounded on purpose of exactness: 210 mm is 4960.63 pixels, and the placement tests
// compare to within 1e-9.
double px(double millimetres) {
  return millimetres / 25.4 * kDpi;
}

// A sheet of width by height millimetres with a border unprintable on every side.
PrinterPageMetrics sheet(double width, double height, double border) {
  // The border is taken off all four sides, so the printable area runs from border to width -
  // border and from border to height - border.
  return {px(width),          px(height),          px(border), px(border),
          px(width - border), px(height - border), kDpi,       kDpi};
}

// Paper code 4 is A4. Fields that are not set here, such as the unit factor, keep their defaults.
PlotPageSetup setupOf(bool landscape, double margin, bool fit = true, double scale = 1.0,
                      bool centre = true) {
  PlotPageSetup setup;
  setup.paperCode = 4;
  setup.landscape = landscape;
  setup.marginMm = margin;
  setup.fitToPage = fit;
  setup.scale = scale;
  setup.centre = centre;
  return setup;
}

// The larger of the margin and the unprintable border wins; they are not added. With a border of 4
// mm a margin of 20 gives 20 and not 24, while 0 and -5 both give 4.
TEST(PlaceOnPrinterPage, MarginsCountFromTheSheetEdgesInsideThePrintableArea) {
  const struct {
    double margin;
    double inset;  // millimetres from each sheet edge
  } cases[] = {{0.0, 4.0}, {20.0, 20.0}, {-5.0, 4.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.margin);
    const PrinterPagePlacement placement =
        placeOnPrinterPage(Aabb2{0, 0, 100, 100}, setupOf(false, c.margin), sheet(210, 297, 4));
    ASSERT_TRUE(placement.ok);
    EXPECT_NEAR(placement.pageLeft, px(c.inset), 1e-9);
    EXPECT_NEAR(placement.pageTop, px(c.inset), 1e-9);
    EXPECT_NEAR(placement.pageRight, px(210 - c.inset), 1e-9);
    EXPECT_NEAR(placement.pageBottom, px(297 - c.inset), 1e-9);
  }
}

// Margins of 10 mm leave 277 by 190 mm on the landscape sheet. The width is the tighter fit, so
// the window spans exactly 0 to 1000 across. Down the sheet it covers 190 / 0.277 = 685.9 units
// centred on the drawing's middle at 250, so it starts at about -93.
TEST(PlaceOnPrinterPage, FitsAndCentresTheDrawing) {
  const PrinterPagePlacement placement =
      placeOnPrinterPage(Aabb2{0, 0, 1000, 500}, setupOf(true, 10), sheet(297, 210, 0));
  ASSERT_TRUE(placement.ok);
  EXPECT_FALSE(placement.clipped);
  EXPECT_NEAR(placement.scale, 0.277, 1e-12);  // min(190 / 500, 277 / 1000)
  EXPECT_NEAR(placement.pixelsPerUnitX, kDpi * 0.277 / 25.4, 1e-9);
  EXPECT_NEAR(placement.unitsPerDip, 25.4 / (0.277 * 96), 1e-12);
  EXPECT_NEAR(placement.window.minX, 0.0, 1e-9);
  EXPECT_NEAR(placement.window.maxX, 1000.0, 1e-9);
  EXPECT_NEAR(placement.window.minY, 250.0 - 190.0 / 0.277 / 2.0, 1e-9);
}

// At 1 mm per unit the window is the area inside the margins, 190 by 277 units. The drawing of 500
// by 300 exceeds it both ways and loses its right and top parts, but the placement still succeeds.
TEST(PlaceOnPrinterPage, AFixedScaleKeepsTheLowerLeftCornerAndReportsClipping) {
  const PrinterPagePlacement placement = placeOnPrinterPage(
      Aabb2{0, 0, 500, 300}, setupOf(false, 10, false, 1.0, false), sheet(210, 297, 0));
  ASSERT_TRUE(placement.ok);
  EXPECT_TRUE(placement.clipped);
  EXPECT_NEAR(placement.window.minX, 0.0, 1e-12);
  EXPECT_NEAR(placement.window.minY, 0.0, 1e-12);
  EXPECT_NEAR(placement.window.maxX, 190.0, 1e-9);
  EXPECT_NEAR(placement.window.maxY, 277.0, 1e-9);
}

// A refusal leaves the window invalid in every case. The page edges are a different matter:
// keepsPage tells whether they had been filled in by the time the setup was refused. Margins of
// 110 mm take 220 from a sheet 210 wide, so the edges cross, yet they are still reported.
TEST(PlaceOnPrinterPage, RefusesWhatCannotBePlaced) {
  PlotPageSetup tiny = setupOf(false, 10, false, 1e-16);
  PlotPageSetup badUnits = setupOf(false, 10);
  badUnits.unitFactor = 0.0;
  const struct {
    const char* name;
    Aabb2 bounds;
    PlotPageSetup setup;
    PrinterPageMetrics metrics;
    bool keepsPage;
  } cases[] = {
      {"unordered bounds", Aabb2{5, 0, 1, 1}, setupOf(false, 10), sheet(210, 297, 0), false},
      {"scale at most 1e-15", Aabb2{0, 0, 1, 1}, tiny, sheet(210, 297, 0), false},
      {"invalid units", Aabb2{0, 0, 1, 1}, badUnits, sheet(210, 297, 0), true},
      {"margins meet", Aabb2{0, 0, 1, 1}, setupOf(false, 110), sheet(210, 297, 0), true},
      {"no resolution", Aabb2{0, 0, 1, 1}, setupOf(false, 10),
       PrinterPageMetrics{100, 100, 0, 0, 100, 100, 0, 600}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrinterPagePlacement placement = placeOnPrinterPage(c.bounds, c.setup, c.metrics);
    EXPECT_FALSE(placement.ok);
    EXPECT_FALSE(placement.window.isValid());
    EXPECT_EQ(placement.pageRight != 0.0, c.keepsPage);
  }
}

// Each side may differ by 8 mm or 5 percent of the paper asked for, whichever is larger: for A4
// that is 10.5 mm across and 14.85 mm down. Both sides must pass. The sheet is compared with the
// paper as turned for the job, so portrait A4 is 87 mm off for a landscape one.
TEST(PrinterAcceptedPaper, AllowsEightMillimetresOrFivePercent) {
  const struct {
    const char* name;
    PrinterPageMetrics metrics;
    bool landscape;
    bool accepted;
  } cases[] = {
      {"A4 as asked", sheet(210, 297, 4), false, true},
      {"A4 turned for landscape", sheet(297, 210, 4), true, true},
      {"A4 portrait for a landscape job", sheet(210, 297, 4), true, false},
      // 5.9 <= 10.5 across, but 17.6 > 14.85 down.
      {"Letter kept for A4", sheet(215.9, 279.4, 4), false, false},
      {"within 8 mm", sheet(217.9, 289.1, 0), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printerAcceptedPaper(c.metrics, setupOf(c.landscape, 10)), c.accepted);
  }
  // A sheet without width, a printable area whose left and right edges meet at 50, and a negative
  // vertical resolution.
  const PrinterPageMetrics bad[] = {{0, 100, 0, 0, 100, 100, 600, 600},
                                    {100, 100, 50, 0, 50, 100, 600, 600},
                                    {100, 100, 0, 0, 100, 100, 600, -1}};
  for (const PrinterPageMetrics& metrics : bad)
    EXPECT_FALSE(printerMetricsUsable(metrics));
}

// The media name always gives the portrait size; turning the sheet is left to the orientation, 3
// for portrait and 4 for landscape as IPP numbers them. Codes outside the list, here 9 and -1,
// fall back to A4.
TEST(PrinterJobOptions, AskForTheIsoMediaAndTheOrientation) {
  const struct {
    int paper;
    bool landscape;
    const char* media;
    const char* orientation;
  } cases[] = {{0, false, "iso_a0_841x1189mm", "3"}, {1, true, "iso_a1_594x841mm", "4"},
               {2, false, "iso_a2_420x594mm", "3"},  {3, true, "iso_a3_297x420mm", "4"},
               {4, false, "iso_a4_210x297mm", "3"},  {9, true, "iso_a4_210x297mm", "4"},
               {-1, true, "iso_a4_210x297mm", "4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper);
    PlotPageSetup setup;
    setup.paperCode = c.paper;
    setup.landscape = c.landscape;
    const PrinterJobOptions options = printerJobOptions(setup);
    EXPECT_EQ(options.media, c.media);
    EXPECT_EQ(options.orientation, c.orientation);
  }
}

// The rehearsal has to walk the same content as the printed pass, so the other options are checked
// to be equal in both. Both passes run with plot styles on and off, and only plotStylesEnabled may
// follow that setting.
TEST(PrintRenderOptions, TheTwoPassesDifferOnlyInHatchCapAndWipeoutColour) {
  for (const bool plotStyles : {false, true}) {
    PlotPageSetup setup;
    setup.applyPlotStyles = plotStyles;
    for (const bool rehearsal : {true, false}) {
      SCOPED_TRACE(rehearsal ? "rehearsal" : "printed");
      const render::SceneRenderOptions options = printRenderOptions(setup, rehearsal);
      EXPECT_EQ(options.progress, nullptr);
      EXPECT_EQ(options.passWeight, 0.0);
      EXPECT_EQ(options.drawHatchPatterns, 1);
      EXPECT_EQ(options.drawTexts, 1);
      EXPECT_EQ(options.hatchSegmentCap, rehearsal ? 8192u : 32768u);
      EXPECT_EQ(options.legacyLinkDepthLimit, 32u);
      EXPECT_EQ(options.xrefDepthLimit, 32u);
      EXPECT_EQ(options.hidePaperLayer, 0);
      EXPECT_EQ(options.plotMode, 1);
      EXPECT_EQ(options.plotStylesEnabled, plotStyles ? 1 : 0);
      EXPECT_EQ(options.overridePlotStyles, 1);
      EXPECT_EQ(options.drawNativeEntities, 1);
      EXPECT_EQ(options.instancesOnly, 0);
      EXPECT_EQ(options.drawReferences, 1);
      EXPECT_EQ(options.drawSemanticLeaves, 1);
      // The printed pass covers with paper white; the rehearsal leaves the override off, so its 0
      // is not a colour choice.
      EXPECT_EQ(options.wipeoutColour, rehearsal ? 0u : 0xFFFFFFu);
      EXPECT_EQ(options.overrideWipeoutColour, rehearsal ? 0 : 1);
    }
  }
}

// The two resolutions differ so that mixing up the axes shows: 600 pixels are one inch at 600 dpi,
// or 96 dips, but two inches at 300 dpi, or 192. The pixel ratio comes from the horizontal one,
// 600 / 96 = 6.25.
TEST(PrintFrame, DescribesThePageInDipsAtThePrinterResolution) {
  PrinterPagePlacement placement;
  placement.window = Aabb2{1, 2, 3, 4};
  placement.pageLeft = 100;
  placement.pageRight = 700;
  placement.pageTop = 50;
  placement.pageBottom = 650;
  placement.unitsPerDip = 0.25;
  const render::FrameInfo frame = printFrame(placement, {1000, 1000, 0, 0, 1000, 1000, 600, 300});
  EXPECT_EQ(frame.viewRect, (Aabb2{1, 2, 3, 4}));
  EXPECT_DOUBLE_EQ(frame.viewportWidth, 96.0);
  EXPECT_DOUBLE_EQ(frame.viewportHeight, 192.0);
  EXPECT_DOUBLE_EQ(frame.unitsPerPixel, 0.25);
  EXPECT_DOUBLE_EQ(frame.pixelRatio, 6.25);
}

}  // namespace
}  // namespace kv
