// FILLET kernels: candidate tangent arcs are scored against the picks, an ambiguous choice is
// refused, and the new records replace the picked objects only when every one could be made.
#include "commands/editing/fillet_lines_arcs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/line_and_arc_operands.h"
#include "commands/editing/new_records.h"
#include "core/store/geometry_store.h"

namespace kv {

using editing::signedAngle;

namespace {

// Two candidates whose scores differ by no more than this are refused, never guessed.
constexpr double kAmbiguousScore = 1e-7;
// pi - 1e-8: a fillet of a half turn or more has no single tangent arc.
constexpr double kMaxLineArcFilletAngle = 3.141592643589793;

// Two different objects, a finite positive radius, and no join without trim.
bool acceptsCall(std::uint64_t firstId, std::uint64_t secondId, const FilletOptions& options) {
  // Infinity is greater than 0, so the radius needs the finiteness test as well.
  return firstId != secondId && std::isfinite(options.radius) && options.radius > 0.0 &&
         (options.trim || !options.join);
}

// Turns a vector 90 degrees anticlockwise: (1, 0) becomes (0, 1). It gives both the normals of
// lines and the tangents of circles here.
Vec2 quarterTurn(Vec2 v) {
  return {-v.y, v.x};
}

// The unit tangent of the arc at p, in the direction of increasing parameter.
Vec2 arcTangent(const PolylineArc& arc, Vec2 p) {
  // The quarter turn of the radius points anticlockwise, which is the way of rising parameter only
  // for a positive sweep; a negative one flips it.
  const Vec2 t = normalized(quarterTurn(p - arc.circle.centre));
  return arc.circle.sweep > 0.0 ? t : t * -1.0;
}

// Compares just the first two entries, so the list must have been through sortByScore.
template <typename Candidate>
bool ambiguous(const std::vector<Candidate>& candidates) {
  return candidates.size() >= 2 && candidates[1].score - candidates[0].score <= kAmbiguousScore;
}

// Puts the best candidate, the one with the lowest score, first. The stable sort keeps equal
// scores in the order they were found.
template <typename Candidate>
void sortByScore(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
}

// The first vertex of a kept arc piece run in the opposite direction, starting at the given
// point: the bulge is negated and the widths swap.
PolylineVertex walkedBackwards(const PolylineVertex& v, Vec2 at) {
  return {at, -v.bulge, v.endWidth, v.startWidth};
}

// Works from the corner of the two infinite lines, so the segments need not touch, and picks may
// be empty because filletLineSide can choose a side without one. The radius and the options must
// have passed acceptsCall already, as they have in filletCurves.
bool filletTwoLines(GeometryStore& store, const LineRecord& first, const LineRecord& second,
                    const FilletOptions& options, std::optional<Vec2> firstPick,
                    std::optional<Vec2> secondPick, FilletResult& result) {
  const Vec2 d1 = first.b - first.a;
  const std::optional<double> t =
      editing::infiniteLineCrossing(first.a, d1, second.a, second.b - second.a, 1e-12);
  if (!t) return false;
  const Vec2 x = first.a + d1 * *t;
  const std::optional<LineSide> side1 = filletLineSide(first, x, firstPick);
  const std::optional<LineSide> side2 = filletLineSide(second, x, secondPick);
  if (!side1 || !side2) return false;
  // Rounding can take the dot product of two unit vectors slightly past 1, where acos returns NaN;
  // the clamp prevents that.
  const double theta = std::acos(std::clamp(dot(side1->direction, side2->direction), -1.0, 1.0));
  // Near 0 the tangent distance grows without limit, and near pi the two sides form one straight
  // line with no corner to round.
  if (theta < 1e-4 || std::fabs(std::numbers::pi - theta) < 1e-4) return false;
  const double r = options.radius;
  // The corner, a tangent point and the centre form a right triangle with angle theta / 2 at the
  // corner. For sides along +x and +y from (0, 0) and radius 2, the tangent distance is 2, so t1
  // is (2, 0), t2 is (0, 2) and the centre is (2, 2), 2.828 along the bisector.
  const double tangentDistance = r / std::tan(theta / 2.0);
  if (!std::isfinite(tangentDistance)) return false;
  const Vec2 t1 = x + side1->direction * tangentDistance;
  const Vec2 t2 = x + side2->direction * tangentDistance;
  const Vec2 bisector = normalized(side1->direction + side2->direction);
  if (!(lengthSquared(bisector) > 1e-18)) return false;
  const Vec2 centre = x + bisector * (r / std::sin(theta / 2.0));
  // The remainder folds the difference into -pi..pi, which selects the shorter arc, the one facing
  // the corner. In the example above the angles are pi and -pi/2; their difference 3pi/2 becomes
  // -pi/2, and the bulge is tan(-pi/8), about -0.414.
  const double sweep = std::remainder(
      std::atan2(t2.y - centre.y, t2.x - centre.x) - std::atan2(t1.y - centre.y, t1.x - centre.x),
      kTwoPi);
  const double bulge = std::tan(sweep / 4.0);
  if (!std::isfinite(bulge) || std::fabs(bulge) < 1e-12) return false;
  const std::array<PolylineVertex, 2> arc = {PolylineVertex{t1, bulge, 0.0, 0.0},
                                             PolylineVertex{t2, 0.0, 0.0, 0.0}};

  if (options.trim &&
      (!(distance(side1->farEnd, t1) > 1e-9) || !(distance(side2->farEnd, t2) > 1e-9))) {
    return false;
  }
  // Ids are collected in a local, so the caller's result stays as it was if an adder throws.
  FilletResult made;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    if (options.join) {
      // Line, arc and line become one open polyline. The bulge on arc[0] bends only the middle
      // segment, and the two piece ids keep their default values.
      const std::array<PolylineVertex, 4> joined = {PolylineVertex{side1->farEnd, 0.0, 0.0, 0.0},
                                                    arc[0], arc[1],
                                                    PolylineVertex{side2->farEnd, 0.0, 0.0, 0.0}};
      made.filletId = records.openPolyline(joined, first.style);
      return;
    }
    made.filletId = records.openPolyline(arc, first.style);
    if (!options.trim) return;
    made.firstPieceId = records.line(side1->farEnd, t1, first.style);
    made.secondPieceId = records.line(side2->farEnd, t2, second.style);
  });
  // acceptsCall admits join only together with trim, so the joined case erases the picked lines
  // here as well.
  if (options.trim) {
    store.eraseEntity(first.id);
    store.eraseEntity(second.id);
  }
  made.resultId = made.filletId;
  result = made;
  return true;
}

}  // namespace

