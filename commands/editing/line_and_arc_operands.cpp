// Reading, measuring and cutting ARCs, and reading LINEs for the editing kernels.
#include "commands/editing/line_and_arc_operands.h"

#include <algorithm>
#include <cmath>

#include "commands/editing/internal/plane_geometry.h"
#include "core/store/geometry_store.h"

namespace kv {

namespace {

// The largest sweep an ARC may have: a full turn less 1e-8.
constexpr double kMaxArcSweep = 6.283185297179586;

}  // namespace

// Turns a bulged segment into a circle with a signed sweep and expresses places on the arc as
// fractions of that sweep, 0 at the first vertex and 1 at the second. arcFromPolyline checks a
// stored polyline and builds its circle once; the functions that take a PolylineArc rely on those
// checks and do not repeat them. bulgeCircle divides by the bulge, so its callers must rule out
// zero. For p0 (0,0), p1 (2,0) and bulge 1, h is 0, the centre (1,0), the radius 1 and the sweep
// pi.
BulgeCircle bulgeCircle(Vec2 p0, Vec2 p1, double bulge) {
  const double h = (1.0 - bulge * bulge) / (4.0 * bulge);
  BulgeCircle circle;
  circle.centre = {(p0.x + p1.x) / 2.0 - h * (p1.y - p0.y),
                   (p0.y + p1.y) / 2.0 + h * (p1.x - p0.x)};
  circle.radius = distance(circle.centre, p0);
  circle.startAngle = std::atan2(p0.y - circle.centre.y, p0.x - circle.centre.x);
  circle.sweep = 4.0 * std::atan(bulge);
  return circle;
}

// Multiplying by the sign of the sweep makes the angle grow in the arc's own direction, clockwise
// arcs included. With start angle 0, a negative sweep and p straight below the centre, a is -pi/2
// and the result pi/2. fmod keeps the sign of its first operand, hence the extra turn for negative
// values.
double angleFromStart(const BulgeCircle& circle, Vec2 p) {
  const double s = circle.sweep > 0.0 ? 1.0 : -1.0;
  const double a = std::atan2(p.y - circle.centre.y, p.x - circle.centre.x);
  double phi = std::fmod((a - circle.startAngle) * s, kTwoPi);
  if (phi < 0.0) phi += kTwoPi;
  return phi;
}

Vec2 pointAtSweepFraction(const BulgeCircle& circle, double parameter) {
  const double theta = circle.startAngle + parameter * circle.sweep;
  return {circle.centre.x + circle.radius * std::cos(theta),
          circle.centre.y + circle.radius * std::sin(theta)};
}

std::optional<LineRecord> findSegmentLine(const GeometryStore& store, std::uint64_t id) {
  std::optional<LineRecord> line = store.findLine(id);
  if (!line || line->isRay) return std::nullopt;
  return line;
}

std::optional<PolylineArc> arcFromPolyline(const GeometryStore& store, std::uint64_t id) {
  if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kPolyline)) return std::nullopt;
  const PathRecord* path = store.pathRecord(id);
  if (!path || path->closed || path->vertices.size() != 2) return std::nullopt;
  const PolylineVertex& p0 = path->vertices[0];
  const PolylineVertex& p1 = path->vertices[1];
  // A bulge this small is a straight segment, and bulgeCircle would divide by it.
  if (!std::isfinite(p0.bulge) || std::fabs(p0.bulge) < 1e-12) return std::nullopt;
  // The limit is the square of 1e-8. The negated comparison also refuses NaN coordinates, which
  // would pass a plain "less than" test.
  if (!(lengthSquared(p1.point - p0.point) >= 1e-16)) return std::nullopt;
  PolylineArc arc;
  arc.id = id;
  arc.p0 = p0;
  arc.p1 = p1;
  arc.circle = bulgeCircle(p0.point, p1.point, p0.bulge);
  arc.style = path->style;
  if (!std::isfinite(arc.circle.radius) || !(arc.circle.radius > 1e-9)) return std::nullopt;
  // As the bulge grows, its sweep approaches a full turn and the two ends no longer fix the circle
  // well.
  if (!std::isfinite(arc.circle.sweep) || std::fabs(arc.circle.sweep) > kMaxArcSweep) {
    return std::nullopt;
  }
  return arc;
}

