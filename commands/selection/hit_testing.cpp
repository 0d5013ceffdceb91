// Selection polygons, segment crossings, placed boxes, filled rings and clipped segments.
#include "commands/selection/hit_testing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/clip/ring_contains_point.h"
#include "core/geometry/segment_box_touch.h"
#include "core/geometry/segment_distance.h"

namespace kv {
namespace {

// A point this near an edge, relative to the edge length (at least 1), lies on it.
constexpr double kOnEdgeRelative = 1e-9;
// Shorter selection polygon edges are repeated vertices.
constexpr double kMinPolygonEdge = 1e-12;
// A selection polygon needs more doubled area than this.
constexpr double kMinDoubledArea = 1e-18;

// The cross product is the edge length times the distance of x from the line through a and b, so
// for an edge of length 10 the tolerance of 1e-8 admits a distance of 1e-9. The dot product is
// negative between the ends and zero at them, which keeps points further along the line out. When
// a equals b the cross product is zero for every x, and the dot product alone decides.
bool liesOnSegment(Vec2 x, Vec2 a, Vec2 b) {
  const double tol = kOnEdgeRelative * std::max(length(b - a), 1.0);
  return std::fabs(cross(b - a, x - a)) <= tol && dot(x - a, x - b) <= tol;
}

// The four corners in the order every box test visits them.
std::array<Vec2, 4> boxCorners(const Aabb2& box) {
  // Both minY corners come before both maxY corners, so the array is no outline and must not be
  // passed on as a ring.
  return {Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY}, Vec2{box.minX, box.maxY},
          Vec2{box.maxX, box.maxY}};
}

// An affine map turns the box into a parallelogram whose extremes lie at its corners, so four
// points give its exact bounds. A unit box turned by 45 degrees gets bounds about 1.414 wide.
Aabb2 cornerBounds(const Aabb2& box, const AffineFunction2D& map) {
  Aabb2 result;
  for (const Vec2 corner : boxCorners(box))
    result.expand(map.apply(corner));
  return result;
}

}  // namespace

// Counts the edges crossed by a ray from the point towards +x; an odd count means inside. In the
// square from (0,0) to (4,4), the point (1,2) crosses only the side at x = 4.
bool polygonContainsPoint(std::span<const Vec2> polygon, Vec2 point) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  // Starting from the last vertex makes the closing edge the first one tested.
  Vec2 previous = polygon[n - 1];
  for (const Vec2 current : polygon) {
    const double tol = kOnEdgeRelative * std::max(length(current - previous), 1.0);
    // Tested before the crossing, because parity would put a point on the left side of a square
    // inside and one on the right side outside.
    if (std::fabs(cross(current - previous, point - previous)) <= tol &&
        dot(point - current, point - previous) <= tol) {
      return true;
    }
    // Each end is compared strictly with the point's height, so a vertex at that height belongs to
    // one side only and is not counted twice. Horizontal edges fail the comparison, which also
    // keeps the division from having a zero divisor.
    if ((previous.y > point.y) != (current.y > point.y) &&
        previous.x + (point.y - previous.y) * (current.x - previous.x) / (current.y - previous.y) >
            point.x) {
      inside = !inside;
    }
    previous = current;
  }
  return inside;
}

// A proper crossing has the ends of each segment on opposite sides of the other. Collinear
// segments give zero on all four sides and fall through to the end tests: for (0,0)-(4,0) and
// (2,0)-(6,0), the end (2,0) lies on the first segment.
bool segmentsIntersect(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2) {
  const bool q1Side = cross(p2 - p1, q1 - p1) > 0.0;
  const bool q2Side = cross(p2 - p1, q2 - p1) > 0.0;
  const bool p1Side = cross(q2 - q1, p1 - q1) > 0.0;
  const bool p2Side = cross(q2 - q1, p2 - q1) > 0.0;
  if (q1Side != q2Side && p1Side != p2Side) return true;
  return liesOnSegment(p1, q1, q2) || liesOnSegment(p2, q1, q2) || liesOnSegment(q1, p1, p2) ||
         liesOnSegment(q2, p1, p2);
}

bool polygonTouchesSegment(std::span<const Vec2> polygon, Vec2 a, Vec2 b) {
  const std::size_t n = polygon.size();
  if (n == 0) return false;
  // A segment wholly inside meets no edge and is found only by its ends. The edge loop below is
  // still needed for a segment that passes through with both ends outside.
  if (polygonContainsPoint(polygon, a) || polygonContainsPoint(polygon, b)) return true;
  for (std::size_t i = 0; i < n; ++i) {
    if (segmentsIntersect(a, b, polygon[i], polygon[(i + 1) % n])) return true;
  }
  return false;
}

