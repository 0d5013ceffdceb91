// ISO sheet sizes and the plot-scale range shared by page setup, printing and the PDF export.
#pragma once

namespace kv {

struct PaperSizeMm {
  double width = 0.0;
  double height = 0.0;
};

// The portrait sheet (short side first) of an ISO A size code: 0 A0, 1 A1, 2 A2, 3 A3; any other
// code is A4.
PaperSizeMm paperSizeMm(int code);

// True when the millimetres per drawing unit are finite, above 0 and at most 1e9.
bool isValidPlotScale(double millimetresPerUnit);

}  // namespace kv
