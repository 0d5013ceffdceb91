// The 2D affine map that places block instances, references, CAD sources and clip regions,
// and the homogeneous 3x3 matrix in which the geometry commands state their transforms.
#pragma once

#include <cmath>
#include <optional>
#include <span>

#include "core/geometry/vec2.h"

namespace kv {

// Row-major homogeneous 2D transform; the last row is (0, 0, 1).
struct Matrix3 {
  double m[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

  static constexpr Matrix3 translation(Vec2 v) {
    Matrix3 result;
    result.m[0][2] = v.x;
    result.m[1][2] = v.y;
    return result;
  }

  // Uniform scaling by factor with the base point fixed.
  static constexpr Matrix3 scalingAbout(Vec2 base, double factor) {
    Matrix3 result;
    result.m[0][0] = factor;
    result.m[1][1] = factor;
    result.m[0][2] = (1.0 - factor) * base.x;
    result.m[1][2] = (1.0 - factor) * base.y;
    return result;
  }

  // Counter-clockwise rotation by angle radians about the base point.
  static Matrix3 rotationAbout(Vec2 base, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Matrix3 result;
    result.m[0][0] = c;
    result.m[0][1] = -s;
    result.m[0][2] = base.x - base.x * c + base.y * s;
    result.m[1][0] = s;
    result.m[1][1] = c;
    result.m[1][2] = base.y - base.x * s - base.y * c;
    return result;
  }

  // Reflection about the line through a and b. Points 1e-15 or less apart give a zero direction,
  // which makes it the half turn about a.
  static Matrix3 mirrorAbout(Vec2 a, Vec2 b) {
    const double dxRaw = b.x - a.x;
    const double dyRaw = b.y - a.y;
    const double len = std::sqrt(dxRaw * dxRaw + dyRaw * dyRaw);
    const double dx = len > 1e-15 ? dxRaw / len : 0.0;
    const double dy = len > 1e-15 ? dyRaw / len : 0.0;
    Matrix3 result;
    result.m[0][0] = 2.0 * dx * dx - 1.0;
    result.m[0][1] = 2.0 * dx * dy;
    result.m[1][0] = 2.0 * dx * dy;
    result.m[1][1] = 2.0 * dy * dy - 1.0;
    result.m[0][2] = a.x - result.m[0][0] * a.x - result.m[0][1] * a.y;
    result.m[1][2] = a.y - result.m[1][0] * a.x - result.m[1][1] * a.y;
    return result;
  }

  // The affine image of a point, unquantised; row 2 is never read.
  constexpr Vec2 apply(Vec2 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]};
  }
};

// (tx, ty) is the image of the origin, (m00, m10) of the unit x axis, (m01, m11) of the unit
// y axis. Every formula keeps one evaluation order, without fused multiply-add, because the
// vector kernels must reproduce these results bit for bit.
struct AffineFunction2D {
  double tx = 0.0;
  double ty = 0.0;
  double m00 = 1.0;
  double m10 = 0.0;
  double m01 = 0.0;
  double m11 = 1.0;

  constexpr Vec2 apply(Vec2 p) const {
    return {(p.x * m00 + tx) + p.y * m01, (p.x * m10 + ty) + p.y * m11};
  }

  // The linear part only, for directions.
  constexpr Vec2 applyLinear(Vec2 v) const {
    return {v.y * m01 + v.x * m00, v.y * m11 + v.x * m10};
  }

  // The map that applies inner first, then outer.
  static constexpr AffineFunction2D compose(const AffineFunction2D& outer,
                                            const AffineFunction2D& inner) {
    AffineFunction2D r;
    r.tx = (inner.tx * outer.m00 + outer.tx) + inner.ty * outer.m01;
    r.ty = (inner.tx * outer.m10 + outer.ty) + inner.ty * outer.m11;
    r.m00 = inner.m00 * outer.m00 + inner.m10 * outer.m01;
    r.m10 = inner.m10 * outer.m11 + inner.m00 * outer.m10;
    r.m01 = inner.m01 * outer.m00 + inner.m11 * outer.m01;
    r.m11 = inner.m11 * outer.m11 + inner.m01 * outer.m10;
    return r;
  }

  static constexpr AffineFunction2D translation(Vec2 v) { return {v.x, v.y, 1.0, 0.0, 0.0, 1.0}; }

  static constexpr AffineFunction2D fromMatrix3(const Matrix3& matrix) {
    return {matrix.m[0][2], matrix.m[1][2], matrix.m[0][0],
            matrix.m[1][0], matrix.m[0][1], matrix.m[1][1]};
  }

  // Empty when the determinant is not finite or at most 1e-18 in size. The threshold is
  // absolute: a placement that scales both axes by 1e-10 has no inverse.
  std::optional<AffineFunction2D> inverse() const {
    const double det = m11 * m00 - m01 * m10;
    if (!std::isfinite(det) || std::fabs(det) <= 1e-18) return std::nullopt;
    const double r = 1.0 / det;
    AffineFunction2D inv;
    inv.m00 = r * m11;
    inv.m10 = -m10 * r;
    inv.m01 = -m01 * r;
    inv.m11 = r * m00;
    inv.tx = -(ty * inv.m01 + tx * inv.m00);
    inv.ty = -(ty * inv.m11 + tx * inv.m10);
    return inv;
  }

  // Maps input[i] to output[i] for i below the smaller span size; later outputs are untouched.
  // Large batches take the vector kernel when the processor and the switches allow it.
  static void transformPoints(const AffineFunction2D& map, std::span<const Vec2> input,
                              std::span<Vec2> output);

  friend constexpr bool operator==(const AffineFunction2D&, const AffineFunction2D&) = default;
};

}  // namespace kv
