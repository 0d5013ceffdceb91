// Pick distances in world space to entities stored in block definition coordinates.
#pragma once

#include <cstdint>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;
struct PathRecord;

// The world distance from the point to the entity drawn through the placement; 0 for a hit on
// a filled or boxed entity, +inf when it cannot be picked.
double blockSpacePickDistance(Document& document, std::uint64_t id,
                              const AffineFunction2D& placement, Vec2 point, double tolerance);

// The world distance to the filled stroke of a polyline with widths, 0 inside it; +inf when no
// vertex has a width.
double widePolylineDistance(const PathRecord& path, Vec2 point, const AffineFunction2D& placement);

}  // namespace kv
