// The geometric predicates of picking and area selection: selection polygons, segment
// crossings, boxes through placements, filled rings and segments seen through a clip stack.
#pragma once

#include <span>
#include <vector>

#include "core/clip/clip_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

// Even-odd inside of a polygon closed implicitly; points on an edge (within 1e-9 of the edge
// length, at least 1e-9) are inside. False below 3 vertices.
bool polygonContainsPoint(std::span<const Vec2> polygon, Vec2 point);

// Segments p1-p2 and q1-q2 cross properly or touch (an end within 1e-9 of the other segment).
bool segmentsIntersect(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2);

// Either end inside the polygon, or the segment meets one of its edges.
bool polygonTouchesSegment(std::span<const Vec2> polygon, Vec2 a, Vec2 b);

// At least 3 finite vertices, no edge shorter than 1e-12, no two non-adjacent edges meeting
// (touching included) and a doubled area above 1e-18, in either orientation.
bool isValidSelectionPolygon(std::span<const Vec2> polygon);

// Some box corner that the clip stack shows lies inside the rings by the even-odd rule over all
// of them, so a corner in a hole is outside. False without rings.
bool boxCornerInRings(const Aabb2& box, std::span<const std::vector<Vec2>> rings,
                      const ClipStack* clip);

// The closed box a pick at the point searches: tolerance to each side on both axes.
inline Aabb2 pickBoxAround(Vec2 point, double tolerance) {
  return {point.x - tolerance, point.y - tolerance, point.x + tolerance, point.y + tolerance};
}

// The bounds of the four placed corners; the empty box for an invalid box.
Aabb2 transformBox(const Aabb2& box, const AffineFunction2D& placement);

// The bounds of the four corners under the inverse placement; the empty box when the placement
// has no inverse or the box is invalid, so nothing can be found inside it.
Aabb2 inverseTransformBox(const Aabb2& box, const AffineFunction2D& placement);

// A clip stack given with entries hides parts of what it is applied to.
inline bool isClipActive(const ClipStack* clip) {
  return clip != nullptr && !clip->entries.empty();
}

// The segment a-b in entity coordinates, placed into world coordinates and cut by the clip
// stack when one is active. The pieces list is scratch space that the caller reuses across the
// segments of one entity.
bool clippedSegmentTouchesBox(const AffineFunction2D& placement, const Aabb2& box,
                              const ClipStack* clip, Vec2 a, Vec2 b,
                              std::vector<ClipSegment>& pieces);
// +inf when no piece is visible.
double clippedSegmentDistance(const AffineFunction2D& placement, const ClipStack* clip, Vec2 point,
                              Vec2 a, Vec2 b, std::vector<ClipSegment>& pieces);
// Grows the bounds by the ends of every visible piece.
void clippedSegmentBounds(const AffineFunction2D& placement, const ClipStack* clip, Aabb2& bounds,
                          Vec2 a, Vec2 b, std::vector<ClipSegment>& pieces);

}  // namespace kv
