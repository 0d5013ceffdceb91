// CHAMFER kernels: the corner is found, the chamfer points are placed along the kept parts, and
// the new records replace the picked objects only when every one of them could be made.
#include "commands/editing/chamfer_lines_arcs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "commands/editing/new_records.h"
#include "core/store/geometry_store.h"

namespace kv {

namespace {

// Infinity would pass the comparison on its own, so finiteness is tested as well; NaN fails both
// tests.
bool validDistance(double d) {
  return std::isfinite(d) && d > 1e-9;
}

// The parameter a chamfer distance, measured as arc length, moves from the corner along the kept
// piece; empty unless it stays inside the arc on the kept side.
std::optional<double> arcChamferParameter(const PolylineArc& arc, double corner, double length,
                                          bool keepStart) {
  // Radius times absolute sweep is the whole arc length, so the step is the fraction of the arc
  // that the distance covers. With radius 10 and sweep pi/2 the arc is 15.708 long and a distance
  // of 3.1416 gives a step of 0.2: from a corner at 0.5 the result is 0.3 when the start is kept
  // and 0.7 otherwise.
  const double step = length / (arc.circle.radius * std::fabs(arc.circle.sweep));
  const double t = keepStart ? corner - step : corner + step;
  if (!isInsideArc(t)) return std::nullopt;
  // A step too small to change the parameter in floating point would put the chamfer point on the
  // corner itself, so it is refused.
  if (keepStart ? !(t < corner) : !(t > corner)) return std::nullopt;
  return t;
}

// A point where the line segment meets the arc, with its position along the arc and a score that
// is lower the nearer the two picks are to it.
struct LineArcCrossing {
  Vec2 point;
  double arcParameter = 0.0;
  double score = 0.0;
};

}  // namespace

bool chamferLines(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                  double firstDistance, double secondDistance, std::uint64_t& chamferId) {
  chamferId = 0;
  if (firstId == secondId || !validDistance(firstDistance) || !validDistance(secondDistance)) {
    return false;
  }
  const std::optional<LineRecord> first = findSegmentLine(store, firstId);
  const std::optional<LineRecord> second = findSegmentLine(store, secondId);
  if (!first || !second) return false;
  const Vec2 d1 = first->b - first->a;
  const Vec2 d2 = second->b - second->a;
  // The parameter is not held to 0..1, so the corner may lie beyond the ends of either line, and
  // two segments that stop short of each other can still be chamfered.
  const std::optional<double> t = editing::infiniteLineCrossing(first->a, d1, second->a, d2, 1e-12);
  if (!t) return false;
  const Vec2 x = first->a + d1 * *t;
  // On a tie, when the corner is the middle of the line, the first point is kept.
  const auto keptEnd = [&](const LineRecord& line) {
    return distance(line.a, x) >= distance(line.b, x) ? line.a : line.b;
  };
  const Vec2 kept1 = keptEnd(*first);
  const Vec2 kept2 = keptEnd(*second);
  const double length1 = distance(kept1, x);
  const double length2 = distance(kept2, x);
  // Each kept piece must have some length left after the cut. This also keeps both lengths above
  // zero for the divisions below.
  if (!(length1 > firstDistance + 1e-9) || !(length2 > secondDistance + 1e-9)) return false;
  // The point is found by scaling the vector from the corner to the kept end. With the corner at
  // (0, 0), kept ends (10, 0) and (0, 10) and distances 2 and 3, c1 is (2, 0) and c2 is (0, 3).
  const Vec2 c1 = x + (kept1 - x) * (firstDistance / length1);
  const Vec2 c2 = x + (kept2 - x) * (secondDistance / length2);
  if (!isFinite(c1) || !isFinite(c2) || !(distance(c1, c2) > 1e-9)) return false;

  // The id stays in a local until the adds and erases are done, so chamferId still reads 0 if an
  // adder throws.
  std::uint64_t chamfer = 0;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    records.line(kept1, c1, first->style);
    records.line(kept2, c2, second->style);
    chamfer = records.line(c1, c2, first->style);
  });
  // The picked lines are erased last: an exception from the adds leaves before this point, with
  // both still in the store.
  store.eraseEntity(firstId);
  store.eraseEntity(secondId);
  chamferId = chamfer;
  return true;
}

