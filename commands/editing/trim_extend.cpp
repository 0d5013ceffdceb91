// TRIM and EXTEND of a LINE or polyline target against one LINE or ARC boundary, as members of
// the document; the crossings come from polyline_line_crossings.
#include <cmath>
#include <optional>
#include <vector>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "commands/editing/new_records.h"
#include "commands/editing/polyline_line_crossings.h"
#include "document/document.h"

namespace kv {

namespace {

// A pick this close to the crossing along a polyline names no side.
constexpr double kPolylinePickGap = 1e-7;
// Past the end of a LINE or segment by more than this counts as beyond it.
constexpr double kBeyondStart = -1e-9;
// Together with the inside limits this leaves a band of about 1e-9 in parameter round each end of
// a LINE, where a crossing neither trims nor extends it.
constexpr double kBeyondEnd = 1.000000001;

// The boundary an operation works against: a LINE (never a ray) or an open two-vertex polyline
// read as an ARC.
struct Boundary {
  // At most one of the two is set, and neither means that the entity cannot serve as a boundary.
  // The arc is a pointer obtained from the store, so the crossing has to be computed before the
  // store is changed.
  std::optional<LineRecord> line;
  const PathRecord* arc = nullptr;
};

Boundary findBoundary(const GeometryStore& store, std::uint64_t id) {
  Boundary boundary;
  boundary.line = findSegmentLine(store, id);
  if (boundary.line) {
    // A vanishing LINE gives an empty boundary here instead of going on to the polyline test.
    if (!(lengthSquared(boundary.line->b - boundary.line->a) > 1e-18)) boundary.line.reset();
    return boundary;
  }
  if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kPolyline)) return boundary;
  const PathRecord* path = store.pathRecord(id);
  // Only openness and the vertex count are checked; the bulge is not looked at here.
  if (path && !path->closed && path->vertices.size() == 2) boundary.arc = path;
  return boundary;
}

// The polyline target's record, when the id is a polyline with at least two vertices.
std::optional<PathRecord> findPolylineTarget(const GeometryStore& store, std::uint64_t id) {
  // Returns the record by value, so it can still be read while its replacement is added. Closed
  // polylines pass too, and the callers decide what to do with them.
  if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kPolyline)) return std::nullopt;
  std::optional<PathRecord> path = store.findPath(id);
  if (!path || path->vertices.size() < 2) return std::nullopt;
  return path;
}

// The result is a new entity in the target's style, under a new id. The target is erased last, so
// an exception while adding leaves it in place; its id is read after the add, so pass a record
// held by value, not one inside the store.
void replaceWithLine(GeometryStore& store, const LineRecord& target, Vec2 start, Vec2 end) {
  NewRecords added(store);
  added.addAll([&](NewRecords& records) { records.line(start, end, target.style); });
  store.eraseEntity(target.id);
}

// Same order as replaceWithLine. The result is always open, which is also how a trimmed closed
// polyline ends up.
void replaceWithPolyline(GeometryStore& store, const PathRecord& target,
                         const std::vector<PolylineVertex>& vertices) {
  NewRecords added(store);
  added.addAll([&](NewRecords& records) { records.openPolyline(vertices, target.style); });
  store.eraseEntity(target.id);
}

// TRIM of a LINE at a crossing strictly inside it: the side of the pick goes.
bool trimLineAtCrossing(GeometryStore& store, const LineRecord& target, const LineCrossing& x,
                        Vec2 pick) {
  if (!(x.t > kSegmentInsideLow && x.t < kSegmentInsideHigh)) return false;
  const Vec2 d = target.b - target.a;
  // The pick's foot on the target's infinite line, not clamped, so a pick past an end still names
  // a side.
  const double tp = dot(pick - target.a, d) / lengthSquared(d);
  if (!(std::fabs(tp - x.t) > 1e-9)) return false;
  // On a target from (0,0) to (10,0) with the crossing at t = 0.4, a pick at (1,2) has tp = 0.1:
  // the start goes and (4,0) to (10,0) stays.
  if (x.t > tp) {
    replaceWithLine(store, target, x.point, target.b);
  } else {
    replaceWithLine(store, target, target.a, x.point);
  }
  return true;
}

