// Crossings of a LINE boundary with LINEs, ARCs and polyline segments, and polyline parameters.
#include "commands/editing/polyline_line_crossings.h"

#include <algorithm>
#include <cmath>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"

namespace kv {

namespace {

// Crossings closer than this along a polyline are one crossing seen twice, or a pick on it.
constexpr double kPolylineParameterGap = 1e-7;
// A segment with a bulge smaller than this is straight.
constexpr double kMinBulge = 1e-12;

// Straight segments are handled by projection, since a circle through a vanishing bulge would have
// an enormous radius.
bool isBulged(const PolylineVertex& v) {
  return std::fabs(v.bulge) >= kMinBulge;
}

// Crossings at the ends of a segment are left out, so a vertex is not counted once for each
// neighbouring segment. The callers refuse boundaries that pass through a vertex beforehand.
bool insideSegment(double local) {
  return local > kSegmentInsideLow && local < kSegmentInsideHigh;
}

// The limit is on the squared length, so it means 1e-9 in distance. The negation makes a NaN
// length count as vanishing.
bool isVanishing(Vec2 a, Vec2 b) {
  return !(lengthSquared(b - a) > 1e-18);
}

// The crossings of one polyline segment with the boundary whose local parameters lie strictly
// inside it; false when a crossing is tangent, which refuses the target.
bool segmentCrossings(const PolylineVertex& start, Vec2 end, const LineRecord& boundary,
                      std::vector<PolylineCrossing>& out, std::size_t segment) {
  const Vec2 bd = boundary.b - boundary.a;
  if (!isBulged(start)) {
    const Vec2 seg = end - start.point;
    const std::optional<double> local =
        editing::infiniteLineCrossing(start.point, seg, boundary.a, bd, 1e-12);
    // No crossing with the boundary's line is an ordinary miss, not a reason to refuse the target.
    if (!local) return true;
    const Vec2 x = start.point + seg * *local;
    if (pointOnLineSegment(x, boundary) && insideSegment(*local))
      out.push_back({segment, x, *local});
    return true;
  }
  const BulgeCircle circle = bulgeCircle(start.point, end, start.bulge);
  for (const SegmentCrossing& c : arcSegmentLineCrossings(start, end, boundary)) {
    // Angle over sweep gives the fraction along the arc: a crossing at pi/2 on a half circle has
    // the local parameter 0.5. Points of the circle beyond the arc come out above 1.
    const double local = c.angle / std::fabs(circle.sweep);
    if (!insideSegment(local)) continue;
    // At a tangent point the radius is perpendicular to the boundary, so the dot product vanishes.
    // Dividing out the radius and the boundary length leaves a cosine, compared with 1e-9 at any
    // drawing scale.
    if (std::fabs(dot(c.point - circle.centre, bd)) <= circle.radius * length(bd) * 1e-9) {
      return false;
    }
    out.push_back({segment, c.point, local});
  }
  return true;
}

// The nearest parameter over the first segmentCount segments; around a closed polyline two
// parameters a loop apart name the same point.
std::optional<double> nearestParameter(std::span<const PolylineVertex> vertices,
                                       std::size_t segmentCount, bool closed, Vec2 p) {
  // The parameter is the segment index plus the fraction along it, so 2.25 is a quarter of the way
  // along segment 2.
  const std::size_t n = vertices.size();
  if (n < 2) return std::nullopt;
  std::optional<double> best;
  double bestDistance = 0.0;
  // A tie only matters while nothing nearer follows: two segments equally far from a pick that
  // lies on a third one name no side.
  bool tied = false;
  for (std::size_t i = 0; i < segmentCount; ++i) {
    const PolylineVertex& start = vertices[i];
    // The wrap is reached on the closing segment of a closed polyline; the open case passes one
    // segment fewer.
    const Vec2 end = vertices[(i + 1) % n].point;
    const std::optional<double> local = segmentParameterOfPoint(start, end, p);
    if (!local) return std::nullopt;
    const double d = lengthSquared(pointOnPolylineSegment(start, end, *local) - p);
    const double parameter = static_cast<double>(i) + *local;
    if (best) {
      // A vertex is found twice, as the end of one segment and the start of the next, but 1 + 1.0
      // and 2 + 0.0 are the same parameter and make no tie. Across the seam of a closed polyline
      // with four vertices, 4.0 and 0.0 differ by 4, which the loop turns into 0.
      double apart = std::fabs(parameter - *best);
      if (closed) apart = std::min(apart, static_cast<double>(n) - apart);
      const bool sameDistance = std::fabs(d - bestDistance) <= std::max(bestDistance, 1.0) * 1e-12;
      if (sameDistance && apart > 1e-6) tied = true;
      // On equal distance the earlier parameter stays, though it is given up at the end if the tie
      // still stands.
      if (sameDistance || !(d < bestDistance)) continue;
    }
    best = parameter;
    bestDistance = d;
    tied = false;
  }
  // The centre of a square is equally far from all four sides, so it gives no parameter.
  if (tied) return std::nullopt;
  return best;
}

bool finiteVertex(const PolylineVertex& v) {
  return isFinite(v.point) && std::isfinite(v.bulge) && std::isfinite(v.startWidth) &&
         std::isfinite(v.endWidth);
}

}  // namespace

bool pointOnLineSegment(Vec2 point, const LineRecord& line) {
  const Vec2 d = line.b - line.a;
  const double dd = lengthSquared(d);
  // A boundary without length has no direction to project on and contains no point.
  if (!(dd > 1e-18)) return false;
  const double t = dot(point - line.a, d) / dd;
  if (!std::isfinite(t) || t < -1e-9 || t > 1.000000001) return false;
  // The cross product is the offset from the line times the line's length. For a length of 100 the
  // bound is 10000 * 1e-8 = 1e-4, which allows an offset of 1e-6.
  return std::fabs(cross(point - line.a, d)) <= std::max(dd, 1.0) * 1e-8;
}

// Intersects the boundary with the full circle of the segment, so a returned angle may lie beyond
// the arc's sweep; segmentCrossings filters those. A straight or vanishing segment gives an empty
// list.
std::vector<SegmentCrossing> arcSegmentLineCrossings(const PolylineVertex& start, Vec2 end,
                                                     const LineRecord& boundary) {
  std::vector<SegmentCrossing> crossings;
  if (!isBulged(start) || isVanishing(start.point, end) || isVanishing(boundary.a, boundary.b)) {
    return crossings;
  }
  const BulgeCircle circle = bulgeCircle(start.point, end, start.bulge);
  const Vec2 d = boundary.b - boundary.a;
  const Vec2 w = boundary.a - circle.centre;
  // Coefficients of the quadratic for the boundary parameter t at which the distance to the centre
  // equals the radius. For radius 5 around the origin and a boundary from (-10,3) to (10,3) they
  // are 400, -400 and 84, giving t = 0.3 and 0.7, the points (-4,3) and (4,3).
  const double a = lengthSquared(d);
  const double b = 2.0 * dot(d, w);
  const double c = lengthSquared(w) - circle.radius * circle.radius;
  const double disc = b * b - 4.0 * a * c;
  if (!std::isfinite(disc) || disc < 0.0) return crossings;
  for (const double e : {-1.0, 1.0}) {
    const double t = (-b + e * std::sqrt(disc)) / (2.0 * a);
    if (!(t >= -1e-9 && t <= 1.000000001)) continue;
    const Vec2 p = boundary.a + d * t;
    if (!pointOnLineSegment(p, boundary)) continue;
    double angle = angleFromStart(circle, p);
    // Rounding can put the start point just behind itself, at almost a full turn. It is brought
    // back to 0 so that it reads as the start.
    if (angle >= kTwoPi - 1e-10) angle = 0.0;
    // A tangent boundary gives the same root twice, and the second copy is dropped.
    const bool seen = std::any_of(crossings.begin(), crossings.end(),
                                  [&](const auto& k) { return distance(k.point, p) <= 1e-8; });
    if (!seen) crossings.push_back({p, angle});
  }
  return crossings;
}

// The line is unbounded here: its parameter may fall outside 0 to 1 and is returned as it is,
// while the crossing must lie within the arc. The arc is an open two-vertex path with a bulge.
std::optional<LineCrossing> lineArcCrossing(const LineRecord& line, const PathRecord& arc) {
  if (arc.closed || arc.vertices.size() != 2) return std::nullopt;
  const PolylineVertex& p0 = arc.vertices[0];
  if (!std::isfinite(p0.bulge) || !isBulged(p0) || isVanishing(p0.point, arc.vertices[1].point)) {
    return std::nullopt;
  }
  const BulgeCircle circle = bulgeCircle(p0.point, arc.vertices[1].point, p0.bulge);
  if (!std::isfinite(circle.radius) || !(circle.radius > 1e-9)) return std::nullopt;
  const Vec2 d = line.b - line.a;
  const double dd = lengthSquared(d);
  if (!(dd > 1e-18)) return std::nullopt;
  const Vec2 w = line.a - circle.centre;
  const double k = 2.0 * dot(d, w);
  const double disc = k * k - 4.0 * dd * (lengthSquared(w) - circle.radius * circle.radius);
  // A tangent line touches the arc without crossing it.
  if (!std::isfinite(disc) || !(disc > std::max(k * k, 1.0) * 1e-12)) return std::nullopt;
  std::optional<LineCrossing> found;
  for (const double e : {-1.0, 1.0}) {
    const double t = (-k + e * std::sqrt(disc)) / (2.0 * dd);
    const Vec2 p = line.a + d * t;
    const double angle = angleFromStart(circle, p);
    // Crossings within 1e-9 radians of either arc end do not count.
    if (!(angle > 1e-9 && angle < std::fabs(circle.sweep) - 1e-9)) continue;
    // Two crossings inside the arc leave it open which one is meant, so neither is returned.
    if (found) return std::nullopt;
    found = LineCrossing{p, t};
  }
  return found;
}

std::optional<double> segmentParameterOfPoint(const PolylineVertex& start, Vec2 end, Vec2 p) {
  const Vec2 seg = end - start.point;
  if (isVanishing(start.point, end)) return std::nullopt;
  if (!isBulged(start)) {
    // A point beyond an end is drawn back to that end: on a segment from (0,0) to (10,0), the
    // point (13,2) gives 1.3, clamped to 1.
    return std::clamp(dot(p - start.point, seg) / lengthSquared(seg), 0.0, 1.0);
  }
  const BulgeCircle circle = bulgeCircle(start.point, end, start.bulge);
  const double sweep = std::fabs(circle.sweep);
  const double angle = angleFromStart(circle, p);
  if (angle <= sweep) return std::clamp(angle / sweep, 0.0, 1.0);
  // Outside the sweep the angle says nothing about which end is closer, so the distances decide.
  return distance(p, start.point) <= distance(p, end) ? 0.0 : 1.0;
}

// The counterpart of segmentParameterOfPoint: a fraction of the length on a straight segment, of
// the sweep on an arc.
Vec2 pointOnPolylineSegment(const PolylineVertex& start, Vec2 end, double local) {
  if (!isBulged(start)) return start.point + (end - start.point) * local;
  return pointAtSweepFraction(bulgeCircle(start.point, end, start.bulge), local);
}

std::optional<double> nearestPolylineParameter(std::span<const PolylineVertex> vertices, Vec2 p) {
  if (vertices.size() < 2) return std::nullopt;
  return nearestParameter(vertices, vertices.size() - 1, false, p);
}

// Gives a crossing when there is exactly one. None, several or a tangent contact all come back
// empty.
std::optional<PolylineCrossing> polylineLineCrossing(std::span<const PolylineVertex> vertices,
                                                     const LineRecord& boundary) {
  if (vertices.size() < 2 || isVanishing(boundary.a, boundary.b)) return std::nullopt;
  // A crossing at a vertex would be dropped by insideSegment on both neighbouring segments and go
  // unnoticed, so it is refused up front.
  for (const PolylineVertex& v : vertices) {
    if (pointOnLineSegment(v.point, boundary)) return std::nullopt;
  }
  std::vector<PolylineCrossing> crossings;
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    if (isVanishing(vertices[i].point, vertices[i + 1].point)) return std::nullopt;
    if (!segmentCrossings(vertices[i], vertices[i + 1].point, boundary, crossings, i)) {
      return std::nullopt;
    }
    if (crossings.size() > 1) return std::nullopt;
  }
  if (crossings.size() != 1) return std::nullopt;
  return crossings[0];
}

