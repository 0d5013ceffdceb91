// PLANARSRF, EDGESRF and HATCHGENERATEBOUNDARY: surfaces from closed curves or from edges that
// close a loop, and closed polylines back from a surface's loops. Sources are never erased.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv {

class Document;

// One surface whose loops are the stored points of the closed polylines and curves among the
// ids (at least three points each), in selection order, the first the outer loop, in the first
// such entity's style; other ids are skipped. Empty when none qualifies.
std::optional<std::uint64_t> makePlanarSurface(Document& document,
                                               std::span<const std::uint64_t> ids);

// One surface from 2 to 8 open edges chained end to end at the loop's end (the first unused edge
// in order whose first or last point meets it within the tolerance, reversed when its last
// does) into a loop that closes, in the first edge's style. Empty for a ray, an edge of fewer
// than two points, an edge that meets nothing, or a loop that does not close.
std::optional<std::uint64_t> makeEdgeSurface(Document& document, std::span<const std::uint64_t> ids,
                                             double tolerance);

// One closed polyline per loop of at least three points, in loop order, in the surface's style;
// empty for an id that is not a surface. When a store adder throws, the polylines this call
// added are erased and the exception goes on.
std::vector<std::uint64_t> generateHatchBoundary(Document& document, std::uint64_t surfaceId);

}  // namespace kv