// Puts the crossing and the pick on one scale, segment index plus local parameter, and removes the
// side the pick is on. A crossing halfway along segment 1 is 1.5, so a pick at 0.3 removes the
// beginning.
bool trimOpenPolyline(GeometryStore& store, const PathRecord& target, const LineRecord& boundary,
                      Vec2 pick) {
  const std::vector<PolylineVertex>& v = target.vertices;
  const std::optional<PolylineCrossing> crossing = polylineLineCrossing(v, boundary);
  if (!crossing) return false;
  const std::optional<double> pickParameter = nearestPolylineParameter(v, pick);
  if (!pickParameter) return false;
  const double crossingParameter = static_cast<double>(crossing->segment) + crossing->local;
  if (!(std::fabs(*pickParameter - crossingParameter) > kPolylinePickGap)) return false;
  const PolylineVertex& s = v[crossing->segment];
  const double f = crossing->local;
  // Width at the crossing, linear along the segment: from 0 to 4 with f = 0.25 it is 1.
  const double w = s.startWidth + (s.endWidth - s.startWidth) * f;
  std::vector<PolylineVertex> kept;
  if (*pickParameter < crossingParameter) {
    // The copy starts with the crossed segment's start vertex, whose slot the next line overwrites
    // with the crossing. Only the part 1 - f of the sweep remains: a half circle cut at f = 0.25
    // keeps 135 degrees, a bulge of tan(33.75 degrees), about 0.668.
    kept.assign(v.begin() + static_cast<std::ptrdiff_t>(crossing->segment), v.end());
    kept.front() = {crossing->point, std::tan(std::atan(s.bulge) * (1.0 - f)), w, s.endWidth};
  } else {
    // Keeps everything up to the crossed segment's start vertex, shortens that segment to the part
    // f of its sweep, and closes the list with the crossing as a bare end vertex.
    kept.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(crossing->segment) + 1);
    kept.back().bulge = std::tan(std::atan(s.bulge) * f);
    kept.back().endWidth = w;
    kept.push_back({crossing->point, 0.0, 0.0, 0.0});
  }
  if (kept.size() < 2) return false;
  replaceWithPolyline(store, target, kept);
  return true;
}

// EXTEND of a LINE to a crossing at parameter t beyond the end nearer the pick.
bool extendLineTo(GeometryStore& store, const LineRecord& target, const LineCrossing& x,
                  Vec2 pick) {
  // The pick chooses the end, and equal distances choose target.b. The crossing must lie beyond
  // that same end: with the pick near b, t = 1.5 extends the LINE and t = -0.5 is refused.
  const bool extendEnd = distance(pick, target.b) <= distance(pick, target.a);
  if (extendEnd) {
    if (!(x.t > kBeyondEnd)) return false;
    replaceWithLine(store, target, target.a, x.point);
  } else {
    if (!(x.t < kBeyondStart)) return false;
    replaceWithLine(store, target, x.point, target.b);
  }
  return true;
}

