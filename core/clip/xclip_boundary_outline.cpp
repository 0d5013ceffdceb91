// Distance and box tests against a clip boundary's outline placed in world space.
#include <cmath>
#include <limits>

#include "core/clip/xclip_boundary.h"
#include "core/geometry/segment_box_touch.h"
#include "core/geometry/segment_distance.h"

namespace kv {

double XclipBoundary::outlineDistance(const AffineFunction2D& placement, Vec2 point) const {
  double best = std::numeric_limits<double>::infinity();
  if (state != kXclipEnabled || polygon.size() < 3) return best;
  // Starting from the last vertex makes the closing edge the first one tested, so four vertices
  // give four edges.
  Vec2 previous = placement.apply(polygon.back());
  for (const Vec2 vertex : polygon) {
    const Vec2 current = placement.apply(vertex);
    best = std::min(best, distanceToSegment(point, previous, current));
    previous = current;
  }
  return best;
}

bool XclipBoundary::outlineTouchesBox(const AffineFunction2D& placement, const Aabb2& box) const {
  if (state != kXclipEnabled || polygon.size() < 3 || !box.isValid()) return false;
  Vec2 previous = placement.apply(polygon.back());
  for (const Vec2 vertex : polygon) {
    const Vec2 current = placement.apply(vertex);
    // Testing edges instead of vertices catches an edge that crosses the box with both ends
    // outside. A box lying wholly inside the polygon touches no edge and gives false.
    if (segmentTouchesBox(previous, current, box)) return true;
    previous = current;
  }
  return false;
}

bool XclipBoundary::liesWithinBox(const AffineFunction2D& placement, const Aabb2& box) const {
  if (state != kXclipEnabled || polygon.size() < 3 || !box.isValid()) return false;
  for (const Vec2 vertex : polygon) {
    const Vec2 p = placement.apply(vertex);
    // Vertices are enough: placed edges stay straight and the box is convex. The negated form also
    // rejects a NaN coordinate, which fails every comparison.
    if (!(p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY)) return false;
  }
  return true;
}

}  // namespace kv
