// Working segments of polylines, LINEs and ARCs, and the stitching of a corner onto them.
#include "commands/editing/polyline_end_segment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/editing/curve_sampling.h"
#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "core/store/geometry_store.h"

namespace kv {

using editing::isFinitePick;

namespace {

// The largest gap allowed between a bridge end and the polyline vertex it is stitched to. Within
// it the two points are treated as one and a single copy is kept.
constexpr double kAnchorGap = 1e-7;

bool isStraight(const PolylineVertex& v) {
  return std::fabs(v.bulge) <= kStraightBulge;
}

// The squared distance from the pick to a segment of the polyline.
double squaredDistanceToSegment(const PolylineVertex& start, Vec2 end, Vec2 pick) {
  // On an arc the nearest point lies radially from the centre if the pick's angle falls inside the
  // sweep; otherwise it is the nearer end.
  if (!isStraight(start)) {
    const BulgeCircle circle = bulgeCircle(start.point, end, start.bulge);
    if (angleFromStart(circle, pick) <= std::fabs(circle.sweep)) {
      const Vec2 onCircle = circle.centre + normalized(pick - circle.centre) * circle.radius;
      return lengthSquared(pick - onCircle);
    }
    return std::min(lengthSquared(pick - end), lengthSquared(pick - start.point));
  }
  const Vec2 d = end - start.point;
  const double squared = lengthSquared(d);
  // Clamping keeps the nearest point on the segment. From (0,0) to (10,0) with the pick at (12,1),
  // t is 1.2 and becomes 1, giving a squared distance of 4 + 1 = 5.
  const double t = squared > 0.0 ? std::clamp(dot(pick - start.point, d) / squared, 0.0, 1.0) : 0.0;
  return lengthSquared(pick - (start.point + d * t));
}

// The segment nearest the pick; empty when the pick is ambiguous.
std::optional<std::size_t> nearestSegment(const std::vector<PolylineVertex>& v, Vec2 pick) {
  double best = std::numeric_limits<double>::infinity();
  std::optional<std::size_t> bestIndex;
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    const double d = squaredDistanceToSegment(v[i], v[i + 1].point, pick);
    // The finite check is needed for the first segment: while best is infinite, both sides of the
    // comparison are infinite and it would hold, refusing every pick. A pick whose nearest point
    // is a vertex shared by two segments is as far from both, and so is ambiguous.
    if (std::isfinite(best) && std::fabs(d - best) <= std::fmax(best, 1.0) * 1e-10) {
      return std::nullopt;
    }
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  return bestIndex;
}

// Vertices first .. last (inclusive), reversed when asked so they describe the same segments
// run backwards.
std::vector<PolylineVertex> vertexRun(const std::vector<PolylineVertex>& v, std::size_t first,
                                      std::size_t last, bool reversed) {
  std::vector<PolylineVertex> run(v.begin() + static_cast<long>(first),
                                  v.begin() + static_cast<long>(last) + 1);
  // A plain reversal of the list would leave bulges and widths on the wrong vertices, since they
  // belong to the segment a vertex starts.
  if (reversed) reversePolylineVertices(run);
  return run;
}

}  // namespace

// The last vertex starts no segment, so its bulge and widths are not looked at. A list of fewer
// than two vertices passes, so callers check the count themselves.
bool hasValidVertexData(const std::vector<PolylineVertex>& v) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    if (!isFinite(v[i].point) || !std::isfinite(v[i].bulge) || !std::isfinite(v[i].startWidth) ||
        !std::isfinite(v[i].endWidth) || v[i].startWidth < 0.0 || v[i].endWidth < 0.0) {
      return false;
    }
    // Written as a negation so that a NaN distance, from a NaN last point, is refused as well.
    if (!(distance(v[i].point, v[i + 1].point) > 1e-9)) return false;
  }
  return true;
}

std::optional<PolylineEndSegment> polylineEndSegment(const GeometryStore& store, std::uint64_t id,
                                                     std::optional<Vec2> pick) {
  if (!isFinitePick(pick)) return std::nullopt;
  PolylineEndSegment end;
  end.id = id;
  end.style = store.entityStyleOrDefault(id);
  // A LINE is given two plain vertices so that the code below handles it like a two-vertex
  // polyline.
  if (const std::optional<LineRecord> line = findSegmentLine(store, id)) {
    end.isLine = true;
    end.vertices = {{line->a, 0.0, 0.0, 0.0}, {line->b, 0.0, 0.0, 0.0}};
  } else {
    if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kPolyline)) {
      return std::nullopt;
    }
    const PathRecord* path = store.pathRecord(id);
    if (!path || path->closed || path->vertices.size() < 2) return std::nullopt;
    end.vertices = path->vertices;
  }
  const std::vector<PolylineVertex>& v = end.vertices;
  if (!hasValidVertexData(v)) return std::nullopt;
  // The whole object is the working segment, so nothing is left over to stitch and isMultiSegment
  // stays false. The end nearer the pick is kept, the first one on a tie.
  if (v.size() == 2) {
    end.segment = {v[0], v[1]};
    end.anchor =
        distance(v[0].point, *pick) <= distance(v[1].point, *pick) ? v[0].point : v[1].point;
    end.steeringPick = *pick;
    return end;
  }
  const std::optional<std::size_t> nearest = nearestSegment(v, *pick);
  // With five vertices the segments are 0 to 3, and only 0 and 3 are accepted. A middle segment
  // has neighbours on both sides, so no single rest could be stitched on.
  if (!nearest || (*nearest != 0 && *nearest != v.size() - 2)) return std::nullopt;
  end.isMultiSegment = true;
  end.atStart = *nearest == 0;
  end.segment = {v[*nearest], v[*nearest + 1]};
  const Vec2 inner = end.atStart ? v[1].point : v[v.size() - 2].point;
  const Vec2 outer = end.atStart ? v[0].point : v.back().point;
  end.anchor = inner;
  // The user's pick may lie near the free end, but the side that must survive is the one joined to
  // the rest. The kernels therefore get a point on the chord close to the inner vertex: inner
  // (10,0) and outer (0,0) give (9.5,0).
  end.steeringPick = inner * 0.95 + outer * 0.05;
  return end;
}

