// Preparing clipping planes and clipping points, boxes, segments and polygons against them.
#include "core/clip/clipping_plane_stack.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Points this far behind a plane (in its own units) are still kept.
constexpr double kKeepTolerance = -1e-12;
// Normals this short (squared) have no direction.
constexpr double kMinNormalSquared = 1e-24;
// Distance differences this small give no usable crossing; the start point stands in.
constexpr double kMinDistanceStep = 0x1p-52;

// Positive on the kept side, in local units: under a placement that scales by 10, a world offset
// of 10 measures 1.
double signedDistance(const ClippingHalfPlane& plane, Vec2 world) {
  return dot(plane.worldToLocal.apply(world) - plane.point, plane.unitNormal);
}

// Where the segment from (a, da) to (b, db) crosses the plane.
Vec2 crossing(Vec2 a, Vec2 b, double da, double db) {
  // Callers pass ends on opposite sides of the keep test. With da = 3 and db = -1 the step is 4
  // and t is 0.75. A kept end may be slightly negative, as with da = -5e-13 and db = -1, and the
  // clamp then holds t at 0.
  const double step = da - db;
  if (!std::isfinite(step) || std::fabs(step) <= kMinDistanceStep) return a;
  const double t = std::clamp(da / step, 0.0, 1.0);
  return a + (b - a) * t;
}

}  // namespace

ClippingPlaneStack buildClippingPlaneStack(std::span<const ClippingPlaneStackEntry> entries) {
  ClippingPlaneStack stack;
  for (const ClippingPlaneStackEntry& entry : entries) {
    if (!isFinite(entry.point) || !isFinite(entry.normal)) continue;
    const double normalSquared = lengthSquared(entry.normal);
    // Finite components can still overflow when squared, hence the second finiteness check.
    if (!std::isfinite(normalSquared) || normalSquared <= kMinNormalSquared) continue;
    const std::optional<AffineFunction2D> inverse = entry.placement.inverse();
    if (!inverse) continue;
    const double len = std::sqrt(normalSquared);
    // Point and normal stay in local coordinates and only the inverse is stored, so a skewed or
    // unevenly scaled placement needs no separate transform for normals.
    stack.planes.push_back({entry.point, {entry.normal.x / len, entry.normal.y / len}, *inverse});
  }
  return stack;
}

bool ClippingPlaneStack::containsPoint(Vec2 point) const {
  return std::all_of(planes.begin(), planes.end(), [&](const ClippingHalfPlane& plane) {
    return signedDistance(plane, point) >= kKeepTolerance;
  });
}

bool ClippingPlaneStack::boxMayBeVisible(const Aabb2& box) const {
  if (planes.empty() || !box.isValid()) return true;
  // Signed distance is affine, so its maximum over the box lies at a corner; if no corner is kept,
  // no point of the box is. Passing every plane separately does not prove that the planes' common
  // region meets the box.
  const Vec2 corners[4] = {
      {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
  for (const ClippingHalfPlane& plane : planes) {
    const bool anyKept = std::any_of(std::begin(corners), std::end(corners), [&](Vec2 corner) {
      return signedDistance(plane, corner) >= kKeepTolerance;
    });
    if (!anyKept) return false;
  }
  return true;
}

bool ClippingPlaneStack::clipSegment(Vec2 a, Vec2 b, std::array<Vec2, 2>& out) const {
  Vec2 start = a;
  Vec2 end = b;
  for (const ClippingHalfPlane& plane : planes) {
    // Measured afresh for each plane, since an earlier one may have moved either end.
    const double da = signedDistance(plane, start);
    const double db = signedDistance(plane, end);
    const bool keepStart = da >= kKeepTolerance;
    const bool keepEnd = db >= kKeepTolerance;
    if (keepStart && keepEnd) continue;
    if (!keepStart && !keepEnd) return false;
    const Vec2 p = crossing(start, end, da, db);
    if (keepStart)
      end = p;
    else
      start = p;
  }
  out = {start, end};
  return true;
}

std::vector<Vec2>& ClippingPlaneStack::clipPolygon(std::vector<Vec2>& out,
                                                   std::span<const Vec2> polygon) const {
  // The polygon must not view out's own storage, because assign requires a range from outside the
  // vector.
  out.assign(polygon.begin(), polygon.end());
  for (const ClippingHalfPlane& plane : planes) {
    if (out.empty()) break;
    std::vector<Vec2> next;
    next.reserve(out.size() + 2);
    // Starting from the last vertex handles the closing edge; the empty check above makes back()
    // valid.
    Vec2 previous = out.back();
    double previousDistance = signedDistance(plane, previous);
    for (Vec2 current : out) {
      const double currentDistance = signedDistance(plane, current);
      const bool previousKept = previousDistance >= kKeepTolerance;
      const bool currentKept = currentDistance >= kKeepTolerance;
      // The crossing goes in before the current vertex to keep ring order. Cutting the square
      // (0,0), (2,0), (2,2), (0,2) to x >= 1 gives (1,0), (2,0), (2,2), (1,2).
      if (previousKept != currentKept)
        next.push_back(crossing(previous, current, previousDistance, currentDistance));
      if (currentKept) next.push_back(current);
      previous = current;
      previousDistance = currentDistance;
    }
    out = std::move(next);
  }
  return out;
}

}  // namespace kv
