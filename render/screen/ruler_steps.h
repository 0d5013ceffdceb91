// Ruler tick grading and the minor and major tick steps for a zoom and display unit.
#pragma once

#include <cstdint>

namespace kv::ui {

// Minor and major steps in millimetres, then in display units; all 0 when none could be chosen.
struct RulerTickSteps {
  double minorMm = 0.0;
  double majorMm = 0.0;
  double minorUnits = 0.0;
  double majorUnits = 0.0;
};

// True when `value` lies within max(step * 1e-10, 1e-8) of a multiple of `step`.
bool isNearMultiple(double value, double step);

// 3 for multiples of 10000 mm, 2 of 1000, 1 of 100, else 0.
int rulerTickLevel(double valueMm);

// Millimetres in one display unit: 1 cm, 2 m, 3 inch, 4 foot; any other code millimetres.
double millimetresPerUnit(std::uint8_t unitCode);

// The 1-2-5 minor step nearest above `targetMinorPixels` and the first major multiple that is
// at least `minMajorPixels` long on screen.
RulerTickSteps rulerTickSteps(double pixelsPerMm, std::uint8_t unitCode, double targetMinorPixels,
                              double minMajorPixels);

}  // namespace kv::ui
