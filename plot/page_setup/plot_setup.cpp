#include "plot/page_setup/plot_setup.h"

#include <algorithm>
#include <cmath>

#include "core/units/paper_size.h"

namespace kv::ui {
namespace {

constexpr double kMinDenominator = 1e-6;
constexpr double kMaxDenominator = 1e9;
// Smaller stored values are unusable, not merely tiny scales.
constexpr double kUsableDenominator = 1e-9;
constexpr double kFallbackDenominator = 100.0;

bool isUsableDenominator(double value) {
  return std::isfinite(value) && value > kUsableDenominator;
}

}  // namespace

double PlotSetup::unitMillimetres() const {
  switch (drawingUnit) {
    case kDrawingUnitMetres:
      return 1000.0;
    case kDrawingUnitInches:
      return 25.4;
    case kDrawingUnitFeet:
      return 304.8;
    default:
      return 1.0;
  }
}

double PlotSetup::scaleDenominator() const {
  const double value =
      isUsableDenominator(storedDenominator) ? storedDenominator : kFallbackDenominator;
  return std::clamp(value, kMinDenominator, kMaxDenominator);
}

void PlotSetup::setScaleDenominator(double denominator) {
  scaleFixed = true;
  if (isUsableDenominator(denominator)) {
    storedDenominator = std::clamp(denominator, kMinDenominator, kMaxDenominator);
  }
}

PrintableSize PlotSetup::printableSizeMm() const {
  const PaperSizeMm sheet = paperSizeMm(paper);
  const bool landscape = orientation == 1;
  const double width = landscape ? sheet.height : sheet.width;
  const double height = landscape ? sheet.width : sheet.height;
  const double margin = marginMm > 0.0 ? marginMm : 0.0;  // NaN fails the test too
  return {std::max(width - 2.0 * margin, 1.0), std::max(height - 2.0 * margin, 1.0)};
}

Vec2 PlotSetup::printableExtent() const {
  const PrintableSize size = printableSizeMm();
  const double unitsPerMm = scaleDenominator() / unitMillimetres();
  return {size.width * unitsPerMm, size.height * unitsPerMm};
}

PlotPageSetup makePlotPageSetup(const PlotSetup& setup, bool plotStyles) {
  PlotPageSetup page;
  page.paperCode = setup.paper <= 3 ? setup.paper : 4;
  page.landscape = setup.orientation == 1;
  // std::clamp passes a NaN margin through unchanged.
  page.marginMm = std::clamp(setup.marginMm, 0.0, 100.0);
  page.fitToPage = !setup.scaleFixed;
  page.scale = setup.unitMillimetres() / std::max(setup.scaleDenominator(), 1e-12);
  page.centre = true;
  page.applyPlotStyles = plotStyles;
  page.unitFactor = setup.unitMillimetres();
  page.hasWindow = false;
  return page;
}

}  // namespace kv::ui