// The new end vertex of a polyline extended from its end segment to the boundary: its point and
// the bulge of the added segment; empty when the boundary is not met beyond that end.
std::optional<PolylineVertex> extensionVertex(const PolylineVertex& segmentStart, Vec2 segmentEnd,
                                              const LineRecord& boundary, bool atStart) {
  // A straight end segment is prolonged as an infinite line, with t = 0 at its start and t = 1 at
  // its end.
  if (std::fabs(segmentStart.bulge) < 1e-12) {
    const Vec2 seg = segmentEnd - segmentStart.point;
    if (!(lengthSquared(seg) > 1e-18)) return std::nullopt;
    const std::optional<double> t = editing::infiniteLineCrossing(
        segmentStart.point, seg, boundary.a, boundary.b - boundary.a, 1e-12);
    if (!t) return std::nullopt;
    const Vec2 x = segmentStart.point + seg * *t;
    // The crossing was found with the boundary taken as endless, so it must also be shown to lie
    // on the boundary segment itself.
    if (!pointOnLineSegment(x, boundary)) return std::nullopt;
    if (atStart ? !(*t < kBeyondStart) : !(*t > kBeyondEnd)) return std::nullopt;
    // The widths stay 0 here; extendOpenPolyline fills them in from the polyline's end.
    return PolylineVertex{x, 0.0, 0.0, 0.0};
  }
  // A bulged end segment continues round its own circle, past the arc it already covers.
  const double sweep = std::fabs(4.0 * std::atan(segmentStart.bulge));
  // Leaves out an arc with no sweep to continue and one that already covers nearly the full
  // circle, where nothing could be added.
  if (!(sweep > 1e-9 && sweep < kTwoPi - 1e-9)) return std::nullopt;
  std::optional<SegmentCrossing> beyond;
  for (const SegmentCrossing& c : arcSegmentLineCrossings(segmentStart, segmentEnd, boundary)) {
    // Angles run from the segment start, so only those between the sweep and a full turn lie on
    // the uncovered part of the circle. The margins keep out crossings at the existing ends.
    if (!(c.angle > sweep + 1e-9 && c.angle < kTwoPi - 1e-9)) continue;
    // A second crossing on the uncovered part makes the result ambiguous, so the extension is
    // refused rather than taking the nearer one.
    if (beyond) return std::nullopt;
    beyond = c;
  }
  if (!beyond) return std::nullopt;
  // From the end, the new arc runs from the sweep to the crossing; from the start, it runs from
  // the crossing on to the full turn. For a 90 degree arc and a crossing at 150 degrees that is 60
  // degrees at the end or 210 at the start.
  const double added = atStart ? kTwoPi - beyond->angle : beyond->angle - sweep;
  if (!(added > 1e-9 && added < kTwoPi - sweep - 1e-9)) return std::nullopt;
  // The new segment is traversed in the polyline's own direction at either end, so it turns the
  // same way as the segment it continues.
  const double sign = segmentStart.bulge > 0.0 ? 1.0 : -1.0;
  const double bulge = std::tan(sign * added / 4.0);
  // The tangent grows without limit as the added arc nears a full turn in floating-point terms, so
  // huge bulges are refused.
  if (!std::isfinite(bulge) || std::fabs(bulge) > 1e6) return std::nullopt;
  return PolylineVertex{beyond->point, bulge, 0.0, 0.0};
}

// Edits a copy of the vertex list and replaces the target only once the new vertex is known, so a
// refusal changes nothing.
bool extendOpenPolyline(GeometryStore& store, const PathRecord& target, const LineRecord& boundary,
                        Vec2 pick) {
  std::vector<PolylineVertex> v = target.vertices;
  if (target.closed || v.size() < 2) return false;
  const std::size_t n = v.size();
  const bool extendEnd = distance(pick, v[n - 1].point) <= distance(pick, v[0].point);
  if (!extendEnd) {
    const std::optional<PolylineVertex> x = extensionVertex(v[0], v[1].point, boundary, true);
    if (!x) return false;
    const double w = v[0].startWidth;
    // The new first vertex starts the added segment, so it carries the bulge itself, with the
    // width the polyline began with at both ends.
    v.insert(v.begin(), PolylineVertex{x->point, x->bulge, w, w});
  } else {
    const std::optional<PolylineVertex> x =
        extensionVertex(v[n - 2], v[n - 1].point, boundary, false);
    if (!x) return false;
    // The added segment keeps the width the polyline ends with.
    const double w = v[n - 2].endWidth;
    // Here the added segment starts at the old last vertex, so the bulge and widths go there and
    // the new vertex is a bare end.
    v[n - 1] = {v[n - 1].point, x->bulge, w, w};
    v.push_back({x->point, 0.0, 0.0, 0.0});
  }
  replaceWithPolyline(store, target, v);
  return true;
}

}  // namespace

