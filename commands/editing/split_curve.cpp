// Cutting lines, polylines (straight and bulged segments, widths) and point chains in two.
#include "commands/editing/split_curve.h"

#include <cmath>
#include <limits>
#include <optional>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "commands/editing/new_records.h"
#include "commands/editing/polyline_line_crossings.h"
#include "core/store/geometry_store.h"

namespace kv {

namespace {

// How far along a chain the cut may lie from its first or last point and still be refused.
constexpr double kEndGap = 1e-9;

// Drops the point square onto the line and cuts at the foot. On a line from (0,0) to (10,0), a
// pick at (4,3) gives u = 40 / 100 = 0.4 and a cut at (4,0).
std::vector<std::uint64_t> splitLine(GeometryStore& store, std::uint64_t id, Vec2 point) {
  const std::optional<LineRecord> line = findSegmentLine(store, id);
  if (!line) return {};
  const Vec2 d = line->b - line->a;
  const double squared = lengthSquared(d);
  // Written as a negated comparison so that a NaN length is refused along with a vanishing one.
  if (!(squared > 1e-15)) return {};
  double u = dot(point - line->a, d) / squared;
  // fmax returns its other argument when one is NaN, so a NaN u becomes 0 here and is refused by
  // the next test, as is a foot beyond either end.
  u = std::fmin(std::fmax(u, 0.0), 1.0);
  if (!(u > kSegmentInsideLow && u < kSegmentInsideHigh)) return {};
  const Vec2 cut = line->a + d * u;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    records.line(line->a, cut, line->style);
    records.line(cut, line->b, line->style);
  });
  store.eraseEntity(id);
  return added.ids();
}

// The nearest place on one segment of a polyline: its local parameter and point.
struct SegmentPlace {
  // Fraction of the segment from its start: of the length when straight, of the sweep when bulged.
  double u = 0.0;
  Vec2 point;
};

// Empty only for a straight segment no longer than 1e-9, which splitPolyline then passes over. A
// bulge of 1e-12 or less counts as straight.
std::optional<SegmentPlace> nearestOnSegment(const PolylineVertex& start, Vec2 end, Vec2 point) {
  if (std::fabs(start.bulge) > 1e-12) {
    const BulgeCircle circle = bulgeCircle(start.point, end, start.bulge);
    const double h = angleFromStart(circle, point);
    double u = 0.0;
    if (h > std::fabs(circle.sweep)) {
      // The angle lies outside the arc's sweep, so the nearest place is one of the two ends; equal
      // distances choose the start.
      u = distance(point, end) >= distance(point, start.point) ? 0.0 : 1.0;
    } else {
      u = std::fmin(std::fmax(h / std::fabs(circle.sweep), 0.0), 1.0);
    }
    return SegmentPlace{u, pointAtSweepFraction(circle, u)};
  }
  const Vec2 d = end - start.point;
  const double squared = lengthSquared(d);
  if (!(squared > 1e-18)) return std::nullopt;
  const double u = std::fmin(std::fmax(dot(point - start.point, d) / squared, 0.0), 1.0);
  return SegmentPlace{u, start.point + d * u};
}

// The pieces are added before the source is erased, so an exception from the adder leaves the
// source in the store. The order of the two calls also sets the order of the returned ids.
std::vector<std::uint64_t> addPieces(GeometryStore& store, std::uint64_t id,
                                     const std::vector<PolylineVertex>& first,
                                     const std::vector<PolylineVertex>& second,
                                     const EntityStyle& style) {
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    records.openPolyline(first, style);
    records.openPolyline(second, style);
  });
  store.eraseEntity(id);
  return added.ids();
}