bool isValidSelectionPolygon(std::span<const Vec2> polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  double doubledArea = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = polygon[i];
    const Vec2 next = polygon[(i + 1) % n];
    if (!isFinite(p)) return false;
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length(next - p) >= kMinPolygonEdge)) return false;
    // Edge i + 1 shares a vertex with edge i and would always count as touching, so the search
    // starts at i + 2. The last edge shares vertex 0 with the first and is skipped for the same
    // reason. In a quadrilateral this leaves the pairs 0-2 and 1-3; a triangle has none, so only
    // the area test refuses a flat one.
    for (std::size_t k = i + 2; k < n; ++k) {
      if (i == 0 && k == n - 1) continue;
      if (segmentsIntersect(p, next, polygon[k], polygon[(k + 1) % n])) return false;
    }
    // Measured from the first vertex, so that a small polygon far from the origin does not lose
    // its area to rounding. A 2 by 3 rectangle sums to 12 or -12 depending on its orientation.
    doubledArea += (next.y - polygon[0].y) * (p.x - polygon[0].x) -
                   (next.x - polygon[0].x) * (p.y - polygon[0].y);
  }
  return std::fabs(doubledArea) > kMinDoubledArea;
}

bool boxCornerInRings(const Aabb2& box, std::span<const std::vector<Vec2>> rings,
                      const ClipStack* clip) {
  for (const Vec2 corner : boxCorners(box)) {
    // A hidden corner is only passed over, since another corner may still be visible and inside.
    if (isClipActive(clip) && !clip->containsPoint(corner)) continue;
    bool inside = false;
    for (const std::vector<Vec2>& ring : rings) {
      if (ringContainsPoint(corner, ring)) inside = !inside;
    }
    if (inside) return true;
  }
  return false;
}

Aabb2 transformBox(const Aabb2& box, const AffineFunction2D& placement) {
  if (!box.isValid()) return Aabb2::empty();
  return cornerBounds(box, placement);
}

// Under a rotation the result is larger than the true preimage of the box, so it can rule
// candidates out but cannot confirm a hit.
Aabb2 inverseTransformBox(const Aabb2& box, const AffineFunction2D& placement) {
  const std::optional<AffineFunction2D> inverse = placement.inverse();
  if (!inverse || !box.isValid()) return Aabb2::empty();
  return cornerBounds(box, *inverse);
}

bool clippedSegmentTouchesBox(const AffineFunction2D& placement, const Aabb2& box,
                              const ClipStack* clip, Vec2 a, Vec2 b,
                              std::vector<ClipSegment>& pieces) {
  const Vec2 wa = placement.apply(a);
  const Vec2 wb = placement.apply(b);
  // Visible pieces are parts of the whole segment, so a miss here settles the answer without
  // cutting.
  if (!segmentTouchesBox(wa, wb, box)) return false;
  if (!isClipActive(clip)) return true;
  // The list is not cleared here, so visibleIntervals has to replace whatever the previous segment
  // left in it.
  clip->visibleIntervals(wa, wb, pieces);
  return std::any_of(pieces.begin(), pieces.end(), [&](const ClipSegment& piece) {
    return segmentTouchesBox(piece[0], piece[1], box);
  });
}

// The ends are placed before measuring because a scaling placement changes distances; the point
// and the result are therefore in world units.
double clippedSegmentDistance(const AffineFunction2D& placement, const ClipStack* clip, Vec2 point,
                              Vec2 a, Vec2 b, std::vector<ClipSegment>& pieces) {
  const Vec2 wa = placement.apply(a);
  const Vec2 wb = placement.apply(b);
  if (!isClipActive(clip)) return distanceToSegment(point, wa, wb);
  clip->visibleIntervals(wa, wb, pieces);
  double best = std::numeric_limits<double>::infinity();
  for (const ClipSegment& piece : pieces)
    best = std::min(best, distanceToSegment(point, piece[0], piece[1]));
  return best;
}

void clippedSegmentBounds(const AffineFunction2D& placement, const ClipStack* clip, Aabb2& bounds,
                          Vec2 a, Vec2 b, std::vector<ClipSegment>& pieces) {
  const Vec2 wa = placement.apply(a);
  const Vec2 wb = placement.apply(b);
  if (!isClipActive(clip)) {
    bounds.expand(wa);
    bounds.expand(wb);
    return;
  }
  clip->visibleIntervals(wa, wb, pieces);
  // Pieces are straight, so their ends are enough. With no visible piece the bounds stay as the
  // caller passed them.
  for (const ClipSegment& piece : pieces) {
    bounds.expand(piece[0]);
    bounds.expand(piece[1]);
  }
}

}  // namespace kv
