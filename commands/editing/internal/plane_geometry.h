// Small plane-geometry helpers shared by the editing kernels of this folder.
#pragma once

#include <cmath>
#include <optional>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/angles.h"
#include "core/geometry/vec2.h"

namespace kv::editing {

// A pick that is required must be given and finite.
inline bool isFinitePick(const std::optional<Vec2>& pick) {
  return pick && isFinite(*pick);
}

// The signed angle that turns a onto b, in (-pi, pi].
inline double signedAngle(Vec2 a, Vec2 b) {
  return std::atan2(cross(a, b), dot(a, b));
}

// The parameter t on the first line (start + t * direction) where it meets the second infinite
// line; empty when the directions are parallel (cross product below minCross in magnitude).
inline std::optional<double> infiniteLineCrossing(Vec2 start1, Vec2 direction1, Vec2 start2,
                                                  Vec2 direction2, double minCross) {
  const double denominator = cross(direction1, direction2);
  if (!(std::fabs(denominator) >= minCross)) return std::nullopt;
  return cross(start2 - start1, direction2) / denominator;
}

}  // namespace kv::editing
