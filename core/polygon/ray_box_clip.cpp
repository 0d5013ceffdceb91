// Slab clip of a ray against a box.
#include "core/polygon/ray_box_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// Direction components this small are treated as parallel to the slab.
constexpr double kParallelTolerance = 1e-30;

// Narrows [tmin, tmax] by one axis; false when the ray misses that slab.
bool clipAxis(double origin, double component, double low, double high, double& tmin,
              double& tmax) {
  if (std::fabs(component) <= kParallelTolerance) return origin >= low && origin <= high;
  double t1 = (low - origin) / component;
  double t2 = (high - origin) / component;
  if (t1 > t2) std::swap(t1, t2);
  tmin = std::max(tmin, t1);
  tmax = std::min(tmax, t2);
  return !(tmax < tmin);
}

}  // namespace

bool clipRayToBox(Vec2 origin, Vec2 direction, const Aabb2& box, Vec2& entry, Vec2& exit) {
  if (!box.isValid() || !std::isfinite(direction.x) || !std::isfinite(direction.y) ||
      !(lengthSquared(direction) > kParallelTolerance))
    return false;
  double tmin = 0.0;
  double tmax = std::numeric_limits<double>::infinity();
  if (!clipAxis(origin.x, direction.x, box.minX, box.maxX, tmin, tmax)) return false;
  if (!clipAxis(origin.y, direction.y, box.minY, box.maxY, tmin, tmax)) return false;
  if (!std::isfinite(tmax)) return false;
  entry = origin + direction * tmin;
  exit = origin + direction * tmax;
  return true;
}

}  // namespace kv
