// Families of parallel, optionally dashed pattern lines that fill a hatch, and their mapping
// between frames.
#pragma once

#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct AffineFunction2D;

// Line k of the family passes through base + k * offset in the direction (cos angle, sin angle);
// its dash pattern starts at that point.
struct HatchLineFamily {
  double angle = 0.0;  // radians, not normalised to any range
  Vec2 base;
  Vec2 offset;  // from line k to line k + 1, in the same frame as base
  // Repeated along every line: positive a dash, negative a gap of its size, 0 a dot. Empty
  // means continuous lines.
  std::vector<double> dashes;

  friend bool operator==(const HatchLineFamily&, const HatchLineFamily&) = default;
};

// The family placed by map: the direction and base are mapped, the offset by the linear part,
// and dash lengths are stretched by how much the map stretches the line direction. A
// non-conformal map keeps the spacing given by the mapped offset alone.
HatchLineFamily transformHatchFamily(const HatchLineFamily& family, const AffineFunction2D& map);

}  // namespace kv
