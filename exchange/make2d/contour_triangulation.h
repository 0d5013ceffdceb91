// Ear clipping of one simple closed contour, refusing self-intersecting and degenerate ones.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

using ContourTriangle = std::array<std::uint64_t, 3>;

// Fills triangles with index triples over points, each in the contour's own orientation. False
// (triangles then undefined) for fewer than 3 points, a near-zero or non-finite area, an edge
// shorter than 1e-10, edges that meet other than at a shared corner, or no ear left to clip.
bool triangulateContour(std::span<const Vec2> points, std::vector<ContourTriangle>& triangles);

}  // namespace kv
