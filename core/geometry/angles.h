// Angle units, one turn, and the reduction of an angle into one turn.
#pragma once

#include <cmath>
#include <numbers>

namespace kv {

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The angle reduced into [0, 2 pi).
inline double reduceAngle(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r < 0.0) r += kTwoPi;
  if (r >= kTwoPi) r = 0.0;
  return r;
}

}  // namespace kv
