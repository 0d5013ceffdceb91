// Finding the corner between two picked segments of a polyline, and cutting it.
#include "commands/editing/polyline_corner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/new_records.h"
#include "document/document.h"

namespace kv {

using editing::isFinitePick;

namespace {

// The turn a corner must make, away from straight on and from turning back.
constexpr double kMinTurn = 1e-4;
// This is pi less 1e-4, mirroring the lower bound. Close to a full turn back, tan(turn / 2) in the
// fillet grows towards infinity; at this limit it is already about 20,000.
constexpr double kMaxTurn = 3.141492653589793;

// Each vertex is checked for the segment it starts. The last vertex starts none, so its bulge and
// widths are not tested.
bool hasValidStraightVertices(const std::vector<PolylineVertex>& v) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i) {
    if (!std::isfinite(v[i].point.x) || !std::isfinite(v[i].point.y)) return false;
    if (!std::isfinite(v[i].startWidth) || !std::isfinite(v[i].endWidth) || v[i].startWidth < 0.0 ||
        v[i].endWidth < 0.0) {
      return false;
    }
    if (!(std::fabs(v[i].bulge) <= kStraightBulge)) return false;
    // Keeps every segment length well above zero, so polylineCorner can divide by the lengths to
    // get unit directions.
    if (!(distance(v[i].point, v[i + 1].point) > 1e-8)) return false;
  }
  return true;
}

// The width of a straight segment at the given distance from its start.
double widthAlong(const PolylineVertex& start, double along, double length) {
  // Linear between the two widths: from 2 to 4 over a length of 10, the width at 2.5 is 2.5. The
  // length must not be zero.
  return start.startWidth + (start.endWidth - start.startWidth) * (along / length);
}

}  // namespace

std::optional<std::size_t> nearestStraightSegment(std::span<const PolylineVertex> vertices,
                                                  Vec2 point) {
  double best = std::numeric_limits<double>::infinity();
  double secondBest = std::numeric_limits<double>::infinity();
  std::optional<std::size_t> bestIndex;
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    const Vec2 a = vertices[i].point;
    const Vec2 d = vertices[i + 1].point - a;
    const double squared = lengthSquared(d);
    // Segments without length are passed over because the projection divides by the squared
    // length; NaN fails the test as well.
    if (!(squared > 0.0)) continue;
    const double t = std::fmin(std::fmax(dot(point - a, d) / squared, 0.0), 1.0);
    const double d2 = lengthSquared(point - (a + d * t));
    if (d2 < best) {
      // The old best becomes the runner-up, so both smallest squared distances are known when the
      // ambiguity test runs.
      secondBest = best;
      best = d2;
      bestIndex = i;
    } else if (d2 < secondBest) {
      secondBest = d2;
    }
  }
  if (!bestIndex) return std::nullopt;
  // A pick about equally near two segments names neither. On a shared vertex both squared
  // distances are 0 and the result is empty, while 4 against 9 is clear. With a single segment the
  // runner-up stays infinite and the test is skipped.
  if (std::isfinite(secondBest) && !(secondBest - best > std::fmax(secondBest, 1.0) * 1e-10)) {
    return std::nullopt;
  }
  return bestIndex;
}