// Works with signed distances from the corner along the line. For the line (0, 0) to (10, 0) and
// corner (3, 0), no pick gives -3 and 7, so the side is +x with far end (10, 0); a pick at (1, 0)
// gives -2, so the side is -x with far end (0, 0).
std::optional<LineSide> filletLineSide(const LineRecord& line, Vec2 corner,
                                       std::optional<Vec2> pick) {
  const Vec2 u = normalized(line.b - line.a);
  if (!(lengthSquared(u) > 1e-18)) return std::nullopt;
  double s = 1.0;
  const double along = pick ? dot(*pick - corner, u) : 0.0;
  // A pick that is not finite, or that lies level with the corner, tells no side, so the choice
  // falls back to the end farther from the corner.
  if (pick && isFinite(*pick) && std::fabs(along) > 1e-12) {
    s = along < 0.0 ? -1.0 : 1.0;
  } else {
    const double ra = dot(line.a - corner, u);
    const double rb = dot(line.b - corner, u);
    s = (std::fabs(ra) >= std::fabs(rb) ? ra : rb) < 0.0 ? -1.0 : 1.0;
  }
  const Vec2 direction = u * s;
  // The larger projection wins, so the far end is the one farthest along the chosen side even when
  // both ends lie on the same side of the corner.
  const Vec2 farEnd =
      dot(line.a - corner, direction) >= dot(line.b - corner, direction) ? line.a : line.b;
  return LineSide{farEnd, direction};
}

