// The special doubles tests use: the non-finite values that code must reject or pass through,
// and pi for angles.
#pragma once

#include <limits>
#include <numbers>

namespace kv::test {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kPi = std::numbers::pi;

}  // namespace kv::test