// Only the direction of p from the centre counts, not its distance, so p is expected to lie on the
// circle. On a quarter-turn arc a point half a turn from the start gives pi / (pi/2) = 2. The
// result is not negative: a point just before the start comes out large.
double arcParameter(const PolylineArc& arc, Vec2 p) {
  return angleFromStart(arc.circle, p) / std::fabs(arc.circle.sweep);
}

bool isInsideArc(double parameter) {
  return parameter > kArcInsideLow && parameter < kArcInsideHigh;
}

Vec2 arcPointAt(const PolylineArc& arc, double parameter) {
  return pointAtSweepFraction(arc.circle, parameter);
}

double arcLength(const PolylineArc& arc) {
  return std::fabs(arc.circle.sweep) * arc.circle.radius;
}

bool keepsArcStart(const PolylineArc& arc, Vec2 pick) {
  return distance(pick, arc.p0.point) <= distance(pick, arc.p1.point);
}

// Both pieces stay on the original circle because each bulge is the tangent of a quarter of the
// piece's own sweep. A half turn of bulge 1 cut at 0.5 gives two pieces of bulge tan(pi/8), about
// 0.414. The width at the cut is interpolated linearly, so both pieces have the same width there.
// The last vertex holds zeros because no segment leaves it.
std::array<PolylineVertex, 2> arcPieceVertices(const PolylineArc& arc, double parameter,
                                               bool keepStart) {
  const double w = arc.p0.startWidth + (arc.p0.endWidth - arc.p0.startWidth) * parameter;
  const Vec2 at = arcPointAt(arc, parameter);
  const double sweep = arc.circle.sweep;
  if (keepStart) {
    return {PolylineVertex{arc.p0.point, std::tan(parameter * sweep / 4.0), arc.p0.startWidth, w},
            PolylineVertex{at, 0.0, 0.0, 0.0}};
  }
  return {PolylineVertex{at, std::tan((1.0 - parameter) * sweep / 4.0), w, arc.p0.endWidth},
          PolylineVertex{arc.p1.point, 0.0, 0.0, 0.0}};
}

double pieceChord(const std::array<PolylineVertex, 2>& piece) {
  return distance(piece[0].point, piece[1].point);
}

std::vector<Vec2> circleCrossings(Vec2 centre1, double radius1, Vec2 centre2, double radius2) {
  const Vec2 between = centre2 - centre1;
  const double d = length(between);
  if (!std::isfinite(d) || !(d > 1e-10)) return {};
  if (!(d < radius1 + radius2 - 1e-9) || !(d > std::fabs(radius1 - radius2) + 1e-9)) return {};
  // Here a is the signed distance from centre1 along the centre line to the chord through both
  // crossings, and h is half that chord. Centres (0,0) and (6,0) with both radii 5 give a = 36 /
  // 12 = 3 and h = 4, so the crossings are (3,-4) and (3,4).
  const double a = (radius1 * radius1 - radius2 * radius2 + d * d) / (2.0 * d);
  const double h2 = radius1 * radius1 - a * a;
  if (!(h2 > 1e-12)) return {};
  const double h = std::sqrt(h2);
  const Vec2 foot = centre1 + between * (a / d);
  const Vec2 perp{-between.y / d, between.x / d};
  return {foot - perp * h, foot + perp * h};
}

std::vector<ArcCrossing> arcArcIntersections(const PolylineArc& first, const PolylineArc& second,
                                             Vec2 firstPick, Vec2 secondPick) {
  std::vector<ArcCrossing> crossings;
  for (const Vec2 p : circleCrossings(first.circle.centre, first.circle.radius,
                                      second.circle.centre, second.circle.radius)) {
    if (!isFinite(p)) continue;
    const double t1 = arcParameter(first, p);
    const double t2 = arcParameter(second, p);
    if (!isInsideArc(t1) || !isInsideArc(t2)) continue;
    // Each pick distance is taken relative to its arc's length, so a long arc does not outweigh a
    // short one. The floor of 1 keeps very short arcs from inflating the score: 3 away on an arc
    // of length 10 and 1 away on one of length 0.5 give 0.3 + 1 = 1.3.
    const double score = distance(p, firstPick) / std::max(arcLength(first), 1.0) +
                         distance(p, secondPick) / std::max(arcLength(second), 1.0);
    crossings.push_back({p, t1, t2, score});
  }
  // With equal scores the order from circleCrossings stands, so the same input gives the same
  // first choice.
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const ArcCrossing& a, const ArcCrossing& b) { return a.score < b.score; });
  return crossings;
}

}  // namespace kv