// A fillet centre lies at distance r from the line and at bigR + r or bigR - r from the arc's
// centre. The loops shift the line to either side (o), grow or shrink the circle (q) and take both
// crossings of the two (e), which gives up to eight candidates before the filters.
std::vector<LineArcFilletCandidate> filletLineArcCandidates(const LineRecord& line,
                                                            const PolylineArc& arc, double radius,
                                                            Vec2 linePick, Vec2 arcPick) {
  std::vector<LineArcFilletCandidate> candidates;
  const Vec2 d = line.b - line.a;
  const double dd = lengthSquared(d);
  if (!(dd >= 1e-18)) return candidates;
  const Vec2 u = normalized(d);
  const Vec2 n = quarterTurn(u);
  const double r = radius;
  const double bigR = arc.circle.radius;
  const double lineLength = std::sqrt(dd);
  const double tolerance = std::max({1.0, r, bigR}) * 1e-7;
  for (const double o : {-1.0, 1.0}) {
    for (const double q : {-1.0, 1.0}) {
      const Vec2 offsetStart = line.a + n * (o * r);
      // This is negative when the fillet is larger than the arc's circle and surrounds it. The
      // square below ignores the sign, but the division that finds the touching point needs it.
      const double offsetRadius = bigR + q * r;
      // With no offset left the fillet centre would fall on the arc's centre, where there is no
      // single touching point and the division below would blow up.
      if (std::fabs(offsetRadius) < 1e-9) continue;
      // c is the signed distance from the shifted line to the arc's centre and v the square of
      // half the chord. For the line y = 0, a circle of radius 5 at (0, 0), r = 1, o = 1 and q =
      // -1, the offset radius is 4, c is -1 and v is 15, so the centres are (3.873, 1) and
      // (-3.873, 1).
      const double c = dot(arc.circle.centre - offsetStart, n);
      const double v = offsetRadius * offsetRadius - c * c;
      if (!(v > 1e-12)) continue;
      const Vec2 foot = offsetStart + u * dot(arc.circle.centre - offsetStart, u);
      for (const double e : {-1.0, 1.0}) {
        const Vec2 f = foot + u * (e * std::sqrt(v));
        // Taking the shift back gives the tangent point on the line: (3.873, 0) for the centre
        // (3.873, 1).
        const Vec2 t = f - n * (o * r);
        const double tLine = dot(t - line.a, d) / dd;
        // The tangent point must fall within the segment; unlike in filletTwoLines, the line is
        // not extended to meet the fillet.
        if (!(tLine > 1e-8 && tLine < 0.99999999)) continue;
        // Scales from the arc's centre through f out to the circle itself. In the example 5 / 4
        // takes (3.873, 1) to (4.841, 1.25), at distance 1 from f. A negative offset radius puts
        // the point on the far side of the centre.
        const Vec2 a = arc.circle.centre + (f - arc.circle.centre) * (bigR / offsetRadius);
        if (!(std::fabs(distance(f, a) - r) <= tolerance)) continue;
        const double tArc = arcParameter(arc, a);
        if (!isInsideArc(tArc)) continue;
        const double angle = std::fabs(signedAngle(t - f, a - f));
        if (!(angle >= 1e-6 && angle <= std::numbers::pi - 1e-6)) continue;
        // The same fillet listed twice would have two equal scores and be refused as ambiguous, so
        // the repeat is dropped.
        const bool duplicate =
            std::any_of(candidates.begin(), candidates.end(), [&](const auto& k) {
              return distance(k.linePoint, t) <= 1e-8 && distance(k.arcPoint, a) <= 1e-8;
            });
        if (duplicate) continue;
        // Each pick distance is taken relative to the length of its own object, with lengths under
        // 1 counted as 1, so a long object does not outweigh a short one.
        const double score = distance(a, arcPick) / std::max(arcLength(arc), 1.0) +
                             distance(t, linePick) / std::max(lineLength, 1.0);
        candidates.push_back({t, a, tArc, score});
      }
    }
  }
  sortByScore(candidates);
  return candidates;
}

