// Axis-aligned box; the empty box (+inf, +inf, -inf, -inf) is what boxes grow from.
#pragma once

#include <limits>

#include "core/geometry/vec2.h"

namespace kv {

struct Aabb2 {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  static constexpr Aabb2 empty() { return Aabb2{}; }

  // A bound moves only when the point lies strictly beyond it, so NaN never moves one.
  constexpr void expand(Vec2 point) {
    if (minX > point.x) minX = point.x;
    if (point.y < minY) minY = point.y;
    if (point.x > maxX) maxX = point.x;
    if (point.y > maxY) maxY = point.y;
  }

  // False for the empty box and for any box with a NaN bound.
  constexpr bool isValid() const { return maxX >= minX && maxY >= minY; }

  // Closed intervals: boxes that merely touch intersect.
  constexpr bool intersects(const Aabb2& other) const {
    if (!isValid() || !other.isValid()) return false;
    return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
  }

  // Both boxes valid and this one inside other, borders included.
  constexpr bool liesWithin(const Aabb2& outer) const {
    if (!isValid() || !outer.isValid()) return false;
    return outer.minX <= minX && maxX <= outer.maxX && outer.minY <= minY && maxY <= outer.maxY;
  }

  constexpr void include(const Aabb2& other) {
    if (!other.isValid()) return;
    expand({other.minX, other.minY});
    expand({other.maxX, other.maxY});
  }

  friend constexpr bool operator==(const Aabb2&, const Aabb2&) = default;
};

}  // namespace kv
