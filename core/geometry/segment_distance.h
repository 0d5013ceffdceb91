// Distance from a point to a segment, in double precision (selection) and from
// single-precision points (editing commands).
#pragma once

#include <algorithm>
#include <cmath>

#include "core/geometry/vec2.h"

namespace kv {

struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;
};

inline double pointSegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = d.y * d.y + d.x * d.x;
  if (len2 < 1e-18) return distance(p, a);
  const double t = std::clamp(((p.y - a.y) * d.y + (p.x - a.x) * d.x) / len2, 0.0, 1.0);
  return distance(p, a + d * t);
}

// The selection tests' distance: a segment of squared length at most 1e-24 is its start point.
inline double distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = lengthSquared(d);
  if (len2 <= 1e-24) return distance(p, a);
  const double t = std::clamp(dot(p - a, d) / len2, 0.0, 1.0);
  return distance(p, a + d * t);
}

// Differences are formed in single precision and widened; the projection is done in double.
inline double pointSegmentDistanceF(Vec2f p, Vec2f a, Vec2f b) {
  const double dx = static_cast<double>(b.x - a.x);
  const double dy = static_cast<double>(b.y - a.y);
  const double px = static_cast<double>(p.x - a.x);
  const double py = static_cast<double>(p.y - a.y);
  const double len2 = dy * dy + dx * dx;
  if (len2 < 1e-12) return std::hypot(px, py);
  const double t = std::clamp((py * dy + px * dx) / len2, 0.0, 1.0);
  const double qx = static_cast<double>(a.x) + t * dx;
  const double qy = static_cast<double>(a.y) + t * dy;
  return std::hypot(static_cast<double>(p.x) - qx, static_cast<double>(p.y) - qy);
}

}  // namespace kv