// Like the line case, but with two circles, each grown or shrunk by the radius; where they cross
// is a fillet centre. The picks do more than score here: they fix the kept side of each arc, and
// candidates that do not run smoothly on from those sides are dropped.
std::vector<ArcArcFilletCandidate> filletArcArcCandidates(const PolylineArc& first,
                                                          const PolylineArc& second, double radius,
                                                          Vec2 firstPick, Vec2 secondPick) {
  std::vector<ArcArcFilletCandidate> candidates;
  const Vec2 c1 = first.circle.centre;
  const Vec2 c2 = second.circle.centre;
  const double between = distance(c1, c2);
  // Circles with the same centre have no separate crossings to try.
  if (!std::isfinite(between) || !(between > 1e-10)) return candidates;
  const double r = radius;
  const double r1 = first.circle.radius;
  const double r2 = second.circle.radius;
  const double tolerance = std::max(r, 1.0) * 1e-7;
  const bool keepStart1 = keepsArcStart(first, firstPick);
  const bool keepStart2 = keepsArcStart(second, secondPick);
  // Tangents pointing away from each arc's kept side, where the fillet takes over.
  const auto awayFromKept = [](const PolylineArc& arc, Vec2 p, bool keepStart) {
    const Vec2 t = arcTangent(arc, p);
    return keepStart ? t : t * -1.0;
  };
  for (const double s1 : {-1.0, 1.0}) {
    for (const double s2 : {-1.0, 1.0}) {
      const double offset1 = r1 + s1 * r;
      const double offset2 = r2 + s2 * r;
      if (std::fabs(offset1) < 1e-9 || std::fabs(offset2) < 1e-9) continue;
      // The crossing needs positive radii, so the sign is dropped here and used again in the two
      // scalings below. With r1 = 5, r = 2 and s1 = 1, f lies 7 from c1 and t1 is 5 / 7 of the way
      // to it.
      for (const Vec2 f : circleCrossings(c1, std::fabs(offset1), c2, std::fabs(offset2))) {
        const Vec2 t1 = c1 + (f - c1) * (r1 / offset1);
        const Vec2 t2 = c2 + (f - c2) * (r2 / offset2);
        const double p1 = arcParameter(first, t1);
        const double p2 = arcParameter(second, t2);
        if (!isInsideArc(p1) || !isInsideArc(p2)) continue;
        if (!(std::fabs(distance(f, t1) - r) <= tolerance) ||
            !(std::fabs(distance(f, t2) - r) <= tolerance)) {
          continue;
        }
        const double angle = signedAngle(t1 - f, t2 - f);
        if (!(std::fabs(angle) >= 1e-6 && std::fabs(angle) <= std::numbers::pi - 1e-6)) continue;
        // The fillet runs from t1 to t2 around f; its joins with both arcs must be smooth.
        const double turn = angle > 0.0 ? 1.0 : -1.0;
        // A quarter turn of the radius, signed by the sense of the turn, is the direction in which
        // the fillet runs at each end.
        const Vec2 travel1 = normalized(quarterTurn(t1 - f)) * turn;
        const Vec2 travel2 = normalized(quarterTurn(t2 - f)) * turn;
        // At t1 the fillet must carry on the way the first kept piece was heading. The limit
        // allows about 0.08 degrees between the two directions.
        if (!(dot(travel1, awayFromKept(first, t1, keepStart1)) >= 0.999999)) continue;
        // At t2 the fillet runs into the second kept piece, against the tangent that points away
        // from it, hence the negative limit.
        if (!(dot(travel2, awayFromKept(second, t2, keepStart2)) <= -0.999999)) continue;
        // A bulge is the tangent of a quarter of the arc's angle, with its sign: a quarter turn
        // anticlockwise gives about 0.414.
        const double bulge = std::tan(angle / 4.0);
        if (!std::isfinite(bulge)) continue;
        const bool duplicate =
            std::any_of(candidates.begin(), candidates.end(), [&](const auto& k) {
              return distance(k.firstPoint, t1) <= 1e-8 && distance(k.secondPoint, t2) <= 1e-8;
            });
        if (duplicate) continue;
        const double score = distance(t2, secondPick) / std::max(arcLength(second), 1.0) +
                             distance(t1, firstPick) / std::max(arcLength(first), 1.0);
        candidates.push_back({t1, t2, f, p1, p2, bulge, score});
      }
    }
  }
  sortByScore(candidates);
  return candidates;
}

