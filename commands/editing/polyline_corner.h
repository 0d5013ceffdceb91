// CHAMFER and FILLET of two adjacent straight segments of one open polyline: the vertex between
// them is replaced by a chamfer segment or a fillet arc inside the polyline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commands/editing/fillet_lines_arcs.h"
#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The corner at vertex segmentIndex + 1 between the two picked segments.
struct PolylineCorner {
  std::vector<PolylineVertex> vertices;
  std::size_t segmentIndex = 0;  // the earlier of the two segments
  bool picksReversed = false;    // the second pick lies on the earlier segment
  double incomingLength = 0.0;
  double outgoingLength = 0.0;
  Vec2 incomingDirection;
  Vec2 outgoingDirection;
  double turnAngle = 0.0;  // signed, from the incoming to the outgoing direction
};

// The index of the straight segment nearest the point; empty when another segment is as near
// within max(second best, 1) * 1e-10 (squared distances) or there is no segment.
std::optional<std::size_t> nearestStraightSegment(std::span<const PolylineVertex> vertices,
                                                  Vec2 point);

// Empty unless both picks are given, the polyline is open with three or more vertices, straight
// segments only, valid widths and points more than 1e-8 apart, the picks name two adjacent
// segments, and the corner turns by more than 1e-4 and less than pi - 1e-4.
std::optional<PolylineCorner> polylineCorner(const Document& document, std::uint64_t id,
                                             std::optional<Vec2> firstPick,
                                             std::optional<Vec2> secondPick);

// FILLET at the corner: with trim the polyline comes back under a new id with the arc in it;
// without trim a separate arc is added and the polyline stays. The join setting plays no part.
bool filletPolylineVertex(Document& document, std::uint64_t id, const FilletOptions& options,
                          std::optional<Vec2> firstPick, std::optional<Vec2> secondPick,
                          FilletResult& result);

// CHAMFER at the corner: the first distance is cut from the segment picked first. The polyline
// comes back under a new id.
bool chamferPolylineVertex(Document& document, std::uint64_t id, double firstDistance,
                           double secondDistance, std::optional<Vec2> firstPick,
                           std::optional<Vec2> secondPick, std::uint64_t& resultId);

}  // namespace kv
