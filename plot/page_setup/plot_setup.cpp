/*
 * Turns a page setup into the figures a plot works with: millimetres per unit, a bounded scale
 * denominator, the printable area and the denominator that fits a window. Stored fields may hold
 * unusable values, so they are corrected when read instead of being rewritten. The size and extent
 * methods build on one another, and makePlotPageSetup copies the corrected values into the
 * settings of a single job.
 */
#include "plot/page_setup/plot_setup.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/units/paper_size.h"

namespace kv::ui {
namespace {

constexpr double kMinDenominator = 1e-6;
constexpr double kMaxDenominator = 1e9;
// Smaller stored values are unusable, not merely tiny scales.
constexpr double kUsableDenominator = 1e-9;
constexpr double kFallbackDenominator = 100.0;

// The denominators the scale row steps through.
constexpr std::array<double, 16> kScaleSteps{1,   2,   5,   10,   20,   50,   100,  200,
                                             300, 500, 600, 1000, 1500, 2000, 5000, 10000};
// A denominator this close to a step counts as that step.
constexpr double kStepTolerance = 1e-12;
constexpr std::uint8_t kLargestPaper = 0;   // A0
constexpr std::uint8_t kSmallestPaper = 4;  // A4

// std::clamp would pass a NaN through and turn infinity into the upper limit, so both are refused
// here.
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

// Two stages: 1e-10 is unusable and becomes 100, while 1e-8 is usable and is only raised to 1e-6.
double PlotSetup::scaleDenominator() const {
  const double value =
      isUsableDenominator(storedDenominator) ? storedDenominator : kFallbackDenominator;
  return std::clamp(value, kMinDenominator, kMaxDenominator);
}

void PlotSetup::setScaleDenominator(double denominator) {
  // Set before the test, so an unusable value still ends auto fit and the old denominator applies.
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
  // The 1 mm floor keeps later divisions by these sides from meeting zero or a negative number
  // when the margins use up the sheet.
  return {std::max(width - 2.0 * margin, 1.0), std::max(height - 2.0 * margin, 1.0)};
}

Vec2 PlotSetup::printableExtent() const {
  const PrintableSize size = printableSizeMm();
  // A3 landscape with 10 mm margins leaves 400 by 277 mm; in metres at 1:100 that is 0.1 unit per
  // mm, so 40 by 27.7 units.
  const double unitsPerMm = scaleDenominator() / unitMillimetres();
  return {size.width * unitsPerMm, size.height * unitsPerMm};
}

double PlotSetup::effectiveDenominator(Vec2 windowSize) const {
  if (scaleFixed) return scaleDenominator();
  const double w = windowSize.x;
  const double h = windowSize.y;
  if (!(w > 0.0 && h > 0.0 && std::isfinite(w) && std::isfinite(h))) return scaleDenominator();
  const PrintableSize printable = printableSizeMm();
  const double unit = unitMillimetres();
  // The side needing the larger denominator decides: 50 by 20 metres on 400 by 277 mm needs 125
  // across and about 72.2 down, so 125.
  return std::max(unit * h / printable.height, unit * w / printable.width);
}

void PlotSetup::stepSetting(int row, int step) {
  if (step == 0) return;
  switch (row) {
    case kPlotSettingPaper: {
      // Codes above 4 are brought to 4 first, so a stored 9 stepped towards A0 gives 3.
      const int code = std::min<int>(paper, kSmallestPaper) + (step > 0 ? 1 : -1);
      paper = static_cast<std::uint8_t>(std::clamp<int>(code, kLargestPaper, kSmallestPaper));
      return;
    }
    case kPlotSettingScale: {
      const double current = scaleDenominator();
      double next = step > 0 ? kScaleSteps.back() : kScaleSteps.front();
      if (step > 0) {
        const auto above = std::find_if(kScaleSteps.begin(), kScaleSteps.end(), [&](double value) {
          return value > current + kStepTolerance;
        });
        if (above != kScaleSteps.end()) next = *above;
      } else {
        // Searched from the back to find the largest step below: 150 goes down to 100, and 100 to
        // 50.
        const auto below =
            std::find_if(kScaleSteps.rbegin(), kScaleSteps.rend(),
                         [&](double value) { return value < current - kStepTolerance; });
        if (below != kScaleSteps.rend()) next = *below;
      }
      setScaleDenominator(next);
      return;
    }
    case kPlotSettingOrientation:
      orientation = orientation == 1 ? 0 : 1;
      return;
    default:
      return;
  }
}

PlotPageSetup makePlotPageSetup(const PlotSetup& setup, bool plotStyles) {
  PlotPageSetup page;
  page.paperCode = setup.paper <= 3 ? setup.paper : 4;
  page.landscape = setup.orientation == 1;
  // std::clamp passes a NaN margin through unchanged.
  page.marginMm = std::clamp(setup.marginMm, 0.0, 100.0);
  page.fitToPage = !setup.scaleFixed;
  // Metres at 1:100 give 1000 / 100 = 10 mm of paper per unit.
  page.scale = setup.unitMillimetres() / std::max(setup.scaleDenominator(), 1e-12);
  page.centre = true;
  page.applyPlotStyles = plotStyles;
  page.unitFactor = setup.unitMillimetres();
  page.hasWindow = false;
  return page;
}

}  // namespace kv::ui