bool filletCurves(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                  const FilletOptions& options, std::optional<Vec2> firstPick,
                  std::optional<Vec2> secondPick, FilletResult& result) {
  result = {};
  if (!acceptsCall(firstId, secondId, options)) return false;
  // A ray is neither a line nor an arc here, so the kernel it reaches refuses it.
  const std::optional<LineRecord> first = findSegmentLine(store, firstId);
  const std::optional<LineRecord> second = findSegmentLine(store, secondId);
  if (!first && !second) {
    return filletArcs(store, firstId, secondId, options, firstPick, secondPick, result);
  }
  if (!second)
    return filletLineArc(store, firstId, secondId, options, firstPick, secondPick, result);
  // The ids and the picks swap together, so each pick stays with its object. The line then counts
  // as first whatever the pick order: firstPieceId is its piece and the fillet takes its style.
  if (!first)
    return filletLineArc(store, secondId, firstId, options, secondPick, firstPick, result);
  return filletTwoLines(store, *first, *second, options, firstPick, secondPick, result);
}

// The line's kept end and the arc's kept side come from the picks after the best candidate is
// chosen; the candidate search itself does not test which side is kept.
bool filletLineArc(GeometryStore& store, std::uint64_t lineId, std::uint64_t arcId,
                   const FilletOptions& options, std::optional<Vec2> linePick,
                   std::optional<Vec2> arcPick, FilletResult& result) {
  result = {};
  if (!acceptsCall(lineId, arcId, options)) return false;
  const std::optional<LineRecord> line = findSegmentLine(store, lineId);
  const std::optional<PolylineArc> arc = arcFromPolyline(store, arcId);
  if (!line || !arc || !editing::isFinitePick(linePick) || !editing::isFinitePick(arcPick))
    return false;
  const std::vector<LineArcFilletCandidate> candidates =
      filletLineArcCandidates(*line, *arc, options.radius, *linePick, *arcPick);
  if (candidates.empty() || ambiguous(candidates)) return false;
  const Vec2 t = candidates[0].linePoint;
  const Vec2 a = candidates[0].arcPoint;

  const bool keepStart = keepsArcStart(*arc, *arcPick);
  const Vec2 keptEnd =
      distance(line->a, *linePick) <= distance(line->b, *linePick) ? line->a : line->b;
  // Cuts the arc at the tangent point, leaving the piece on the picked side.
  const std::array<PolylineVertex, 2> piece =
      arcPieceVertices(*arc, candidates[0].arcParameter, keepStart);
  if (!(distance(keptEnd, t) > 1e-8) || !(pieceChord(piece) > 1e-8)) return false;

  // The fillet centre lies on one side of the line; both sides fitting is ambiguous.
  const Vec2 n = quarterTurn(normalized(line->b - line->a));
  const double r = options.radius;
  // The candidate carries no centre, so it is worked out again from t. Either trial centre is at
  // distance r from t by construction, and only the distance to a has to be tested.
  std::optional<double> sweep;
  for (const double side : {-1.0, 1.0}) {
    const Vec2 centre = t + n * (side * r);
    if (!(std::fabs(distance(centre, a) - r) <= std::max(r, 1.0) * 1e-7)) continue;
    const double angle = signedAngle(t - centre, a - centre);
    if (!(std::fabs(angle) >= 1e-8 && std::fabs(angle) <= kMaxLineArcFilletAngle)) continue;
    if (sweep) return false;
    sweep = angle;
  }
  if (!sweep) return false;
  const double bulge = std::tan(*sweep / 4.0);
  if (!std::isfinite(bulge)) return false;
  const std::array<PolylineVertex, 2> fillet = {PolylineVertex{t, bulge, 0.0, 0.0},
                                                PolylineVertex{a, 0.0, 0.0, 0.0}};

  FilletResult made;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    if (options.join) {
      // The path runs from the kept line end to t, along the fillet to a, then along the arc to
      // its kept end. A piece that keeps the arc's start leads towards a, so it has to be walked
      // backwards; one that keeps the end already sets out from a.
      const std::array<PolylineVertex, 4> joined = {
          PolylineVertex{keptEnd, 0.0, 0.0, 0.0}, fillet[0],
          keepStart ? walkedBackwards(piece[0], a)
                    : PolylineVertex{a, piece[0].bulge, piece[0].startWidth, piece[0].endWidth},
          PolylineVertex{keepStart ? arc->p0.point : arc->p1.point, 0.0, 0.0, 0.0}};
      made.filletId = records.openPolyline(joined, line->style);
      return;
    }
    made.filletId = records.openPolyline(fillet, line->style);
    if (!options.trim) return;
    made.firstPieceId = records.line(keptEnd, t, line->style);
    // The kept arc piece has its own arc's style, while the fillet and the line piece have the
    // line's.
    made.secondPieceId = records.openPolyline(piece, arc->style);
  });
  if (options.trim) {
    store.eraseEntity(lineId);
    store.eraseEntity(arcId);
  }
  made.resultId = made.filletId;
  result = made;
  return true;
}

