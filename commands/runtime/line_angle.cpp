/*
 * Compares two stored lines by direction alone: each is reduced to a unit vector, and the
 * arccosine of their dot product gives the angle, so lengths and positions play no part. Both ids
 * must yield a line with a usable direction, or the result is empty.
 */
#include "commands/runtime/line_angle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/store/geometry_store.h"

namespace kv {
namespace {

constexpr double kShortestDirection = 1e-15;
constexpr double kSmallestSquaredLength = 1e-18;

// End minus start (a ray keeps its direction in b), made unit; zero when shorter than
// kShortestDirection.
Vec2 unitDirection(const LineRecord& line) {
  const Vec2 d = line.isRay != 0 ? line.b : Vec2{line.b.x - line.a.x, line.b.y - line.a.y};
  const double length = std::hypot(d.x, d.y);
  if (!(length > kShortestDirection)) return {0.0, 0.0};
  return {d.x / length, d.y / length};
}

}  // namespace

std::optional<double> angleBetweenLines(const GeometryStore& store, std::uint64_t first,
                                        std::uint64_t second) {
  const std::optional<LineRecord> a = store.findLine(first);
  const std::optional<LineRecord> b = store.findLine(second);
  if (!a || !b) return std::nullopt;
  const Vec2 u = unitDirection(*a);
  const Vec2 v = unitDirection(*b);
  if (u.x * u.x + u.y * u.y < kSmallestSquaredLength ||
      v.x * v.x + v.y * v.y < kSmallestSquaredLength) {
    return std::nullopt;
  }
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
  // hence the clamp.
  const double degrees =
      std::acos(std::clamp(u.x * v.x + u.y * v.y, -1.0, 1.0)) * 180.0 / std::numbers::pi;
  // Swapping a line's ends must not change the answer, so an obtuse angle folds to its supplement:
  // 150 degrees reports 30.
  return degrees > 90.0 ? 180.0 - degrees : degrees;
}

}  // namespace kv
