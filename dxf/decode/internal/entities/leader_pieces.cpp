// The line and arrowhead pieces LEADER and MULTILEADER share.
#include "dxf/decode/internal/entities/leader_pieces.h"

#include <cmath>
#include <utility>

#include "core/curve/fit_point_spline.h"
#include "core/curve/nurbs_curve.h"

namespace kv::dxf_internal {
namespace {

constexpr std::uint8_t kLeaderPolylineKind = 2;
constexpr std::uint8_t kLeaderCurveKind = 3;

}  // namespace

DxfPathGeometry leaderPath(std::vector<Vec2> vertices, bool smooth, bool samplesExactCurve) {
  DxfPathGeometry path;
  if (smooth && vertices.size() > 2) {
    const std::size_t last = vertices.size() - 1;
    path.nurbs = interpolateFitPoints(vertices, vertices[1] - vertices[0],
                                      vertices[last] - vertices[last - 1]);
  }
  path.kind = path.nurbs ? kLeaderCurveKind : kLeaderPolylineKind;
  // Straight segments are kept as a polyline's vertices, which the program edits one by one.
  if (!path.nurbs) {
    path.vertices.reserve(vertices.size());
    for (const Vec2 vertex : vertices)
      path.vertices.push_back({vertex});
  }
  path.points =
      path.nurbs && samplesExactCurve ? tessellateNurbs(*path.nurbs) : std::move(vertices);
  return path;
}

std::optional<DxfAreaGeometry> closedFilledArrowhead(Vec2 tip, Vec2 from, double length) {
  const double segment = distance(tip, from);
  // A segment too long for a double has no direction to point along.
  if (!(length > 0.0) || !std::isfinite(segment) || segment < length) return std::nullopt;
  const Vec2 along = (tip - from) * (1.0 / segment);
  const Vec2 across{-along.y, along.x};
  const Vec2 base = tip - along * length;
  const double halfWidth = length / 6.0;
  DxfAreaGeometry arrow;
  arrow.loops.push_back({tip, base + across * halfWidth, base - across * halfWidth});
  arrow.material.kind = kMaterialSolidShape;
  return arrow;
}

}  // namespace kv::dxf_internal
