// Rounding rules through which coordinates are stored: every drawing coordinate is a multiple
// of 1e-6, rounded half to even on the quotient.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/geometry/vec2.h"

namespace kv {

// The nearest multiple of step, as a count of steps, ties to even. Empty for a non-finite
// value or step, a step that is not positive, or a quotient outside the signed 64-bit range.
inline std::optional<std::int64_t> quantizeRoundHalfEven(double value, double step) {
  if (!std::isfinite(value) || !std::isfinite(step) || !(step > 0.0)) return std::nullopt;
  constexpr double kTwoPow63 = 9223372036854775808.0;
  const double q = value / step;
  // -2^63 itself is representable; an overflowed quotient is infinite and fails here too.
  if (!(q >= -kTwoPow63 && q < kTwoPow63)) return std::nullopt;
  const double d = std::floor(q);
  const double frac = q - d;
  const auto whole = static_cast<std::int64_t>(d);
  if (frac < 0.5) return whole;
  if (frac > 0.5 || (whole & 1) != 0) {
    if (whole == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return whole + 1;
  }
  return whole;
}

// count x step by one multiplication (not division by a reciprocal); a count of 0 gives +0.0.
inline double snapToStep(double value, double step) {
  const std::optional<std::int64_t> count = quantizeRoundHalfEven(value, step);
  if (!count) return value;
  return static_cast<double>(*count) * step;
}

// The stored form of a coordinate; NaN and infinities pass through unchanged.
inline double quantizeCoordinate(double x) {
  return snapToStep(x, 1e-6);
}

// The stored form of a point: each coordinate through quantizeCoordinate.
inline Vec2 quantizePoint(Vec2 p) {
  return {quantizeCoordinate(p.x), quantizeCoordinate(p.y)};
}

}  // namespace kv