// Solves for the crossing on the target's infinite line; the check that it lies inside the target
// is left to trimLineAtCrossing.
bool Document::trimLineAtLine(std::uint64_t targetId, std::uint64_t boundaryId, Vec2 pick) {
  if (targetId == boundaryId || !isFinite(pick)) return false;
  const std::optional<LineRecord> target = findSegmentLine(store, targetId);
  const std::optional<LineRecord> boundary = findSegmentLine(store, boundaryId);
  if (!target || !boundary) return false;
  const Vec2 d = target->b - target->a;
  if (!(lengthSquared(d) > 1e-18)) return false;
  const std::optional<double> t =
      editing::infiniteLineCrossing(target->a, d, boundary->a, boundary->b - boundary->a, 1e-12);
  if (!t) return false;
  const Vec2 x = target->a + d * *t;
  if (!pointOnLineSegment(x, *boundary)) return false;
  return trimLineAtCrossing(store, *target, {x, *t}, pick);
}

// The boundary kind is settled first: an ARC trims only a LINE, while a LINE trims a LINE, an open
// polyline or a closed one.
bool Document::trimAtBoundary(std::uint64_t targetId, std::uint64_t boundaryId, Vec2 pick) {
  if (targetId == boundaryId || !isFinite(pick)) return false;
  const Boundary boundary = findBoundary(store, boundaryId);
  if (boundary.arc) {
    const std::optional<LineRecord> target = findSegmentLine(store, targetId);
    if (!target) return false;
    const std::optional<LineCrossing> x = lineArcCrossing(*target, *boundary.arc);
    return x && trimLineAtCrossing(store, *target, *x, pick);
  }
  if (!boundary.line) return false;
  if (findSegmentLine(store, targetId)) return trimLineAtLine(targetId, boundaryId, pick);
  const std::optional<PathRecord> target = findPolylineTarget(store, targetId);
  if (!target) return false;
  if (!target->closed) return trimOpenPolyline(store, *target, *boundary.line, pick);
  // A closed polyline needs two crossings, because a single cut would only open it without
  // separating a piece.
  const std::optional<std::vector<PolylineVertex>> kept =
      trimClosedPolylineAtLine(target->vertices, *boundary.line, pick);
  if (!kept) return false;
  replaceWithPolyline(store, *target, *kept);
  return true;
}

bool Document::extendToBoundary(std::uint64_t targetId, std::uint64_t boundaryId, Vec2 pick) {
  if (targetId == boundaryId || !isFinite(pick)) return false;
  const Boundary boundary = findBoundary(store, boundaryId);
  const std::optional<LineRecord> line = findSegmentLine(store, targetId);
  // Against an ARC only a LINE can be extended; a polyline target is refused.
  if (boundary.arc) {
    if (!line) return false;
    const std::optional<LineCrossing> x = lineArcCrossing(*line, *boundary.arc);
    return x && extendLineTo(store, *line, *x, pick);
  }
  if (!boundary.line) return false;
  if (line) {
    const Vec2 d = line->b - line->a;
    if (!(lengthSquared(d) > 1e-18)) return false;
    const std::optional<double> t = editing::infiniteLineCrossing(
        line->a, d, boundary.line->a, boundary.line->b - boundary.line->a, 1e-12);
    if (!t) return false;
    const Vec2 x = line->a + d * *t;
    if (!pointOnLineSegment(x, *boundary.line)) return false;
    return extendLineTo(store, *line, {x, *t}, pick);
  }
  const std::optional<PathRecord> target = findPolylineTarget(store, targetId);
  // Closed targets get this far and are refused by extendOpenPolyline, having no end to extend.
  return target && extendOpenPolyline(store, *target, *boundary.line, pick);
}

}  // namespace kv
