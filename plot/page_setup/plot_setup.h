// The window's page setup for printing and PDF plotting, and the page settings it hands to the
// PDF export and the print job.
#pragma once

#include <cstdint>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// Drawing unit codes of a page setup.
inline constexpr std::uint8_t kDrawingUnitUnspecified = 0;
inline constexpr std::uint8_t kDrawingUnitMillimetres = 1;
inline constexpr std::uint8_t kDrawingUnitMetres = 2;
inline constexpr std::uint8_t kDrawingUnitInches = 3;
inline constexpr std::uint8_t kDrawingUnitFeet = 4;

// The page settings of one PDF export or print job.
struct PlotPageSetup {
  std::int32_t paperCode = 4;  // ISO A size code: 0 A0 .. 3 A3, any other value A4
  bool landscape = true;
  double marginMm = 10.0;  // on every side of the sheet
  // The scale fits the plotted region into the printable area; when false the next field is
  // the scale.
  bool fitToPage = true;
  double scale = 1.0;  // paper millimetres per drawing unit
  // The scaled region is centred in the printable area; when false it starts at the margin.
  bool centre = true;
  bool applyPlotStyles = true;
  // Millimetres per drawing unit; must pass isValidPlotScale for the page to be placed.
  double unitFactor = 1.0;
  Aabb2 window;            // read only while hasWindow is set
  bool hasWindow = false;  // without a window the drawing's extents are plotted
};

namespace ui {

struct PrintableSize {
  double width = 0.0;
  double height = 0.0;
};

// The window's page setup; the main window starts with A3, landscape, auto fit, 1:100, a 10 mm
// margin and millimetres. A print preset stores the same six fields.
struct PlotSetup {
  std::uint8_t paper = 3;            // ISO A size code; any value above 4 is read as A4
  std::uint8_t orientation = 1;      // 1 landscape, any other value portrait
  bool scaleFixed = false;           // false: the scale is fitted to the paper
  double storedDenominator = 100.0;  // N of 1:N as stored; read through scaleDenominator
  double marginMm = 10.0;
  std::uint8_t drawingUnit = kDrawingUnitMillimetres;

  // Millimetres per drawing unit: metres 1000, inches 25.4, feet 304.8, anything else 1.
  double unitMillimetres() const;
  // The stored denominator, or 100 when it is not finite or not above 1e-9, clamped to
  // [1e-6, 1e9].
  double scaleDenominator() const;
  // Fixes the scale; a value that is not finite or not above 1e-9 keeps the stored one.
  void setScaleDenominator(double denominator);
  // The sheet less twice the margin (negative or NaN counts as 0), each side at least 1 mm.
  PrintableSize printableSizeMm() const;
  // The printable area in drawing units at the current scale.
  Vec2 printableExtent() const;
  // The denominator a plot of a print window of this size uses: the fixed one, or the smallest
  // 1:N at which the window fits the printable area (the stored one for an empty window).
  double effectiveDenominator(Vec2 windowSize) const;
  // One step of a setting row: 0 paper (negative towards A0, no wrap), 1 scale (fixed, to the
  // neighbouring value of the 1-2-5 series), 2 orientation (toggled whatever the sign); a step
  // of 0 changes nothing.
  void stepSetting(int row, int step);
};

// The setting rows stepSetting knows.
inline constexpr int kPlotSettingPaper = 0;
inline constexpr int kPlotSettingScale = 1;
inline constexpr int kPlotSettingOrientation = 2;

// The page settings of a plot from the window's setup; the caller copies a print window in.
PlotPageSetup makePlotPageSetup(const PlotSetup& setup, bool plotStyles);

}  // namespace ui
}  // namespace kv
