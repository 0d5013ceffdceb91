// Points within a distance.
#include "render/geometry/within_distance.h"

#include <cmath>

namespace kv::render {

bool withinDistance(Vec2 a, Vec2 b, double tolerance) {
  if (std::isnan(tolerance)) return false;
  if (std::isinf(tolerance)) return tolerance > 0.0;
  if (tolerance < 0.0) return false;
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double d2 = dx * dx + dy * dy;
  const double t2 = tolerance * tolerance;
  if (std::isfinite(d2) && std::isfinite(t2)) return d2 <= t2;
  if (std::isnan(d2)) return false;
  // A square overflowed: compare the lengths, taken without squaring.
  return std::hypot(dx, dy) <= tolerance;
}

}  // namespace kv::render
