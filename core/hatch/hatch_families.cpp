// Families of parallel, optionally dashed pattern lines that fill a hatch, and their mapping
// between frames.
#include "core/hatch/hatch_families.h"

#include <cmath>

#include "core/geometry/affine_function.h"

namespace kv {

HatchLineFamily transformHatchFamily(const HatchLineFamily& family, const AffineFunction2D& map) {
  const double c = std::cos(family.angle);
  const double s = std::sin(family.angle);
  const Vec2 direction{map.m00 * c + map.m01 * s, map.m10 * c + map.m11 * s};
  const double stretch = length(direction);
  HatchLineFamily result;
  // A map that collapses the direction has no angle to give; keep the old one.
  result.angle = stretch > 1e-18 ? std::atan2(direction.y, direction.x) : family.angle;
  result.base = map.apply(family.base);
  result.offset = map.applyLinear(family.offset);
  result.dashes.reserve(family.dashes.size());
  for (const double dash : family.dashes)
    result.dashes.push_back(dash * stretch);
  return result;
}

}  // namespace kv
