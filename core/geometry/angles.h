// Angle unit conversion.
#pragma once

#include <numbers>

namespace kv {

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

}  // namespace kv
