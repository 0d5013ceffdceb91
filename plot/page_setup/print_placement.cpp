/*
 * Works out the sheet, its printable area and the scale for one region of the drawing. Paper,
 * margin and unit come through makePlotPageSetup, so they carry the same corrections as a plot
 * job, while the fixed denominator is read from the setup itself. The fit is computed even when
 * the scale is fixed.
 */
#include "plot/page_setup/print_placement.h"

#include <algorithm>
#include <cmath>

#include "core/units/paper_size.h"

namespace kv::ui {
namespace {

// Degenerate bounds still get a finite, positive scale.
constexpr double kMinExtent = 1e-9;
constexpr double kMinFitDenominator = 1e-9;

}  // namespace

PrintPlacement computePrintPlacement(const Aabb2& bounds, const PlotSetup& setup) {
  const PlotPageSetup page = makePlotPageSetup(setup, false);
  double denominator = setup.scaleDenominator();
  if (!std::isfinite(denominator) || denominator <= 1e-9) denominator = 100.0;

  PrintPlacement placement;
  const PaperSizeMm sheet = paperSizeMm(page.paperCode);
  placement.paperWidthMm = page.landscape ? sheet.height : sheet.width;
  placement.paperHeightMm = page.landscape ? sheet.width : sheet.height;
  // A NaN margin passes the page setup's clamp; it counts as no margin here.
  const double margin = page.marginMm > 0.0 ? page.marginMm : 0.0;
  placement.printableWidthMm = std::max(placement.paperWidthMm - 2.0 * margin, 1.0);
  placement.printableHeightMm = std::max(placement.paperHeightMm - 2.0 * margin, 1.0);
  const double unit = isValidPlotScale(page.unitFactor) ? page.unitFactor : 1.0;
  placement.millimetresPerUnit = unit;

  double fit = 1.0;
  // Empty bounds, with a maximum below its minimum, and NaN bounds fail this test and keep a fit
  // of 1.
  if (bounds.maxX >= bounds.minX && bounds.maxY >= bounds.minY) {
    // A single point or a straight line has a side of zero length, which is raised to 1e-9.
    const double width = std::max(bounds.maxX - bounds.minX, kMinExtent);
    const double height = std::max(bounds.maxY - bounds.minY, kMinExtent);
    fit = std::max(width * unit / placement.printableWidthMm,
                   height * unit / placement.printableHeightMm);
  }
  placement.fitDenominator = std::max(fit, kMinFitDenominator);
  placement.effectiveDenominator = setup.scaleFixed ? denominator : placement.fitDenominator;
  return placement;
}

}  // namespace kv::ui
