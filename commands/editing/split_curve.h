// SPLIT: one open line, polyline or curve cut in two at the place nearest a picked point.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class GeometryStore;

// The two new ids, the piece from the start first, in the source's style; the source is erased
// after both were added. Empty, with nothing changed, for a ray, a closed path, a cut at either
// end (within 1e-9 along a line or a curve's chain, or at a polyline's end vertex) and every
// other kind. When a store adder throws, the first piece is erased again, the source stays and
// the exception goes on.
std::vector<std::uint64_t> splitCurveAtPoint(GeometryStore& store, std::uint64_t id, Vec2 point);

}  // namespace kv