bool filletArcs(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                const FilletOptions& options, std::optional<Vec2> firstPick,
                std::optional<Vec2> secondPick, FilletResult& result) {
  result = {};
  if (!acceptsCall(firstId, secondId, options)) return false;
  if (!editing::isFinitePick(firstPick) || !editing::isFinitePick(secondPick)) return false;
  const std::optional<PolylineArc> first = arcFromPolyline(store, firstId);
  const std::optional<PolylineArc> second = arcFromPolyline(store, secondId);
  if (!first || !second) return false;
  const std::vector<ArcArcFilletCandidate> candidates =
      filletArcArcCandidates(*first, *second, options.radius, *firstPick, *secondPick);
  if (candidates.empty() || ambiguous(candidates)) return false;
  const ArcArcFilletCandidate& best = candidates[0];
  // These use the same picks as filletArcArcCandidates, so the pieces cut here are on the sides
  // for which the candidate was found smooth.
  const bool keepStart1 = keepsArcStart(*first, *firstPick);
  const bool keepStart2 = keepsArcStart(*second, *secondPick);
  const std::array<PolylineVertex, 2> piece1 =
      arcPieceVertices(*first, best.firstParameter, keepStart1);
  const std::array<PolylineVertex, 2> piece2 =
      arcPieceVertices(*second, best.secondParameter, keepStart2);
  if (!(pieceChord(piece1) > 1e-8) || !(pieceChord(piece2) > 1e-8)) return false;
  const std::array<PolylineVertex, 2> fillet = {
      PolylineVertex{best.firstPoint, best.bulge, 0.0, 0.0},
      PolylineVertex{best.secondPoint, 0.0, 0.0, 0.0}};

  FilletResult made;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    // The first piece has to lead to t1, so it is turned round when the arc's end is kept; the
    // second has to lead away from t2, so it is turned round when the start is kept.
    if (options.join) {
      // First far end -> t1 along the first kept piece, the fillet, t2 -> second far end.
      const std::array<PolylineVertex, 4> joined = {
          keepStart1 ? piece1[0] : walkedBackwards(piece1[0], first->p1.point), fillet[0],
          keepStart2 ? walkedBackwards(piece2[0], best.secondPoint)
                     : PolylineVertex{best.secondPoint, piece2[0].bulge, piece2[0].startWidth,
                                      piece2[0].endWidth},
          PolylineVertex{keepStart2 ? second->p0.point : second->p1.point, 0.0, 0.0, 0.0}};
      made.filletId = records.openPolyline(joined, first->style);
      return;
    }
    made.filletId = records.openPolyline(fillet, first->style);
    if (!options.trim) return;
    made.firstPieceId = records.openPolyline(piece1, first->style);
    made.secondPieceId = records.openPolyline(piece2, second->style);
  });
  // Reached only after the new records exist, so an exception from an adder leaves both arcs in
  // place; without trim they stay beside the new fillet.
  if (options.trim) {
    store.eraseEntity(firstId);
    store.eraseEntity(secondId);
  }
  made.resultId = made.filletId;
  result = made;
  return true;
}

}  // namespace kv
