// The distance test shared by painters, selection, snapping, curve joining and the readers.
#include "render/core/within_distance.h"

#include <cmath>

namespace kv::render {

bool withinDistance(Vec2 a, Vec2 b, double distance) {
  if (std::isnan(distance) || distance < 0.0) return false;
  if (std::isinf(distance)) return true;
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double squared = dx * dx + dy * dy;
  const double limit = distance * distance;
  if (std::isfinite(squared) && std::isfinite(limit)) return squared <= limit;
  // A square overflowed: compare with the distance itself, which the root of an overflowed
  // square would make infinite.
  return distance >= std::hypot(dx, dy);
}

}  // namespace kv::render