std::optional<PolylineCorner> polylineCorner(const Document& document, std::uint64_t id,
                                             std::optional<Vec2> firstPick,
                                             std::optional<Vec2> secondPick) {
  if (!isFinitePick(firstPick) || !isFinitePick(secondPick)) return std::nullopt;
  if (document.store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kPolyline)) {
    return std::nullopt;
  }
  const PathRecord* path = document.store.pathRecord(id);
  // Only open polylines are taken, and a corner needs two segments, hence three vertices.
  if (!path || path->closed || path->vertices.size() < 3) return std::nullopt;
  if (!hasValidStraightVertices(path->vertices)) return std::nullopt;
  const std::optional<std::size_t> first = nearestStraightSegment(path->vertices, *firstPick);
  const std::optional<std::size_t> second = nearestStraightSegment(path->vertices, *secondPick);
  if (!first || !second || *first == *second) return std::nullopt;
  // The picks may come in either order but must name neighbouring segments, since only those share
  // a vertex.
  if (*first + 1 != *second && *second + 1 != *first) return std::nullopt;
  PolylineCorner corner;
  // The corner owns a copy of the vertices, so it stays usable after the stored polyline is
  // erased.
  corner.vertices = path->vertices;
  // The lower index is the incoming segment, so the corner vertex is e + 1. Vertex e + 2 exists
  // because the other picked segment ends there.
  corner.segmentIndex = std::min(*first, *second);
  // Remembers that the first pick was on the outgoing segment, so that chamferPolylineVertex can
  // give each distance to the side it was meant for.
  corner.picksReversed = *second < *first;
  const std::size_t e = corner.segmentIndex;
  const Vec2 incoming = corner.vertices[e + 1].point - corner.vertices[e].point;
  const Vec2 outgoing = corner.vertices[e + 2].point - corner.vertices[e + 1].point;
  corner.incomingLength = length(incoming);
  corner.outgoingLength = length(outgoing);
  corner.incomingDirection = incoming * (1.0 / corner.incomingLength);
  corner.outgoingDirection = outgoing * (1.0 / corner.outgoingLength);
  // The signed angle is positive for a left turn: directions (1, 0) then (0, 1) give cross 1 and
  // dot 0, so +pi/2. The sign later decides which way the fillet arc bulges.
  corner.turnAngle = std::atan2(cross(corner.incomingDirection, corner.outgoingDirection),
                                dot(corner.incomingDirection, corner.outgoingDirection));
  const double turn = std::fabs(corner.turnAngle);
  if (!(turn >= kMinTurn) || !(turn <= kMaxTurn)) return std::nullopt;
  return corner;
}

std::uint64_t Document::replacePolylineCorner(std::uint64_t polylineId,
                                              const PolylineCorner& corner, double incomingDistance,
                                              double outgoingDistance, double bulge) {
  // Both cuts must lie strictly inside their segments, so that a piece of each remains. The
  // negated comparisons refuse NaN too, and 0 is returned before the store is touched.
  if (!(incomingDistance > 1e-9) || !(incomingDistance < corner.incomingLength - 1e-9) ||
      !(outgoingDistance > 1e-9) || !(outgoingDistance < corner.outgoingLength - 1e-9) ||
      !std::isfinite(bulge)) {
    return 0;
  }
  const std::size_t e = corner.segmentIndex;
  if (e + 2 >= corner.vertices.size()) return 0;
  const PolylineVertex& cornerVertex = corner.vertices[e + 1];
  // The cut runs from p1, back along the incoming segment, to p2, ahead on the outgoing one. With
  // the corner at (10, 0), directions (1, 0) and (0, 1) and distances 2 and 3, these are (8, 0)
  // and (10, 3).
  const Vec2 p1 = cornerVertex.point - corner.incomingDirection * incomingDistance;
  const Vec2 p2 = cornerVertex.point + corner.outgoingDirection * outgoingDistance;
  if (!(distance(p1, p2) > 1e-9)) return 0;
  // Measured from the start of the incoming segment, hence the length minus the distance cut back
  // from the corner.
  const double widthAtP1 = widthAlong(corner.vertices[e], corner.incomingLength - incomingDistance,
                                      corner.incomingLength);
  const double widthAtP2 = widthAlong(cornerVertex, outgoingDistance, corner.outgoingLength);
  std::vector<PolylineVertex> vertices = corner.vertices;
  // The tapers stay continuous: the incoming segment now ends at the width it had at p1, the new
  // segment runs from there to the width at p2, and the rest goes on to the old end width.
  vertices[e].endWidth = widthAtP1;
  vertices[e + 1] = {p1, bulge, widthAtP1, widthAtP2};
  // The corner vertex is replaced and one more is inserted after it, so the count grows by one.
  // Reading cornerVertex here is still right, because it refers to the corner's own list and not
  // to the copy just changed.
  vertices.insert(vertices.begin() + static_cast<long>(e) + 2,
                  PolylineVertex{p2, 0.0, widthAtP2, cornerVertex.endWidth});
  // The style has to be read while the old polyline still exists.
  const EntityStyle style = store.entityStyleOrDefault(polylineId);
  NewRecords added(store);
  std::uint64_t id = 0;
  added.addAll([&](NewRecords& records) { id = records.openPolyline(vertices, style); });
  // Erased only after the replacement was added, so an exception from the adder leaves the
  // original in place.
  store.eraseEntity(polylineId);
  return id;
}

