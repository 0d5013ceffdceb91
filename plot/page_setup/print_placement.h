// How a region of the drawing lands on the sheet: paper, printable area and plot scale.
#pragma once

#include "core/geometry/aabb2.h"
#include "plot/page_setup/plot_setup.h"

namespace kv::ui {

struct PrintPlacement {
  double paperWidthMm = 0.0;  // oriented
  double paperHeightMm = 0.0;
  double printableWidthMm = 0.0;  // sheet less both margins, at least 1 mm
  double printableHeightMm = 0.0;
  // The smallest N at which the bounds fit the printable area at 1:N; at least 1e-9.
  double fitDenominator = 1.0;
  // The setup's denominator when the scale is fixed, else the fit denominator.
  double effectiveDenominator = 1.0;
  double millimetresPerUnit = 1.0;
};

// Places bounds (the print window, or the drawing's visible bounds; may be empty) on the sheet
// of the setup, with the margin clamped to 0..100 mm.
PrintPlacement computePrintPlacement(const Aabb2& bounds, const PlotSetup& setup);

}  // namespace kv::ui
