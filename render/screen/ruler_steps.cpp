// Ruler step functions.
#include "render/screen/ruler_steps.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

constexpr double kMinPixelsPerMm = 1e-12;
// Beyond this zoom the ruler's millimetre steps fall below double resolution.
constexpr double kMaxPixelsPerMm = 1e15;

}  // namespace

bool isNearMultiple(double value, double step) {
  if (!std::isfinite(value) || !(step > 0.0)) return false;
  const double q = std::nearbyint(value / step);
  // The absolute 1e-8 governs steps below 100; above that the tolerance grows with the step, to
  // 1e-6 for 10000.
  return std::fabs(value - q * step) <= std::max(step * 1e-10, 1e-8);
}

int rulerTickLevel(double valueMm) {
  // Tested from the largest step down, because a multiple of 10000 is also one of 1000 and 100.
  if (isNearMultiple(valueMm, 10000.0)) return 3;
  if (isNearMultiple(valueMm, 1000.0)) return 2;
  if (isNearMultiple(valueMm, 100.0)) return 1;
  return 0;
}

double millimetresPerUnit(std::uint8_t unitCode) {
  switch (unitCode) {
    case 1:
      return 10.0;
    case 2:
      return 1000.0;
    case 3:
      return 25.4;
    case 4:
      return 304.8;
    default:
      return 1.0;
  }
}

RulerTickSteps rulerTickSteps(double pixelsPerMm, std::uint8_t unitCode, double targetMinorPixels,
                              double minMajorPixels) {
  if (!std::isfinite(pixelsPerMm) || !(pixelsPerMm > kMinPixelsPerMm) ||
      pixelsPerMm > kMaxPixelsPerMm)
    return {};
  const double mmPerUnit = millimetresPerUnit(unitCode);
  const double pixelsPerUnit = pixelsPerMm * mmPerUnit;
  if (!std::isfinite(pixelsPerUnit) || !(pixelsPerUnit > kMinPixelsPerMm)) return {};
  // The steps are chosen in display units, so ticks fall on round inches or feet, and are turned
  // into millimetres only on return.
  const double target = targetMinorPixels / pixelsPerUnit;
  if (!std::isfinite(target) || !(target > 0.0)) return {};
  const double decade = std::pow(10.0, std::floor(std::log10(target)));
  if (!std::isfinite(decade) || !(decade > 0.0)) return {};

  double minor = decade * 10.0;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    // The slack keeps rounding error from pushing an exact match to the next factor. At 0.5 pixels
    // per mm and a 10 pixel target, the target is 20 mm, the decade 10 and the minor step 20.
    if (decade * factor >= target * 0.9999999999) {
      minor = decade * factor;
      break;
    }
  }
  // Stays at 100 minor steps when no factor is long enough. For a minor step of 20 mm at 0.5
  // pixels per mm and a minimum of 80 pixels, factor 5 gives 50 pixels and factor 10 gives 100, so
  // the major step is 200 mm.
  double major = minor * 100.0;
  for (const double factor : {2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
    if (minor * factor * pixelsPerUnit >= minMajorPixels) {
      major = minor * factor;
      break;
    }
  }
  return {mmPerUnit * minor, mmPerUnit * major, minor, major};
}

}  // namespace kv::ui
