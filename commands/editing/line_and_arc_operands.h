// The two objects the editing kernels work on: a LINE (never a ray) and an ARC, an open
// two-vertex polyline whose first vertex carries a bulge; how an ARC is read, measured and cut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"

namespace kv {

class GeometryStore;

// A parameter strictly between these lies inside an arc.
inline constexpr double kArcInsideLow = 1e-8;
inline constexpr double kArcInsideHigh = 0.99999999;

// The circle a bulged segment from p0 to p1 lies on.
struct BulgeCircle {
  Vec2 centre;
  double radius = 0.0;
  double startAngle = 0.0;  // direction of p0 seen from the centre
  double sweep = 0.0;       // signed, 4 * atan(bulge)
};

BulgeCircle bulgeCircle(Vec2 p0, Vec2 p1, double bulge);
// The angle swept from the circle's start point to the direction of p, in the sense of the
// sweep, within [0, 2 pi).
double angleFromStart(const BulgeCircle& circle, Vec2 p);
// The point at a fraction of the sweep: centre + radius (cos, sin)(start angle + t sweep).
Vec2 pointAtSweepFraction(const BulgeCircle& circle, double parameter);

struct PolylineArc {
  std::uint64_t id = 0;
  PolylineVertex p0;  // carries the bulge and the widths of the arc
  PolylineVertex p1;
  BulgeCircle circle;
  EntityStyle style;
};

// The line record of a live LINE; empty for a ray, whose second point is a direction, and for
// every other kind.
std::optional<LineRecord> findSegmentLine(const GeometryStore& store, std::uint64_t id);
// Empty unless the id is an open polyline of exactly two vertices with a finite first bulge of
// at least 1e-12, points at least 1e-8 apart, a radius above 1e-9 and a sweep within 2 pi - 1e-8.
std::optional<PolylineArc> arcFromPolyline(const GeometryStore& store, std::uint64_t id);

// The fraction of the sweep at which p lies (beyond 1 for points off the arc).
double arcParameter(const PolylineArc& arc, Vec2 p);
bool isInsideArc(double parameter);
Vec2 arcPointAt(const PolylineArc& arc, double parameter);
double arcLength(const PolylineArc& arc);
// The arc keeps the piece on its pick's side: the start piece when the pick is at least as
// close to P0 as to P1.
bool keepsArcStart(const PolylineArc& arc, Vec2 pick);
// The kept piece of the arc cut at the parameter, as two polyline vertices.
std::array<PolylineVertex, 2> arcPieceVertices(const PolylineArc& arc, double parameter,
                                               bool keepStart);
// The chord of an arc piece: a piece whose chord vanishes is no piece.
double pieceChord(const std::array<PolylineVertex, 2>& piece);

// The proper crossings of two circles, the one on the minus side of the centre line first:
// centres more than 1e-10 apart, the distance at least 1e-9 inside the sum of the radii and
// outside their difference, and h^2 above 1e-12. Touching circles give nothing.
std::vector<Vec2> circleCrossings(Vec2 centre1, double radius1, Vec2 centre2, double radius2);

struct ArcCrossing {
  Vec2 point;
  double firstParameter = 0.0;
  double secondParameter = 0.0;
  double score = 0.0;
};

// The proper crossings of two arcs that lie inside both, best score (nearest both picks) first.
std::vector<ArcCrossing> arcArcIntersections(const PolylineArc& first, const PolylineArc& second,
                                             Vec2 firstPick, Vec2 secondPick);

}  // namespace kv
