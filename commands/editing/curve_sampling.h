// The point chains TWEENCURVE, DIVIDE and EDGESRF sample, and the polyline vertex lists JOIN
// and the polyline corner kernels turn round.
#pragma once

#include <cstdint>
#include <vector>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// A line's two points, or a polyline's or curve's stored points as an open chain (a closed
// path's closing segment left out); empty for a ray and every other kind.
std::vector<Vec2> curvePoints(const Document& document, std::uint64_t id);

// The point at a fraction (clamped to 0..1) of the chain's length; (0, 0) for an empty chain,
// the first point for a chain without length.
Vec2 pointAtFraction(const std::vector<Vec2>& chain, double fraction);

// Reverses the list in place so that it describes the same segments run backwards: each vertex
// but the new last takes the negated bulge and the swapped widths of the vertex that now
// follows it; the new last vertex has bulge and widths 0.
void reversePolylineVertices(std::vector<PolylineVertex>& vertices);

}  // namespace kv
