// OFFSET: which side of an object a pick lies on, and the parallel copy at a signed distance
// (positive to the left of the direction of travel).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The side point and how near the object's line it may lie and still name no side.
struct SidePick {
  Vec2 point;
  double tolerance = 0.0;
};

// side is +1 left, -1 right, 0 on the segment's line within the tolerance.
struct SegmentSide {
  double squaredDistance = 0.0;
  int side = 0;
  bool valid = false;
};

SegmentSide pickSideOfSegment(const SidePick& pick, Vec2 start, Vec2 end);

// +1 when the pick lies left of the object's nearest segment, -1 when right; empty for a pick
// on the line, a non-finite pick, or an object that has no side (points, texts, surfaces).
std::optional<std::int32_t> offsetSide(const Document& document, std::uint64_t id, Vec2 pick,
                                       double tolerance);

// Each vertex moved to where the offset lines of its two segments meet (the mean offset point
// when they are parallel; no mitre limit). An open chain's ends move along their segment's
// normal. Empty for fewer than two points.
std::vector<Vec2> offsetPolylinePoints(const std::vector<Vec2>& points, bool closed,
                                       double signedDistance);

// Adds the offset copy in the source's style and returns its id; empty, with nothing added,
// when no valid geometry results (a polyline mixing arcs and straight segments, or arcs of
// several circles, a radius that vanishes, coinciding vertices, non-finite output).
std::optional<std::uint64_t> offsetEntity(Document& document, std::uint64_t id,
                                          double signedDistance);

}  // namespace kv
