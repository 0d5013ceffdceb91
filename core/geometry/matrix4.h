// A 4 by 4 matrix kept as 16 doubles in order, for 3D transforms carried through 2D drawings.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "core/geometry/vec3.h"

namespace kv {

using Matrix4 = std::array<double, 16>;

// False when any of the 16 values is infinite or NaN.
inline bool isFiniteMatrix4(const Matrix4& matrix) {
  return std::all_of(matrix.begin(), matrix.end(), [](double v) { return std::isfinite(v); });
}

// Row-major: a * b applies b first to a column point.
inline Matrix4 multiplyMatrix4(const Matrix4& a, const Matrix4& b) {
  Matrix4 r{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k)
        sum += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  }
  return r;
}

// The homogeneous image of p under a row-major matrix; none when it is not finite or has no
// finite division.
inline std::optional<Vec3> transformPointMatrix4(const Matrix4& m, Vec3 p) {
  const double x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
  const double y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
  const double z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
  const double w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
  if (w == 0.0 || !std::isfinite(w)) return std::nullopt;
  const Vec3 q = w == 1.0 ? Vec3{x, y, z} : Vec3{x / w, y / w, z / w};
  if (!isFinite(q)) return std::nullopt;
  return q;
}

}  // namespace kv