// A line record takes no widths here, so those of a straight segment are lost in the scratch store
// and must be restored by interpolateSegmentWidths.
std::uint64_t addEndSegment(GeometryStore& store, const PolylineEndSegment& segment) {
  if (segment.isLine || isStraight(segment.segment[0])) {
    Vec2 start = segment.segment[0].point;
    Vec2 end = segment.segment[1].point;
    return store.addLine(start, end, segment.style);
  }
  return store.addPolyline(segment.segment, false, segment.style);
}

void interpolateSegmentWidths(const PolylineEndSegment& segment, PolylineVertex& vertex,
                              Vec2 towards) {
  if (segment.isLine || !isStraight(segment.segment[0])) return;
  const PolylineVertex& start = segment.segment[0];
  const Vec2 d = segment.segment[1].point - start.point;
  const double squared = lengthSquared(d);
  const auto widthAt = [&](Vec2 p) {
    // Measured along the original segment, whichever way the kept part runs. For widths 2 to 4
    // over a length of 10, a vertex at 5 running towards 0 gets 3 and 2. A corner point beyond the
    // segment keeps the width of the nearer end.
    const double t = squared > 0.0 ? std::clamp(dot(p - start.point, d) / squared, 0.0, 1.0) : 0.0;
    return start.startWidth + (start.endWidth - start.startWidth) * t;
  };
  vertex.startWidth = widthAt(vertex.point);
  vertex.endWidth = widthAt(towards);
}

std::optional<SplicedCorner> spliceCornerBridge(const PolylineEndSegment& first,
                                                const PolylineEndSegment& second,
                                                CornerBridge bridge) {
  // An object of a single segment has no rest to meet, so its bridge end is free of this check.
  if (first.isMultiSegment && distance(bridge[0].point, first.anchor) > kAnchorGap) {
    return std::nullopt;
  }
  if (second.isMultiSegment && distance(bridge[3].point, second.anchor) > kAnchorGap) {
    return std::nullopt;
  }
  // Bridge vertices 0 and 2 start the two kept parts. Vertex 1 starts the corner itself and keeps
  // what the kernel gave it.
  interpolateSegmentWidths(first, bridge[0], bridge[1].point);
  interpolateSegmentWidths(second, bridge[2], bridge[3].point);
  SplicedCorner spliced;
  std::vector<PolylineVertex>& out = spliced.vertices;
  if (first.isMultiSegment) {
    const std::size_t n = first.vertices.size();
    // The run must end at the inner vertex. With five vertices a pick on the first segment gives
    // 4, 3, 2, 1 and a pick on the last gives 0, 1, 2, 3; the working segment's outer vertex is
    // left out.
    const std::vector<PolylineVertex> run = first.atStart
                                                ? vertexRun(first.vertices, 1, n - 1, true)
                                                : vertexRun(first.vertices, 0, n - 2, false);
    if (distance(run.back().point, bridge[0].point) > kAnchorGap) return std::nullopt;
    // The run's last vertex is dropped because the first bridge vertex stands at the same point
    // and carries the data of the trimmed segment.
    out.insert(out.end(), run.begin(), run.end() - 1);
  }
  // The first bridge vertex goes in at the current size, so the corner point comes one later: 1
  // when the first object has no rest, 4 when three vertices precede.
  spliced.cornerIndex = out.size() + 1;
  out.insert(out.end(), bridge.begin(), bridge.end());
  if (second.isMultiSegment) {
    const std::size_t n = second.vertices.size();
    const std::vector<PolylineVertex> run = second.atStart
                                                ? vertexRun(second.vertices, 1, n - 1, false)
                                                : vertexRun(second.vertices, 0, n - 2, true);
    if (distance(run.front().point, out.back().point) > kAnchorGap) return std::nullopt;
    // The closing bridge vertex now starts the first remaining segment, so it must take that
    // segment's bulge and widths; otherwise an arc there would turn straight. The run's own copy
    // of the vertex is then skipped.
    out.back().bulge = run.front().bulge;
    out.back().startWidth = run.front().startWidth;
    out.back().endWidth = run.front().endWidth;
    out.insert(out.end(), run.begin() + 1, run.end());
  }
  // Catches segments that shrank to nothing, such as a tangent point landing on the anchor.
  if (!hasValidVertexData(out)) return std::nullopt;
  return spliced;
}

double endpointDistance(const std::array<PolylineVertex, 2>& piece, Vec2 point) {
  return std::fmin(distance(piece[0].point, point), distance(piece[1].point, point));
}

}  // namespace kv
