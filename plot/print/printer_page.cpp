/*
 * Computes where a drawing lands on a printer's sheet from its arguments alone, keeping no state.
 * The margins and the printable area give a pixel rectangle, that rectangle and the drawing's
 * bounds give a scale, and the scale gives the window in drawing units. A result is usable only
 * when its ok flag is set, which happens in the last step.
 */
#include "plot/print/printer_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/units/paper_size.h"
#include "plot/page_setup/plot_setup.h"

namespace kv {
namespace {

constexpr double kMillimetresPerInch = 25.4;

bool boundsOrdered(const Aabb2& bounds) {
  return bounds.minX <= bounds.maxX && bounds.minY <= bounds.maxY;
}

// The 5 % share takes over above 160 mm: a side of 100 mm may differ by 8 mm, one of 297 mm by
// 14.85 mm.
bool withinPaperTolerance(double measuredMm, double askedMm) {
  return std::abs(measuredMm - askedMm) <= std::max(8.0, askedMm * 0.05);
}

}  // namespace

bool printerMetricsUsable(const PrinterPageMetrics& metrics) {
  return metrics.physicalWidth > 0.0 && metrics.physicalHeight > 0.0 && metrics.dpiX > 0.0 &&
         metrics.dpiY > 0.0 && metrics.printableRight > metrics.physicalOffsetX &&
         metrics.printableBottom > metrics.physicalOffsetY;
}

bool printerAcceptedPaper(const PrinterPageMetrics& metrics, const PlotPageSetup& setup) {
  const PaperSizeMm paper = paperSizeMm(setup.paperCode);
  double width = paper.width;
  double height = paper.height;
  if (setup.landscape) std::swap(width, height);
  return withinPaperTolerance(metrics.physicalWidth / metrics.dpiX * kMillimetresPerInch, width) &&
         withinPaperTolerance(metrics.physicalHeight / metrics.dpiY * kMillimetresPerInch, height);
}

PrinterPagePlacement placeOnPrinterPage(const Aabb2& bounds, const PlotPageSetup& setup,
                                        const PrinterPageMetrics& metrics) {
  PrinterPagePlacement placement;
  if (!boundsOrdered(bounds) || !printerMetricsUsable(metrics)) return placement;

  const double margin = std::max(0.0, setup.marginMm);
  const double mx = margin * metrics.dpiX / kMillimetresPerInch;
  const double my = margin * metrics.dpiY / kMillimetresPerInch;
  // Margins count from the sheet's edge, so the larger of margin and unprintable strip wins. A 5
  // mm margin at 600 dpi is about 118 pixels and replaces a strip of 100.
  const double left = std::max(mx, metrics.physicalOffsetX);
  const double top = std::max(my, metrics.physicalOffsetY);
  const double right = std::min(metrics.physicalWidth - mx, metrics.printableRight);
  const double bottom = std::min(metrics.physicalHeight - my, metrics.printableBottom);
  placement.pageLeft = left;
  placement.pageTop = top;
  placement.pageRight = right;
  placement.pageBottom = bottom;
  if (left >= right || top >= bottom || !isValidPlotScale(setup.unitFactor)) return placement;

  const double printableW = std::max(0.0, right - left) / metrics.dpiX * kMillimetresPerInch;
  const double printableH = std::max(0.0, bottom - top) / metrics.dpiY * kMillimetresPerInch;
  // A drawing without width or height, such as a straight line, keeps a tiny extent so that the
  // fit never divides by zero.
  const double w = std::max(1e-12, bounds.maxX - bounds.minX);
  const double h = std::max(1e-12, bounds.maxY - bounds.minY);
  // The tighter side decides the fit: 1000 x 700 units on 200 x 280 mm give min(0.4, 0.2) = 0.2 mm
  // per unit.
  const double s = setup.fitToPage ? std::min(printableH / h, printableW / w) : setup.scale;
  if (!std::isfinite(s) || s <= 1e-15) {
    // No page rectangle either: nothing can be drawn at this scale.
    placement.pageLeft = placement.pageTop = placement.pageRight = placement.pageBottom = 0.0;
    return placement;
  }

  placement.scale = s;
  placement.pixelsPerUnitX = metrics.dpiX * s / kMillimetresPerInch;
  placement.pixelsPerUnitY = metrics.dpiY * s / kMillimetresPerInch;
  placement.unitsPerDip = kMillimetresPerInch / (s * 96.0);
  const double windowW = printableW / s;
  const double windowH = printableH / s;
  double windowLeft = bounds.minX;
  double windowBottom = bounds.minY;
  if (setup.centre) {
    windowLeft = (bounds.minX + bounds.maxX) / 2.0 - windowW / 2.0;
    windowBottom = (bounds.minY + bounds.maxY) / 2.0 - windowH / 2.0;
  }
  placement.window = Aabb2{windowLeft, windowBottom, windowLeft + windowW, windowBottom + windowH};
  // A fitted drawing fills the window exactly on one side, so the slack keeps rounding from
  // reporting it as clipped.
  placement.clipped = w > windowW * 1.000000001 || h > windowH * 1.000000001;
  placement.ok = boundsOrdered(placement.window);
  return placement;
}

}  // namespace kv
