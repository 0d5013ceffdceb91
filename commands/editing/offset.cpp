// The side test and the parallel copies of lines, rays, polylines, arc chains and curves.
#include "commands/editing/offset.h"

#include <cmath>
#include <functional>
#include <limits>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "commands/editing/new_records.h"
#include "core/geometry/affine_function.h"
#include "document/document.h"

namespace kv {

namespace {

// The left unit normal of a segment; (0, 0) for one too short to have a direction.
Vec2 leftNormal(Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len = length(d);
  // The negated test also catches a NaN length. A zero normal makes the shift zero, so callers get
  // the point back unmoved instead of a division by zero. For (0, 0) to (10, 0), d is (10, 0) and
  // the result is (0, 1), which is left of travel.
  if (!(len > 1e-15)) return {0.0, 0.0};
  return {-d.y / len, d.x / len};
}

// An empty list passes, so callers test for missing points separately.
bool allFinite(const std::vector<Vec2>& points) {
  for (const Vec2 p : points)
    if (!isFinite(p)) return false;
  return true;
}

// Runs a single adder inside NewRecords::addAll, so an exception takes its record back before
// going on. The adder's id 0 means nothing was added and becomes an empty result.
std::optional<std::uint64_t> addOne(Document& document,
                                    const std::function<std::uint64_t(NewRecords&)>& add) {
  NewRecords added(document.store);
  std::uint64_t id = 0;
  added.addAll([&](NewRecords& records) { id = add(records); });
  if (id == 0) return std::nullopt;
  return id;
}

// A straight polyline: the vertex points offset, bulges and widths kept.
std::optional<std::uint64_t> offsetStraightPolyline(Document& document, const PathRecord& path,
                                                    double signedDistance) {
  std::vector<PolylineVertex> vertices = path.vertices;
  std::vector<Vec2> points;
  points.reserve(vertices.size());
  for (const PolylineVertex& v : vertices)
    points.push_back(v.point);
  const std::vector<Vec2> moved = offsetPolylinePoints(points, path.closed != 0, signedDistance);
  // A polyline of one vertex gets an empty list back and stops here, which also keeps n - 1 at one
  // or more below.
  if (moved.size() != vertices.size() || !allFinite(moved)) return std::nullopt;
  for (std::size_t i = 0; i < vertices.size(); ++i)
    vertices[i].point = moved[i];
  const std::size_t n = vertices.size();
  // A closed polyline has one more segment, from the last vertex back to the first; the modulo
  // below wraps to it.
  const std::size_t segments = path.closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    // An inward offset can collapse the shape. A counter-clockwise 10 by 10 square offset by 5
    // puts all four corners on its centre, so the first segment has length 0 and nothing is added.
    if (!(distance(vertices[i].point, vertices[(i + 1) % n].point) > 1e-9)) return std::nullopt;
  }
  return addOne(document, [&](NewRecords& records) {
    return records.polyline(vertices, path.closed != 0, path.style);
  });
}

// A polyline all of whose segments are arcs of one circle turning one way: scaled about the
// centre to the offset radius.
std::optional<std::uint64_t> offsetArcChain(Document& document, const PathRecord& path,
                                            std::size_t segments, double signedDistance) {
  const std::vector<PolylineVertex>& v = path.vertices;
  const std::size_t n = v.size();
  const double b0 = v[0].bulge;
  // The first segment sets the bulge and direction the others must match, so a chain that begins
  // with a straight segment is refused here even if arcs follow.
  if (segments == 0 || !(std::fabs(b0) > kStraightBulge) || !std::isfinite(b0)) {
    return std::nullopt;
  }
  // Coinciding ends define no circle. A closed polyline of one vertex also ends here, because 1 %
  // n is then 0 and the vertex is compared with itself.
  if (!(lengthSquared(v[1 % n].point - v[0].point) > 1e-18)) return std::nullopt;
  const Vec2 centre = bulgeCircle(v[0].point, v[1 % n].point, b0).centre;
  const double radius = distance(v[0].point, centre);
  if (!std::isfinite(radius) || !(radius > 1e-9)) return std::nullopt;
  // The tolerance grows with the circle: radius 50 allows 5e-6, while radii below 1 all use 1e-7.
  const double tolerance = std::fmax(radius, 1.0) * 1e-7;
  for (std::size_t i = 0; i < segments; ++i) {
    const PolylineVertex& start = v[i];
    const Vec2 end = v[(i + 1) % n].point;
    const double b = start.bulge;
    // Straight segments and arcs turning the other way are refused: a left offset would shrink one
    // arc and grow its opposite, so one scale could not serve both.
    if (!std::isfinite(b) || !(std::fabs(b) > kStraightBulge) || (b > 0.0) != (b0 > 0.0)) {
      return std::nullopt;
    }
    if (!(lengthSquared(end - start.point) > 1e-18)) return std::nullopt;
    if (!(distance(start.point, centre) >= 1e-9)) return std::nullopt;
    // Each arc's own circle must share the first centre. Together with the end radius test below
    // this covers every vertex, since each later start is the end of the segment before it.
    if (!(distance(bulgeCircle(start.point, end, b).centre, centre) <= tolerance)) {
      return std::nullopt;
    }
    if (!(std::fabs(distance(end, centre) - radius) <= tolerance)) return std::nullopt;
  }
  // A counter-clockwise arc has its centre on the left: a left offset moves inward.
  const double newRadius = b0 > 0.0 ? radius - signedDistance : radius + signedDistance;
  // With b0 positive and radius 10, a signed distance of 3 gives 7, while 10 gives 0 and is
  // refused, as is anything that would turn the circle inside out.
  if (!std::isfinite(newRadius) || !(newRadius > 1e-9)) return std::nullopt;
  const double scale = newRadius / radius;
  // Scaling about the centre keeps each arc's included angle, so the bulges stay right unchanged;
  // the widths are kept as they were. Going from radius 10 to 7, a vertex at centre + (10, 0)
  // moves to centre + (7, 0).
  std::vector<PolylineVertex> vertices = v;
  for (PolylineVertex& vertex : vertices)
    vertex.point = centre + (vertex.point - centre) * scale;
  return addOne(document, [&](NewRecords& records) {
    return records.polyline(vertices, path.closed != 0, path.style);
  });
}

// Chooses the method by the data: polylines with vertices go to the arc or the straight routine,
// while curves and polylines without vertices are offset through their stored points.
std::optional<std::uint64_t> offsetPath(Document& document, std::uint64_t id,
                                        double signedDistance) {
  const PathRecord* record = document.store.pathRecord(id);
  if (!record) return std::nullopt;
  // The record is copied because the adders below read its style and closed flag while the store
  // they came from is being added to.
  const PathRecord path = *record;
  if (path.kind == EntityKind::kPolyline && !path.vertices.empty()) {
    const std::size_t n = path.vertices.size();
    const std::size_t segments = path.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      // One bulged segment sends the whole polyline to the arc routine, which refuses it if the
      // rest does not match. NaN goes there too and is rejected by its finite tests. The last
      // vertex of an open polyline starts no segment, so its bulge has no say.
      if (std::fabs(path.vertices[i].bulge) > kStraightBulge ||
          std::isnan(path.vertices[i].bulge)) {
        return offsetArcChain(document, path, segments, signedDistance);
      }
    }
    return offsetStraightPolyline(document, path, signedDistance);
  }
  const std::vector<Vec2> points = document.store.copyPathPoints(id);
  const std::vector<Vec2> moved = offsetPolylinePoints(points, path.closed != 0, signedDistance);
  if (moved.empty() || !allFinite(moved)) return std::nullopt;
  return addOne(document, [&](NewRecords& records) {
    return records.path(moved, path.closed != 0, path.kind, path.style);
  });
}

}  // namespace