bool filletPolylineVertex(Document& document, std::uint64_t id, const FilletOptions& options,
                          std::optional<Vec2> firstPick, std::optional<Vec2> secondPick,
                          FilletResult& result) {
  result = {};
  if (!std::isfinite(options.radius) || !(options.radius > 0.0)) return false;
  const std::optional<PolylineCorner> corner = polylineCorner(document, id, firstPick, secondPick);
  if (!corner) return false;
  // The distance from the corner to each tangent point: radius 2 on a quarter turn gives 2 *
  // tan(45 degrees) = 2. The same distance is used on both sides, so the shorter segment sets the
  // limit.
  const double tangentDistance = options.radius * std::tan(std::fabs(corner->turnAngle) / 2.0);
  const double shorter = std::fmin(corner->incomingLength, corner->outgoingLength);
  if (!std::isfinite(tangentDistance) || !(tangentDistance > 1e-9) ||
      !(tangentDistance < shorter - 1e-9)) {
    return false;
  }
  // A bulge is the tangent of a quarter of the arc's sweep, and a fillet sweeps exactly the turn
  // of the corner. A left quarter turn gives about 0.414, a right one about -0.414.
  const double bulge = std::tan(corner->turnAngle / 4.0);
  std::uint64_t made = 0;
  if (options.trim) {
    made = document.replacePolylineCorner(id, *corner, tangentDistance, tangentDistance, bulge);
  } else {
    // Without trimming, the arc becomes a separate two-vertex polyline of zero width in the
    // source's style, and the source stays as it is.
    const Vec2 cornerPoint = corner->vertices[corner->segmentIndex + 1].point;
    const PolylineVertex arc[] = {
        {cornerPoint - corner->incomingDirection * tangentDistance, bulge, 0.0, 0.0},
        {cornerPoint + corner->outgoingDirection * tangentDistance, 0.0, 0.0, 0.0}};
    const EntityStyle style = document.store.entityStyleOrDefault(id);
    NewRecords added(document.store);
    added.addAll([&](NewRecords& records) { made = records.openPolyline(arc, style); });
  }
  if (made == 0) return false;
  result = {made, 0, 0, made};
  return true;
}

bool chamferPolylineVertex(Document& document, std::uint64_t id, double firstDistance,
                           double secondDistance, std::optional<Vec2> firstPick,
                           std::optional<Vec2> secondPick, std::uint64_t& resultId) {
  resultId = 0;
  if (!std::isfinite(firstDistance) || !std::isfinite(secondDistance)) return false;
  const std::optional<PolylineCorner> corner = polylineCorner(document, id, firstPick, secondPick);
  if (!corner) return false;
  // Distances follow the order of the picks, while the cut needs them in path order. With
  // distances 2 and 3 and the first pick on the later segment, the incoming side gets 3 and the
  // outgoing side 2.
  const double incoming = corner->picksReversed ? secondDistance : firstDistance;
  const double outgoing = corner->picksReversed ? firstDistance : secondDistance;
  // Bulge 0 makes the new segment straight. Zero, negative or too long distances are refused
  // inside, and the 0 returned then doubles as the failure result.
  resultId = document.replacePolylineCorner(id, *corner, incoming, outgoing, 0.0);
  return resultId != 0;
}

}  // namespace kv
