// Tests of the page setup, the print window pick and the print placement arithmetic.
#include "plot/page_setup/plot_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/page_setup/print_placement.h"
#include "plot/page_setup/print_window_pick.h"
#include "tests/support/math_constants.h"

namespace kv::ui {
namespace {

using kv::test::kNaN;

// The base for tests that need round figures: 210 x 297 mm less 10 mm on each side leaves 190 x
// 277 mm, at 1:100.
PlotSetup a4Portrait() {
  PlotSetup setup;
  setup.paper = 4;
  setup.orientation = 0;
  setup.marginMm = 10.0;
  setup.storedDenominator = 100.0;
  return setup;
}

TEST(PlotSetupTest, A4PortraitPrintableAreaAndExtent) {
  PlotSetup setup = a4Portrait();
  EXPECT_EQ(setup.printableSizeMm().width, 190.0);
  EXPECT_EQ(setup.printableSizeMm().height, 277.0);
  // The extent is in drawing units: 190 mm of paper at 1:100 covers 19000 mm, and so 19000 units
  // while the unit is the millimetre.
  EXPECT_EQ(setup.printableExtent(), Vec2(19000.0, 27700.0));
  // One unit is now 1000 mm, so the same sheet covers 19000 / 1000 = 19 units.
  setup.drawingUnit = kDrawingUnitMetres;
  EXPECT_DOUBLE_EQ(setup.printableExtent().x, 19.0);
  EXPECT_DOUBLE_EQ(setup.printableExtent().y, 27.7);
}

TEST(PlotSetupTest, UnitMillimetres) {
  const struct {
    std::uint8_t unit;
    double mm;
  } cases[] = {{0, 1.0}, {1, 1.0}, {2, 1000.0}, {3, 25.4}, {4, 304.8}, {9, 1.0}};
  // Codes 0 and 9 both count as millimetres, so an unknown code never gives a zero factor to
  // divide by.
  for (const auto& c : cases) {
    PlotSetup setup;
    setup.drawingUnit = c.unit;
    // The cast makes a failure print the code as a number; a uint8_t would print as a character.
    EXPECT_EQ(setup.unitMillimetres(), c.mm) << int(c.unit);
  }
}

TEST(PlotSetupTest, PaperCodesOutsideTheTableActAsA4) {
  PlotSetup setup = a4Portrait();
  setup.paper = 7;
  EXPECT_EQ(setup.printableSizeMm().width, 190.0);
  EXPECT_EQ(setup.printableSizeMm().height, 277.0);
  // The setup keeps its 7. The replacement happens where the value is read, so each of these
  // readers has to make it.
  EXPECT_EQ(makePlotPageSetup(setup, true).paperCode, 4);
  const PrintPlacement placement = computePrintPlacement(Aabb2{0, 0, 10, 10}, setup);
  EXPECT_EQ(placement.paperWidthMm, 210.0);
  EXPECT_EQ(placement.paperHeightMm, 297.0);
  // A code within the table passes through unchanged, which shows that 4 is not simply the answer
  // for everything.
  setup.paper = 2;
  EXPECT_EQ(makePlotPageSetup(setup, true).paperCode, 2);
}

TEST(PlotSetupTest, MarginsBeyondTheSheet) {
  PlotSetup setup = a4Portrait();
  setup.marginMm = 200.0;
  // 210 - 2 x 200 is negative, and so is 297 - 2 x 200, so both sides stop at 1 mm. This function
  // does not cap the margin first; with the cap of 100 mm used below it would give 10 and 97.
  EXPECT_EQ(setup.printableSizeMm().width, 1.0);
  EXPECT_EQ(setup.printableSizeMm().height, 1.0);
  EXPECT_EQ(makePlotPageSetup(setup, false).marginMm, 100.0);
  const PrintPlacement placement = computePrintPlacement(Aabb2{0, 0, 10, 10}, setup);
  // Here the margin is capped at 100 mm before it is subtracted: 210 - 200 = 10 and 297 - 200 =
  // 97.
  EXPECT_EQ(placement.printableWidthMm, 10.0);
  EXPECT_EQ(placement.printableHeightMm, 97.0);
  // Negative and NaN margins count as none.
  for (const double margin : {-5.0, kNaN}) {
    setup.marginMm = margin;
    EXPECT_EQ(setup.printableSizeMm().width, 210.0);
    EXPECT_EQ(computePrintPlacement(Aabb2{0, 0, 1, 1}, setup).printableHeightMm, 297.0);
  }
  // The loop ends on NaN, so that is the margin still set here. The page setup hands it on
  // unchanged, while the size functions above read it as none. Reordering the loop's values would
  // break this check.
  EXPECT_TRUE(std::isnan(makePlotPageSetup(setup, false).marginMm));
}

TEST(PlotSetupTest, DenominatorInUse) {
  // Values that are no scale at all, such as zero, negative numbers and NaN, give 100. Positive
  // values outside the range go to its nearer end, 1e-6 or 1e9.
  const struct {
    double stored;
    double used;
  } cases[] = {{0.0, 100.0}, {-5.0, 100.0}, {kNaN, 100.0}, {1e-7, 1e-6}, {5e9, 1e9}, {50.0, 50.0}};
  for (const auto& c : cases) {
    PlotSetup setup;
    setup.storedDenominator = c.stored;
    EXPECT_EQ(setup.scaleDenominator(), c.used) << c.stored;
  }
}

TEST(PlotSetupTest, SettingAFixedScale) {
  PlotSetup setup;
  setup.storedDenominator = 50.0;
  // A value that cannot be used still fixes the scale but leaves the stored denominator as it was.
  setup.setScaleDenominator(kNaN);
  EXPECT_TRUE(setup.scaleFixed);
  EXPECT_EQ(setup.storedDenominator, 50.0);
  setup.setScaleDenominator(-1.0);
  EXPECT_EQ(setup.storedDenominator, 50.0);
  // The setter clamps before storing, so the field itself holds the limit. scaleDenominator
  // applies the same limits again when reading, for values written to the field directly.
  setup.setScaleDenominator(2e9);
  EXPECT_EQ(setup.storedDenominator, 1e9);
  setup.setScaleDenominator(1e-8);
  EXPECT_EQ(setup.storedDenominator, 1e-6);
}

TEST(PlotSetupTest, PageSetupFromTheWindowSetup) {
  PlotSetup setup;  // A3 landscape, auto fit, 1:100, 10 mm, millimetres
  setup.drawingUnit = kDrawingUnitInches;
  const PlotPageSetup page = makePlotPageSetup(setup, true);
  EXPECT_EQ(page.paperCode, 3);
  EXPECT_TRUE(page.landscape);
  EXPECT_EQ(page.marginMm, 10.0);
  EXPECT_TRUE(page.fitToPage);
  // Paper millimetres per drawing unit: one inch is 25.4 mm, divided by the denominator 100.
  EXPECT_DOUBLE_EQ(page.scale, 0.254);
  EXPECT_TRUE(page.centre);
  EXPECT_TRUE(page.applyPlotStyles);
  EXPECT_EQ(page.unitFactor, 25.4);
  EXPECT_FALSE(page.hasWindow);
  setup.scaleFixed = true;
  // Only the fixed scale turns off fitting; the plot style flag simply follows the second
  // argument.
  EXPECT_FALSE(makePlotPageSetup(setup, false).fitToPage);
  EXPECT_FALSE(makePlotPageSetup(setup, false).applyPlotStyles);
}

TEST(PrintPlacementTest, FitAndEffectiveDenominators) {
  PlotSetup setup;
  setup.paper = 3;
  setup.orientation = 1;
  // A box without width still fits by its height: 500 mm over the 277 mm left between the margins
  // gives 1.80505.
  const PrintPlacement placement = computePrintPlacement(Aabb2{0, 0, 0, 500}, setup);
  EXPECT_EQ(placement.paperWidthMm, 420.0);
  EXPECT_EQ(placement.paperHeightMm, 297.0);
  EXPECT_NEAR(placement.fitDenominator, 1.8050541516, 1e-10);
  EXPECT_EQ(placement.effectiveDenominator, placement.fitDenominator);
  EXPECT_EQ(placement.millimetresPerUnit, 1.0);

  // An empty box has nothing to fit and gives 1 instead of a meaningless quotient.
  EXPECT_EQ(computePrintPlacement(Aabb2::empty(), setup).fitDenominator, 1.0);
  setup.setScaleDenominator(250.0);
  const PrintPlacement fixed = computePrintPlacement(Aabb2{0, 0, 0, 500}, setup);
  // Fixing the scale changes only the denominator in use; the fitting one is still computed beside
  // it.
  EXPECT_EQ(fixed.effectiveDenominator, 250.0);
  EXPECT_NEAR(fixed.fitDenominator, 1.8050541516, 1e-10);
  // Metres: 1 unit is 1000 mm of drawing.
  setup.drawingUnit = kDrawingUnitMetres;
  EXPECT_NEAR(computePrintPlacement(Aabb2{0, 0, 0, 0.5}, setup).fitDenominator, 1.8050541516,
              1e-10);
}

TEST(PrintWindowPickTest, TwoCornerPick) {
  PrintWindowPick pick;
  EXPECT_FALSE(pick.completeCornerPick({1, 1}));  // nothing awaited
  // A first corner that is not finite is refused and does not start a pick.
  EXPECT_FALSE(pick.beginCornerPick({kNaN, 0}));
  EXPECT_FALSE(pick.awaitingSecondCorner);
  ASSERT_TRUE(pick.beginCornerPick({10, 20}));
  // The cursor is below and to the left of the first corner, yet the box comes out ordered, so a
  // pick may run in any direction.
  EXPECT_EQ(pick.cornerPreview({0, 0}), (Aabb2{0, 0, 10, 20}));
  EXPECT_FALSE(pick.cornerPreview({kNaN, 0}).isValid());
  // Corners 1e-9 apart on one axis make no window; the pick keeps waiting.
  EXPECT_FALSE(pick.completeCornerPick({10 + 1e-9, 50}));
  EXPECT_TRUE(pick.awaitingSecondCorner);
  EXPECT_FALSE(pick.hasWindow());
  ASSERT_TRUE(pick.completeCornerPick({30, 5}));
  EXPECT_TRUE(pick.hasWindow());
  EXPECT_FALSE(pick.awaitingSecondCorner);
  // The corners (10, 20) and (30, 5) are sorted on each axis: x from 10 to 30, y from 5 to 20.
  EXPECT_EQ(pick.window, (Aabb2{10, 5, 30, 20}));
  // Once the pick is complete there is no first corner waiting, so the preview is an invalid box.
  EXPECT_FALSE(pick.cornerPreview({0, 0}).isValid());
  // A new first corner clears the window.
  ASSERT_TRUE(pick.beginCornerPick({0, 0}));
  EXPECT_FALSE(pick.hasWindow());
}

TEST(PlotSetupTest, StepSettingMovesOneStepAndStopsAtTheEnds) {
  // The row selects the setting and the step its direction. -1 goes towards larger paper, whose
  // codes are lower, and towards smaller denominators.
  struct Case {
    const char* name;
    std::uint8_t paper;
    bool fixed;
    double denominator;
    int row;
    int step;
    std::uint8_t paperAfter;
    double denominatorAfter;
  };
  // A denominator between two steps moves to its neighbour on that side: 150 goes to 100 or 200,
  // and 25000, past the end, goes back to 10000. Auto-fit rows start from the stored denominator,
  // so 1:100 Down gives a fixed 1:200.
  const Case cases[] = {
      {"Up on A0 stays", 0, false, 100, kPlotSettingPaper, -1, 0, 100},
      {"Down on A4 stays", 4, false, 100, kPlotSettingPaper, +1, 4, 100},
      {"wheel away on A3 gives A2", 3, false, 100, kPlotSettingPaper, -1, 2, 100},
      {"a code past A4 steps as A4", 9, false, 100, kPlotSettingPaper, -1, 3, 100},
      {"1:100 Down", 3, false, 100, kPlotSettingScale, +1, 3, 200},
      {"1:100 Up", 3, false, 100, kPlotSettingScale, -1, 3, 50},
      {"1:150 Up", 3, true, 150, kPlotSettingScale, -1, 3, 100},
      {"1:150 Down", 3, true, 150, kPlotSettingScale, +1, 3, 200},
      {"1:10000 Down stays", 3, true, 10000, kPlotSettingScale, +1, 3, 10000},
      {"1:1 Up stays", 3, true, 1, kPlotSettingScale, -1, 3, 1},
      {"past the series Up", 3, true, 25000, kPlotSettingScale, -1, 3, 10000},
      {"zero step", 3, false, 150, kPlotSettingScale, 0, 3, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlotSetup setup;
    setup.paper = c.paper;
    setup.scaleFixed = c.fixed;
    setup.storedDenominator = c.denominator;
    setup.stepSetting(c.row, c.step);
    EXPECT_EQ(setup.paper, c.paperAfter);
    EXPECT_EQ(setup.scaleDenominator(), c.denominatorAfter);
    // Stepping the scale fixes it; nothing else does.
    EXPECT_EQ(setup.scaleFixed, c.fixed || (c.row == kPlotSettingScale && c.step != 0));
  }
}

TEST(PlotSetupTest, StepSettingTogglesOrientationForEitherSign) {
  PlotSetup setup;
  setup.orientation = 1;
  // There are just two orientations, so any step other than zero flips the value, whatever its
  // sign.
  setup.stepSetting(kPlotSettingOrientation, +1);
  EXPECT_EQ(setup.orientation, 0);
  setup.stepSetting(kPlotSettingOrientation, -1);
  EXPECT_EQ(setup.orientation, 1);
  setup.stepSetting(kPlotSettingOrientation, 0);
  EXPECT_EQ(setup.orientation, 1);
}

TEST(PlotSetupTest, EffectiveDenominatorFitsTheWindowUnlessFixed) {
  PlotSetup setup;  // A3 landscape, margin 10, millimetres, auto fit
  // The printable area is 400 x 277 mm, so both sides ask for the same scale: 40000 / 400 and
  // 27700 / 277 are both 100.
  EXPECT_DOUBLE_EQ(setup.effectiveDenominator({40000.0, 27700.0}), 100.0);
  // The taller side decides.
  EXPECT_DOUBLE_EQ(setup.effectiveDenominator({4000.0, 27700.0}), 100.0);
  setup.drawingUnit = kDrawingUnitMetres;
  // 40 units of 1000 mm are again 40000 mm, so the result stays at 100.
  EXPECT_DOUBLE_EQ(setup.effectiveDenominator({40.0, 27.7}), 100.0);
  // No usable window: the stored denominator.
  setup.storedDenominator = 250.0;
  // A window without width counts as unusable here, although computePrintPlacement still fits such
  // a box by its height.
  EXPECT_EQ(setup.effectiveDenominator({0.0, 10.0}), 250.0);
  EXPECT_EQ(setup.effectiveDenominator({kNaN, 10.0}), 250.0);
  setup.scaleFixed = true;
  // The window is usable and would fit at 100, but a fixed scale takes precedence.
  EXPECT_EQ(setup.effectiveDenominator({40.0, 27.7}), 250.0);
}

}  // namespace
}  // namespace kv::ui