SegmentSide pickSideOfSegment(const SidePick& pick, Vec2 start, Vec2 end) {
  const Vec2 d = end - start;
  const double e = lengthSquared(d);
  // A segment no longer than 1e-9 has no usable direction; the default result has valid false, and
  // offsetSide passes over it.
  if (e <= 1e-18) return {};
  double h = dot(pick.point - start, d) / e;
  // Clamping keeps the closest point on the segment. For (0, 0) to (10, 0) and a pick at (12, 3),
  // h goes from 1.2 to 1, the closest point is (10, 0) and the squared distance is 13.
  h = std::fmin(std::fmax(h, 0.0), 1.0);
  const Vec2 closest = start + d * h;
  const Vec2 away = pick.point - closest;
  SegmentSide result;
  result.valid = true;
  result.squaredDistance = lengthSquared(away);
  // The part of away that runs along d adds nothing to the cross product, so u is the segment
  // length times the signed distance to the endless line. A pick at (12, 0) beside the segment (0,
  // 0) to (10, 0) therefore has side 0 although it is 2 away from the segment.
  const double u = cross(d, away);
  // NaN stays NaN: max would drop it.
  const double t = std::isnan(pick.tolerance) ? pick.tolerance : std::fmax(1e-12, pick.tolerance);
  // A NaN tolerance switches the on-line test off: a side is always named, and u equal to 0 counts
  // as right.
  if (std::isnan(t)) {
    result.side = u > 0.0 ? 1 : -1;
    return result;
  }
  // Within an infinite tolerance every pick is on the line, so the side stays 0 but the distance
  // is still valid.
  if (std::isinf(t)) return result;
  // Comparing squares avoids a root: with t 0.1 and e 100 the limit is 1, so u of 0.5, a distance
  // of 0.05, is on the line. If either square overflows, the unsquared form decides.
  const double u2 = u * u;
  const double limit = t * t * e;
  const bool onLine =
      std::isfinite(u2) && std::isfinite(limit) ? u2 <= limit : std::fabs(u) <= t * std::sqrt(e);
  if (!onLine) result.side = u > 0.0 ? 1 : (u < 0.0 ? -1 : 0);
  return result;
}