// Cuts out the stretch holding the pick and returns the remainder as an open vertex list, which
// may begin in any segment and run across the original start vertex. Crossings and pick are
// compared as parameters from 0 to n around the loop.
std::optional<std::vector<PolylineVertex>> trimClosedPolylineAtLine(
    std::span<const PolylineVertex> vertices, const LineRecord& boundary, Vec2 pick) {
  const std::size_t n = vertices.size();
  if (n < 3 || isVanishing(boundary.a, boundary.b)) return std::nullopt;
  for (const PolylineVertex& v : vertices) {
    if (!finiteVertex(v) || pointOnLineSegment(v.point, boundary)) return std::nullopt;
  }
  std::vector<PolylineCrossing> found;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 end = vertices[(i + 1) % n].point;
    if (isVanishing(vertices[i].point, end)) return std::nullopt;
    if (!segmentCrossings(vertices[i], end, boundary, found, i)) return std::nullopt;
  }
  // One crossing does not bound a stretch on both sides, so there would be nothing definite to
  // remove.
  if (found.size() < 2) return std::nullopt;
  std::vector<double> crossings;
  crossings.reserve(found.size());
  for (const PolylineCrossing& c : found)
    crossings.push_back(static_cast<double>(c.segment) + c.local);
  std::sort(crossings.begin(), crossings.end());
  const double loop = static_cast<double>(n);
  for (std::size_t i = 1; i < crossings.size(); ++i) {
    if (crossings[i] - crossings[i - 1] <= kPolylineParameterGap) return std::nullopt;
  }
  // The same spacing is required across the seam. With four vertices and crossings at 0.5 and 3.5,
  // the gap there is 0.5 + 4 - 3.5 = 1.
  if (crossings.front() + loop - crossings.back() <= kPolylineParameterGap) return std::nullopt;

  const std::optional<double> pickParameter = nearestParameter(vertices, n, true, pick);
  if (!pickParameter) return std::nullopt;
  for (const double c : crossings) {
    // A pick on a crossing does not say which side goes. The distance is taken the shorter way
    // round the loop.
    const double apart = std::fabs(*pickParameter - c);
    if (!(std::min(apart, loop - apart) > kPolylineParameterGap)) return std::nullopt;
  }

  // The piece between the crossings around the pick goes; the run from the following crossing
  // round to the preceding one stays.
  const auto following = std::upper_bound(crossings.begin(), crossings.end(), *pickParameter);
  // With four vertices, crossings at 0.5 and 2.5 and the pick at 1.2, the following crossing is
  // 2.5 and the preceding one 0.5, so the run goes from 2.5 to 0.5 + 4 = 4.5. With the pick at 3.2
  // none follows, the first crossing takes that place and the run is 0.5 to 2.5.
  const std::size_t next =
      following == crossings.end() ? 0 : static_cast<std::size_t>(following - crossings.begin());
  const std::size_t previous = next == 0 ? crossings.size() - 1 : next - 1;
  const double runStart = crossings[next];
  double runEnd = crossings[previous];
  if (runEnd < runStart) runEnd += loop;
  const double span = runEnd - runStart;
  if (!(span > kPolylineParameterGap && span < loop - kPolylineParameterGap)) return std::nullopt;

  // Parameters past the seam fold back by the modulo, so 4.5 on four vertices reads segment 0.
  const auto segmentAt = [&](double k) -> const PolylineVertex& {
    return vertices[static_cast<std::size_t>(k) % n];
  };
  const auto segmentEnd = [&](double k) {
    return vertices[(static_cast<std::size_t>(k) + 1) % n].point;
  };
  std::vector<PolylineVertex> kept;
  // Each pass keeps the part of one segment within the run; 2.5 to 4.5 gives the pieces 2.5 to 3,
  // 3 to 4 and 4 to 4.5.
  for (double p = runStart; p < runEnd - 1e-10;) {
    const double k = std::floor(p);
    const double pieceEnd = std::min(k + 1.0, runEnd);
    const double u = p - k;
    const double v = pieceEnd - k;
    // A run may start and end in the same segment, so it can have one piece more than there are
    // segments, but no more than that.
    if (!(v - u > 1e-10) || kept.size() >= n + 1) return std::nullopt;
    const PolylineVertex& s = segmentAt(k);
    // A bulge is the tangent of a quarter of the sweep, so the angle is scaled, not the bulge:
    // half of a half circle with bulge 1 gets tan(pi/8), about 0.414. Widths change linearly along
    // the segment, so 2 to 4 over its second half becomes 3 to 4.
    kept.push_back({pointOnPolylineSegment(s, segmentEnd(k), u),
                    std::tan((v - u) * std::atan(s.bulge)),
                    s.startWidth + u * (s.endWidth - s.startWidth),
                    s.startWidth + v * (s.endWidth - s.startWidth)});
    p = pieceEnd;
  }
  // The closing vertex starts no segment, so it carries a point alone.
  const double lastK = std::floor(runEnd);
  kept.push_back(
      {pointOnPolylineSegment(segmentAt(lastK), segmentEnd(lastK), runEnd - lastK), 0.0, 0.0, 0.0});

  // The result is open, so a run whose two ends meet at one point is refused.
  if (kept.size() < 2 || isVanishing(kept.front().point, kept.back().point)) return std::nullopt;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!finiteVertex(kept[i])) return std::nullopt;
    if (i > 0 && isVanishing(kept[i - 1].point, kept[i].point)) return std::nullopt;
  }
  return kept;
}

}  // namespace kv
