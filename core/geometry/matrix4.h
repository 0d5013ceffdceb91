// A 4 by 4 matrix kept as 16 doubles in order, for 3D transforms carried through 2D drawings.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

using Matrix4 = std::array<double, 16>;

// False when any of the 16 values is infinite or NaN.
inline bool isFiniteMatrix4(const Matrix4& matrix) {
  return std::all_of(matrix.begin(), matrix.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace kv
