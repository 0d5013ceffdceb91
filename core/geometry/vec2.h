// A 2D point or vector and the arithmetic every geometric routine builds on.
#pragma once

#include <cmath>

namespace kv {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  constexpr Vec2() = default;
  constexpr Vec2(double xValue, double yValue) : x(xValue), y(yValue) {}

  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

inline constexpr Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline constexpr Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline constexpr Vec2 operator*(Vec2 v, double s) {
  return {v.x * s, v.y * s};
}

// The y products come first: results are pinned bit for bit, and vector kernels repeat this order.
inline constexpr double dot(Vec2 a, Vec2 b) {
  return a.y * b.y + a.x * b.x;
}
inline constexpr double lengthSquared(Vec2 v) {
  return v.y * v.y + v.x * v.x;
}

// The z component of the 3D cross product: twice the signed area of the triangle (0, a, b).
inline constexpr double cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}

inline bool isFinite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// A plain square root, not hypot: overflow for huge components is accepted.
inline double length(Vec2 v) {
  return std::sqrt(lengthSquared(v));
}

inline double distance(Vec2 a, Vec2 b) {
  const double dy = a.y - b.y;
  const double dx = a.x - b.x;
  return std::sqrt(dy * dy + dx * dx);
}

// The unit vector along v, or (0, 0) when v is too short (or NaN) to have a direction.
inline Vec2 normalized(Vec2 v) {
  const double len = length(v);
  if (!(len > 1e-15)) return {0.0, 0.0};
  return {v.x / len, v.y / len};
}

// Equal within 1e-9 per axis and 1e-9 in distance; any non-finite difference is unequal.
inline bool nearlyEqual(Vec2 a, Vec2 b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  return std::fabs(dx) <= 1e-9 && std::fabs(dy) <= 1e-9 && dx * dx + dy * dy <= 1e-18;
}

}  // namespace kv
