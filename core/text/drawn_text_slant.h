// The width factor and oblique angle a text is drawn with, within the bounds every output that
// draws them keeps: the screen, snapshots, print and the SVG export.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

inline constexpr double kMinDrawnWidthFactor = 0.01;
inline constexpr double kMaxDrawnWidthFactor = 100.0;
inline constexpr double kMaxDrawnOblique = 1.2;  // radians

// The width factor within 0.01..100; one that is not finite draws as 1.
inline double drawnWidthFactor(double widthFactor) {
  return std::isfinite(widthFactor)
             ? std::clamp(widthFactor, kMinDrawnWidthFactor, kMaxDrawnWidthFactor)
             : 1.0;
}

// How far the upper rows lean forward per unit of height: the tangent of the oblique angle
// within 1.2 radians either way, a turn of it counted once (drawings write 15 degrees back as
// 345); an angle that is not finite draws upright.
inline double drawnObliqueLean(double obliqueAngle) {
  if (!std::isfinite(obliqueAngle)) return 0.0;
  const double withinHalfTurn = std::remainder(obliqueAngle, 2.0 * std::numbers::pi);
  return std::tan(std::clamp(withinHalfTurn, -kMaxDrawnOblique, kMaxDrawnOblique));
}

}  // namespace kv
