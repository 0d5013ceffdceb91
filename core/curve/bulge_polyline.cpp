// Expansion of bulge arcs into path points and the similarity transform of bulge vertices.
#include "core/curve/bulge_polyline.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/affine_function.h"

namespace kv {
namespace {

// Appends the arc without p0, which the caller has already placed in out. The bulge must not be
// zero, as it is a divisor here.
void appendArc(Vec2 p0, Vec2 p1, double bulge, std::vector<Vec2>& out) {
  const Vec2 d = p1 - p0;
  // Signed offset of the centre from the chord's midpoint, in chord lengths towards the left of
  // the direction of travel. Bulge 1 gives 0, a half circle about the midpoint; bulge 0.5 gives
  // 0.375, and above 1 the centre changes sides.
  const double k = (1.0 - bulge * bulge) / (4.0 * bulge);
  const Vec2 centre{(p0.x + p1.x) / 2.0 - k * d.y, (p0.y + p1.y) / 2.0 + k * d.x};
  const double radius = distance(p0, centre);
  // A bulge so large that the centre overflows has no usable arc; keep NaN out of the path.
  if (!std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    out.push_back(p1);
    return;
  }
  const double startAngle = std::atan2(p0.y - centre.y, p0.x - centre.x);
  // Signed like the bulge and always less than a full turn. Bulge 0.5 sweeps about 106.26 degrees,
  // which at 1.25 degrees a piece makes 86 pieces.
  const double sweep = 4.0 * std::atan(bulge);
  const double wanted = std::ceil(std::fabs(sweep) / kBulgeArcPieceRadians);
  int pieces = 1;
  if (wanted > 1.0)
    pieces = wanted >= kMaxBulgeArcPieces ? kMaxBulgeArcPieces : static_cast<int>(wanted);
  const double step = sweep / pieces;
  for (int j = 1; j < pieces; ++j) {
    const double a = startAngle + j * step;
    out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  // The given end point is used instead of a computed one, so the next segment starts exactly
  // where this one stops.
  out.push_back(p1);
}

}  // namespace

std::vector<Vec2> expandBulgePolyline(std::span<const PolylineVertex> vertices, bool closed) {
  std::vector<Vec2> out;
  if (vertices.empty()) return out;
  const std::size_t count = vertices.size();
  out.push_back(vertices[0].point);
  // A closed polyline has one more segment, from the last vertex back to the first; an open one
  // ignores its last vertex's bulge.
  const std::size_t segments = closed ? count : count - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const PolylineVertex& start = vertices[i];
    const Vec2 p0 = start.point;
    const Vec2 p1 = vertices[(i + 1) % count].point;
    if (nearlyEqual(p0, p1)) continue;
    const double bulge = start.bulge;
    // A non-finite bulge has no arc; drawing its chord keeps NaN out of the path.
    if (std::fabs(bulge) < kStraightBulge || !std::isfinite(bulge)) {
      out.push_back(p1);
      continue;
    }
    appendArc(p0, p1, bulge, out);
  }
  // The closing segment ends on the first point, which would otherwise appear twice.
  if (closed && out.size() >= 2 && nearlyEqual(out.front(), out.back())) out.pop_back();
  return out;
}

bool transformPolylineVertices(std::vector<PolylineVertex>& vertices, const Matrix3& matrix) {
  // The images of the origin and the two unit vectors give the linear part of the map. All checks
  // on it come before the loop, so a refusal leaves no vertex changed.
  const Vec2 origin = matrix.apply({0.0, 0.0});
  const Vec2 u = matrix.apply({1.0, 0.0}) - origin;
  const Vec2 v = matrix.apply({0.0, 1.0}) - origin;
  const double su = length(u);
  const double sv = length(v);
  if (!(su > 1e-15)) return false;
  // Equal lengths and a right angle between u and v make a similarity; anything else would turn
  // circular arcs into ellipses, which a bulge cannot express. The tolerances are relative, so the
  // scale itself does not matter.
  if (!(std::fabs(su - sv) <= 1e-9 * std::max(su, sv))) return false;
  if (!(std::fabs(dot(u, v)) <= 1e-9 * su * sv)) return false;
  // A negative determinant is a mirror, which turns counter-clockwise arcs clockwise. Scaling
  // leaves bulges alone because they depend on the angle only.
  const double orientation = u.x * v.y - u.y * v.x < 0.0 ? -1.0 : 1.0;
  for (PolylineVertex& vertex : vertices) {
    vertex.point = matrix.apply(vertex.point);
    vertex.bulge *= orientation;
    vertex.startWidth *= su;
    vertex.endWidth *= su;
  }
  return true;
}

}  // namespace kv