std::optional<std::int32_t> offsetSide(const Document& document, std::uint64_t id, Vec2 pick,
                                       double tolerance) {
  if (!isFinite(pick)) return std::nullopt;
  const GeometryStore& store = document.store;
  const std::uint8_t kind = store.entityKind(id);
  const SidePick sidePick{pick, tolerance};
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = store.findLine(id);
    if (!line) return std::nullopt;
    // A ray's second point is its direction: its side is taken from the base along it.
    const Vec2 end = line->isRay ? line->a + line->b : line->b;
    const SegmentSide side = pickSideOfSegment(sidePick, line->a, end);
    if (!side.valid || side.side == 0) return std::nullopt;
    return side.side;
  }
  if (kind != static_cast<std::uint8_t>(EntityKind::kPolyline) &&
      kind != static_cast<std::uint8_t>(EntityKind::kCurve)) {
    return std::nullopt;
  }
  const PathRecord* path = store.pathRecord(id);
  const std::span<const Vec2> points = store.pathPoints(id);
  if (!path || points.size() < 2) return std::nullopt;
  double best = std::numeric_limits<double>::infinity();
  int bestSide = 0;
  const auto consider = [&](Vec2 a, Vec2 b) {
    const SegmentSide side = pickSideOfSegment(sidePick, a, b);
    if (!side.valid) return;
    // The root puts the distance in drawing units, so the 1e-12 margin below is a length.
    const double d = std::sqrt(side.squaredDistance);
    // At a shared vertex two segments can be equally near, and the first one with a side wins. On
    // (0, 0), (10, 0), (10, 10) a pick at (12, 0) is 2 from both: the first segment gives 0 and
    // the second gives -1, which is kept.
    if (d < best - 1e-12 || (std::fabs(d - best) <= 1e-12 && bestSide == 0 && side.side != 0)) {
      best = d;
      bestSide = side.side;
    }
  };
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    consider(points[i], points[i + 1]);
  // With only two points the closing segment would retrace the first one backwards, where left and
  // right are swapped.
  if (path->closed && points.size() > 2) consider(points.back(), points.front());
  if (bestSide == 0) return std::nullopt;
  return bestSide;
}