// Unlike in chamferLines, the corner has to lie on the segment and on the arc themselves. The
// picks settle which crossing is the corner, which line end stays and which side of the arc stays.
bool chamferLineArc(GeometryStore& store, std::uint64_t lineId, std::uint64_t arcId,
                    double lineDistance, double arcDistance, std::optional<Vec2> linePick,
                    std::optional<Vec2> arcPick, std::uint64_t& chamferId) {
  chamferId = 0;
  if (lineId == arcId || !validDistance(lineDistance) || !validDistance(arcDistance)) return false;
  // Both picks are dereferenced below without another test, so this return has to come before
  // their first use.
  if (!editing::isFinitePick(linePick) || !editing::isFinitePick(arcPick)) return false;
  const std::optional<LineRecord> line = findSegmentLine(store, lineId);
  const std::optional<PolylineArc> arc = arcFromPolyline(store, arcId);
  if (!line || !arc) return false;
  const Vec2 d = line->b - line->a;
  const double dd = lengthSquared(d);
  // dd is the leading coefficient of the quadratic below and part of its divisor, so a line
  // without length has to stop here.
  if (!(dd > 1e-18)) return false;

  // The line segment against the arc's circle; a tangent line gives no corner.
  const double r = arc->circle.radius;
  // Putting line->a + d * t into the circle equation gives dd * t^2 + h * t + (|w|^2 - r^2) = 0.
  // For a circle of radius 5 at (0, 0) and a line from (-10, 3) to (10, 3), dd is 400, h is -400
  // and disc is 25600, so t is 0.3 and 0.7: the points (-4, 3) and (4, 3).
  const Vec2 w = line->a - arc->circle.centre;
  const double h = 2.0 * dot(w, d);
  const double disc = h * h - 4.0 * dd * (lengthSquared(w) - r * r);
  // disc equals 4 * dd * (r^2 - s^2), where s is the distance from the centre to the line. The
  // limit therefore grows with r * r * dd, so that near tangency is judged in proportion once that
  // product passes 1.
  if (!std::isfinite(disc) || !(disc > std::max(r * r * dd, 1.0) * 1e-10)) return false;
  const double lineLength = std::sqrt(dd);
  std::vector<LineArcCrossing> crossings;
  for (const double e : {-1.0, 1.0}) {
    const double t = (e * std::sqrt(disc) - h) / (2.0 * dd);
    if (!(t > 1e-8 && t < 0.99999999)) continue;
    const Vec2 p = line->a + d * t;
    const double tArc = arcParameter(*arc, p);
    if (!isInsideArc(tArc)) continue;
    const double score = distance(p, *arcPick) / std::max(arcLength(*arc), 1.0) +
                         distance(p, *linePick) / std::max(lineLength, 1.0);
    crossings.push_back({p, tArc, score});
  }
  if (crossings.empty()) return false;
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const auto& a, const auto& b) { return a.score < b.score; });
  // Picks that are equally near to both crossings leave no clear corner, so the call is refused.
  if (crossings.size() == 2 && crossings[1].score - crossings[0].score <= 1e-7) return false;
  const Vec2 x = crossings[0].point;
  const double tX = crossings[0].arcParameter;

  // The end nearer the pick stays, even when the other end is farther from the corner;
  // chamferLines goes by the corner instead.
  const Vec2 keptEnd =
      distance(line->a, *linePick) <= distance(line->b, *linePick) ? line->a : line->b;
  const double keptLength = distance(keptEnd, x);
  if (!(keptLength > lineDistance + 1e-8)) return false;
  const Vec2 linePoint = x + (keptEnd - x) * (lineDistance / keptLength);

  const bool keepStart = keepsArcStart(*arc, *arcPick);
  const std::optional<double> tChamfer = arcChamferParameter(*arc, tX, arcDistance, keepStart);
  if (!tChamfer) return false;
  const Vec2 arcPoint = arcPointAt(*arc, *tChamfer);
  const std::array<PolylineVertex, 2> piece = arcPieceVertices(*arc, *tChamfer, keepStart);
  // These tests come before the store is touched, so a refusal for a piece without length leaves
  // nothing to undo.
  if (!isFinite(linePoint) || !isFinite(arcPoint) || !(distance(keptEnd, linePoint) > 1e-9) ||
      !(distance(linePoint, arcPoint) > 1e-9) || !(pieceChord(piece) > 1e-9)) {
    return false;
  }

  std::uint64_t chamfer = 0;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    records.line(keptEnd, linePoint, line->style);
    records.openPolyline(piece, arc->style);
    chamfer = records.line(linePoint, arcPoint, line->style);
  });
  store.eraseEntity(lineId);
  store.eraseEntity(arcId);
  chamferId = chamfer;
  return true;
}

bool chamferArcs(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                 double firstDistance, double secondDistance, std::optional<Vec2> firstPick,
                 std::optional<Vec2> secondPick, std::uint64_t& chamferId) {
  chamferId = 0;
  if (firstId == secondId || !validDistance(firstDistance) || !validDistance(secondDistance)) {
    return false;
  }
  if (!editing::isFinitePick(firstPick) || !editing::isFinitePick(secondPick)) return false;
  const std::optional<PolylineArc> first = arcFromPolyline(store, firstId);
  const std::optional<PolylineArc> second = arcFromPolyline(store, secondId);
  if (!first || !second) return false;
  const std::vector<ArcCrossing> crossings =
      arcArcIntersections(*first, *second, *firstPick, *secondPick);
  if (crossings.empty()) return false;
  // Only the first two entries are compared and the first is used, so this relies on the crossings
  // arriving in rising order of score.
  if (crossings.size() >= 2 && crossings[1].score - crossings[0].score <= 1e-7) return false;
  const ArcCrossing& corner = crossings[0];

  const bool keepStart1 = keepsArcStart(*first, *firstPick);
  const bool keepStart2 = keepsArcStart(*second, *secondPick);
  const std::optional<double> t1 =
      arcChamferParameter(*first, corner.firstParameter, firstDistance, keepStart1);
  const std::optional<double> t2 =
      arcChamferParameter(*second, corner.secondParameter, secondDistance, keepStart2);
  if (!t1 || !t2) return false;
  const Vec2 c1 = arcPointAt(*first, *t1);
  const Vec2 c2 = arcPointAt(*second, *t2);
  const std::array<PolylineVertex, 2> piece1 = arcPieceVertices(*first, *t1, keepStart1);
  const std::array<PolylineVertex, 2> piece2 = arcPieceVertices(*second, *t2, keepStart2);
  // The comparisons are negated so that a NaN distance is refused too.
  if (!(distance(c1, c2) > 1e-8) || !(pieceChord(piece1) > 1e-8) || !(pieceChord(piece2) > 1e-8)) {
    return false;
  }

  std::uint64_t chamfer = 0;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    records.openPolyline(piece1, first->style);
    records.openPolyline(piece2, second->style);
    chamfer = records.line(c1, c2, first->style);
  });
  store.eraseEntity(firstId);
  store.eraseEntity(secondId);
  chamferId = chamfer;
  return true;
}

}  // namespace kv
