// Ear clipping: repeatedly cut off the first convex corner that holds no other vertex.
#include "core/polygon/triangulate_polygon.h"

#include "core/polygon/polygon_clip.h"

namespace kv {

namespace {

// A corner is convex only when its cross product clears this, so flat corners are never ears.
constexpr double kConvexTolerance = 1e-10;
// Side values within this of zero put a vertex on the candidate triangle's edge.
constexpr double kInsideTolerance = 1e-10;
// A vertex this close (squared) to a corner of the candidate is that corner, not an obstacle.
constexpr double kSameVertexDistanceSquared = 1e-20;

}  // namespace

bool triangulatePolygon(std::span<const Vec2> polygon, std::vector<Triangle>& triangles) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  const bool ccw = twiceSignedArea(polygon) > 0.0;
  std::vector<std::size_t> remaining(n);
  for (std::size_t i = 0; i < n; ++i)
    remaining[i] = i;

  for (std::size_t round = 0; round < n; ++round) {
    const std::size_t m = remaining.size();
    if (m == 3) {
      const Vec2 a = polygon[remaining[0]];
      const Vec2 b = polygon[remaining[1]];
      const Vec2 c = polygon[remaining[2]];
      triangles.push_back(ccw ? Triangle{a, b, c} : Triangle{c, b, a});
      return true;
    }
    bool cut = false;
    for (std::size_t j = 0; j < m && !cut; ++j) {
      const Vec2 prev = polygon[remaining[(j + m - 1) % m]];
      const Vec2 cur = polygon[remaining[j]];
      const Vec2 next = polygon[remaining[(j + 1) % m]];
      const double c = cross(cur - prev, next - prev);
      if (ccw ? !(c > kConvexTolerance) : !(c < -kConvexTolerance)) continue;
      bool blocked = false;
      for (std::size_t k = 0; k < m && !blocked; ++k) {
        const Vec2 p = polygon[remaining[k]];
        if (lengthSquared(p - prev) <= kSameVertexDistanceSquared ||
            lengthSquared(p - cur) <= kSameVertexDistanceSquared ||
            lengthSquared(p - next) <= kSameVertexDistanceSquared)
          continue;
        const double s0 = cross(cur - prev, p - prev);
        const double s1 = cross(next - cur, p - cur);
        const double s2 = cross(prev - next, p - next);
        blocked =
            ccw ? (s0 >= -kInsideTolerance && s1 >= -kInsideTolerance && s2 >= -kInsideTolerance)
                : (s0 <= kInsideTolerance && s1 <= kInsideTolerance && s2 <= kInsideTolerance);
      }
      if (blocked) continue;
      triangles.push_back(ccw ? Triangle{prev, cur, next} : Triangle{next, cur, prev});
      remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(j));
      cut = true;
    }
    if (!cut) return false;
  }
  return false;
}

}  // namespace kv
