// Families of parallel, optionally dashed pattern lines that fill a hatch, and their mapping
// between frames.
#pragma once

#include <cstddef>
#include <span>
#include <string>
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

// transformHatchFamily of each family, in order.
std::vector<HatchLineFamily> transformHatchFamilies(std::span<const HatchLineFamily> families,
                                                    const AffineFunction2D& map);

// Most dash values a family may have; real patterns have a handful.
inline constexpr std::size_t kMaxHatchDashes = 64;

// At least one family, each with finite angle, base and offset, an offset of squared length
// above 1e-20, and at most 64 finite dash values. An offset parallel to the lines passes: the
// generator skips such a family. How many families there are is not bounded here: what a
// pattern may cost is bounded by the generator's work per hatch. On failure reason (when given)
// says which family fails and why, as "line 3: ...", counting from 1.
bool validateHatchFamilies(std::span<const HatchLineFamily> families,
                           std::string* reason = nullptr);

// Every family scaled by scale and rotated by angle (radians) about the origin; dashes are scaled
// with their signs kept. A scale that is not finite or not positive counts as 1, an angle that is
// not finite as 0.
std::vector<HatchLineFamily> scaleRotateHatchFamilies(std::span<const HatchLineFamily> families,
                                                      double scale, double angle);

// The families re-derived through the spatial grid key of the boundary extent, so that their
// points are a grid cell corner plus a residual. For finite input the lines stay the same up to
// rounding; every angle comes back in (-pi, pi].
std::vector<HatchLineFamily> canonicalizeHatchFamilies(std::span<const HatchLineFamily> families,
                                                       const std::vector<std::vector<Vec2>>& loops);

}  // namespace kv