// Finds the segment nearest the point, then either divides the vertex list at an existing vertex
// or makes a new vertex inside that segment.
std::vector<std::uint64_t> splitPolyline(GeometryStore& store, const PathRecord& path, Vec2 point) {
  const std::vector<PolylineVertex>& v = path.vertices;
  const std::size_t n = v.size();
  double best = std::numeric_limits<double>::infinity();
  std::size_t segment = 0;
  std::optional<SegmentPlace> place;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::optional<SegmentPlace> candidate = nearestOnSegment(v[i], v[i + 1].point, point);
    if (!candidate || !isFinite(candidate->point)) continue;
    const double d = distance(candidate->point, point);
    // The strict comparison keeps the earlier of two equally near segments, so a place on a shared
    // vertex is usually reported as u = 1 of the segment before it. A NaN distance never wins.
    if (d < best) {
      best = d;
      segment = i;
      place = candidate;
    }
  }
  if (!place) return {};
  if (place->u <= kSegmentInsideLow || place->u >= kSegmentInsideHigh) {
    // The cut falls on vertex k. With four vertices, segment 0 and u = 1 give k = 1: the first
    // piece holds vertices 0 to 1 and the second 1 to 3, both with the shared vertex. At k = 0 or
    // n - 1 one piece would be a single vertex.
    const std::size_t k = place->u <= kSegmentInsideLow ? segment : segment + 1;
    if (k == 0 || k == n - 1) return {};
    const std::vector<PolylineVertex> first(v.begin(), v.begin() + static_cast<long>(k) + 1);
    const std::vector<PolylineVertex> second(v.begin() + static_cast<long>(k), v.end());
    return addPieces(store, path.id, first, second, path.style);
  }
  const PolylineVertex& cutSegment = v[segment];
  // A bulge is the tangent of a quarter of the sweep, so the angle is what divides in proportion,
  // not the bulge. A half circle (bulge 1) cut at u = 0.5 gets tan(pi / 8), about 0.414, on both
  // halves. A straight segment stays at 0.
  const double theta = std::atan(cutSegment.bulge);
  const double u = place->u;
  // The width runs linearly along the segment: from 2 to 4, a cut at u = 0.25 has width 2.5, which
  // both pieces take so that they match at the cut.
  const double width = cutSegment.startWidth + u * (cutSegment.endWidth - cutSegment.startWidth);
  std::vector<PolylineVertex> first(v.begin(), v.begin() + static_cast<long>(segment) + 1);
  first.back().bulge = std::tan(u * theta);
  first.back().endWidth = width;
  // Bulge and widths belong to the segment that starts at a vertex, so the last vertex needs only
  // its point.
  first.push_back({place->point, 0.0, 0.0, 0.0});
  std::vector<PolylineVertex> second;
  second.push_back({place->point, std::tan((1.0 - u) * theta), width, cutSegment.endWidth});
  second.insert(second.end(), v.begin() + static_cast<long>(segment) + 1, v.end());
  return addPieces(store, path.id, first, second, path.style);
}

// Cuts at the nearest place on the chain's straight steps. A cut in the step from point 1 to point
// 2 of four sets index to 2: the pieces are points 0, 1, cut and cut, 2, 3.
std::vector<std::uint64_t> splitChain(GeometryStore& store, const PathRecord& path,
                                      const std::vector<Vec2>& chain, Vec2 point) {
  const std::size_t n = chain.size();
  if (n < 2) return {};
  double best = std::numeric_limits<double>::infinity();
  std::size_t index = 0;
  Vec2 cut;
  for (std::size_t i = 1; i < n; ++i) {
    const Vec2 d = chain[i] - chain[i - 1];
    const double squared = lengthSquared(d);
    // Two equal neighbouring points give a step without length; u = 0 avoids the division by zero
    // and uses the point itself.
    double u = squared > 0.0 ? dot(point - chain[i - 1], d) / squared : 0.0;
    u = std::fmin(std::fmax(u, 0.0), 1.0);
    const Vec2 candidate = chain[i - 1] + d * u;
    const double dist = distance(candidate, point);
    if (dist < best) {
      best = dist;
      index = i;
      cut = candidate;
    }
  }
  // Steps count from 1, so 0 means that no distance compared as smaller, as with a NaN point.
  if (index == 0) return {};
  // A cut at either end would leave a piece without length.
  if (!(distance(cut, chain.front()) > kEndGap) || !(distance(cut, chain.back()) > kEndGap)) {
    return {};
  }
  std::vector<Vec2> first(chain.begin(), chain.begin() + static_cast<long>(index));
  first.push_back(cut);
  std::vector<Vec2> second{cut};
  second.insert(second.end(), chain.begin() + static_cast<long>(index), chain.end());
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    records.path(first, false, path.kind, path.style);
    records.path(second, false, path.kind, path.style);
  });
  store.eraseEntity(path.id);
  return added.ids();
}

}  // namespace

std::vector<std::uint64_t> splitCurveAtPoint(GeometryStore& store, std::uint64_t id, Vec2 point) {
  const std::uint8_t kind = store.entityKind(id);
  if (kind == static_cast<std::uint8_t>(EntityKind::kLine)) return splitLine(store, id, point);
  if (kind != static_cast<std::uint8_t>(EntityKind::kPolyline) &&
      kind != static_cast<std::uint8_t>(EntityKind::kCurve)) {
    return {};
  }
  const std::optional<PathRecord> path = store.findPath(id);
  if (!path || path->closed) return {};
  // Vertex records keep bulges and widths exact. Curves, and polylines with fewer than two vertex
  // records, are cut along their stored points instead.
  if (path->kind == EntityKind::kPolyline && path->vertices.size() >= 2) {
    return splitPolyline(store, *path, point);
  }
  return splitChain(store, *path, store.copyPathPoints(id), point);
}

}  // namespace kv
