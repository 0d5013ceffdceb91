// Knot vectors and point evaluation of rational B-splines for the DXF curve decoders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

// n + max(degree, 1) + 1 clamped uniform knots from 0 to 1.
std::vector<double> clampedUniformKnots(std::uint32_t controlPointCount, std::uint32_t degree);

// The curve point at u by de Boor in homogeneous form; a weight missing from the list counts 1.
// (0, 0) without control points, with too few control points or knots for the degree, or when
// the homogeneous weight vanishes.
Vec2 evaluateRationalBSpline(std::span<const Vec2> controlPoints, std::span<const double> weights,
                             std::span<const double> knots, std::uint32_t degree, double u);

}  // namespace kv