std::vector<Vec2> offsetPolylinePoints(const std::vector<Vec2>& points, bool closed,
                                       double signedDistance) {
  const std::size_t n = points.size();
  if (n < 2) return {};
  std::vector<Vec2> result(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The ends of an open chain have a single neighbour, so they take that segment's normal and
    // never reach the wrapping indices below.
    if (!closed && k == 0) {
      result[k] = points[0] + leftNormal(points[0], points[1]) * signedDistance;
      continue;
    }
    if (!closed && k == n - 1) {
      result[k] = points[k] + leftNormal(points[k - 1], points[k]) * signedDistance;
      continue;
    }
    const Vec2 previous = points[(k + n - 1) % n];
    const Vec2 next = points[(k + 1) % n];
    const Vec2 current = points[k];
    const Vec2 offsetPrevious = leftNormal(previous, current) * signedDistance;
    const Vec2 offsetNext = leftNormal(current, next) * signedDistance;
    const Vec2 directionPrevious = current - previous;
    const Vec2 directionNext = next - current;
    const double denominator = cross(directionPrevious, directionNext);
    // There is no meeting point when the segments are parallel. Straight on, both offsets agree
    // and the mean equals them; when the path turns straight back they cancel and the vertex
    // stays. The cross product is not normalised, so very short segments land here too.
    if (!(std::fabs(denominator) >= 1e-12)) {
      result[k] = current + (offsetPrevious + offsetNext) * 0.5;
      continue;
    }
    const Vec2 startPrevious = previous + offsetPrevious;
    const Vec2 startNext = current + offsetNext;
    // Solves for where the offset line of the previous segment crosses that of the next. For (0,
    // 0), (10, 0), (10, 10) and distance 1, the start points are (0, 1) and (9, 0), t is 90 / 100
    // = 0.9, and the corner becomes (9, 1).
    const double t = cross(startNext - startPrevious, directionNext) / denominator;
    result[k] = startPrevious + directionPrevious * t;
  }
  return result;
}

std::optional<std::uint64_t> offsetEntity(Document& document, std::uint64_t id,
                                          double signedDistance) {
  if (!std::isfinite(signedDistance)) return std::nullopt;
  const std::uint8_t kind = document.store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) {
    const std::optional<LineRecord> line = document.store.findLine(id);
    if (!line) return std::nullopt;
    if (line->isRay) {
      // A ray stays a ray: its source moves with it.
      const Vec2 shift = leftNormal({0.0, 0.0}, line->b) * signedDistance;
      if (!isFinite(shift)) return std::nullopt;
      return addOne(document, [&](NewRecords& records) {
        // Duplicating by a pure translation moves the base and leaves the ray's direction as it
        // is.
        return records.duplicate(id, Matrix3::translation(shift));
      });
    }
    // A line this short gives no dependable normal; at zero length the shift would be zero and the
    // copy would lie on its source.
    if (lengthSquared(line->b - line->a) <= 1e-18) return std::nullopt;
    const Vec2 shift = leftNormal(line->a, line->b) * signedDistance;
    const Vec2 start = line->a + shift;
    const Vec2 end = line->b + shift;
    if (!isFinite(start) || !isFinite(end)) return std::nullopt;
    return addOne(document,
                  [&](NewRecords& records) { return records.line(start, end, line->style); });
  }
  if (kind == static_cast<std::uint8_t>(EntityKind::kPolyline) ||
      kind == static_cast<std::uint8_t>(EntityKind::kCurve)) {
    return offsetPath(document, id, signedDistance);
  }
  return std::nullopt;
}

}  // namespace kv
