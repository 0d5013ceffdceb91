// The printer's sheet in device pixels and where a drawing lands on it: the page metrics a
// queue reports, the check that it took the paper asked for, and the placement of the drawing.
#pragma once

#include "core/geometry/aabb2.h"

namespace kv {

struct PlotPageSetup;

// The printer's page geometry in device pixels.
struct PrinterPageMetrics {
  double physicalWidth = 0.0;  // the whole sheet
  double physicalHeight = 0.0;
  double physicalOffsetX = 0.0;  // the printable area's top-left corner on the sheet
  double physicalOffsetY = 0.0;
  double printableRight = 0.0;  // the printable area's right and bottom edges on the sheet
  double printableBottom = 0.0;
  double dpiX = 0.0;
  double dpiY = 0.0;
};

// Where the drawing goes on the sheet.
struct PrinterPagePlacement {
  bool ok = false;
  // At the chosen scale the drawing is larger than the printable area.
  bool clipped = false;
  Aabb2 window;  // the drawing-space rectangle the page shows
  // The page rectangle in device pixels from the sheet's top-left corner: the printable area
  // less the margins.
  double pageLeft = 0.0;
  double pageTop = 0.0;
  double pageRight = 0.0;
  double pageBottom = 0.0;
  double scale = 0.0;  // paper millimetres per drawing unit
  double pixelsPerUnitX = 0.0;
  double pixelsPerUnitY = 0.0;
  double unitsPerDip = 0.0;  // drawing units per 1/96 inch
};

// Where bounds go on the sheet of metrics under the setup's margin, scale and centring.
PrinterPagePlacement placeOnPrinterPage(const Aabb2& bounds, const PlotPageSetup& setup,
                                        const PrinterPageMetrics& metrics);

// False when the metrics cannot describe a page: no sheet or resolution, or a printable area
// that starts at or past its own edge.
bool printerMetricsUsable(const PrinterPageMetrics& metrics);

// Whether the sheet of metrics is the setup's paper (landscape swaps it), within max(8 mm, 5%)
// on each side: a driver that kept another paper fails.
bool printerAcceptedPaper(const PrinterPageMetrics& metrics, const PlotPageSetup& setup);

}  // namespace kv
