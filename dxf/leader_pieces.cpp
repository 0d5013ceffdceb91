// The line and arrowhead pieces LEADER and MULTILEADER share, and a multileader's leaders.
#include "dxf/leader_pieces.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/curve/fit_point_spline.h"
#include "core/curve/nurbs_curve.h"

namespace kv {
namespace {

constexpr std::uint8_t kLeaderPolylineKind = 2;
constexpr std::uint8_t kLeaderCurveKind = 3;
// Filled the way a SOLID is.
constexpr std::uint8_t kArrowheadMaterial = 5;
// The group a landing's length comes from, named when its end is not finite.
constexpr std::int32_t kDoglegLengthCode = 40;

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
  arrow.material.kind = kArrowheadMaterial;
  return arrow;
}

void addMultileaderLeaderPieces(const MultileaderLeader& leader, bool smooth, bool dogleg,
                                double arrowSize, bool samplesExactCurve,
                                DxfCompositeGeometry& composite) {
  for (const std::vector<Vec2>& line : leader.lines) {
    if (line.empty()) continue;
    std::vector<Vec2> vertices = line;
    vertices.push_back(leader.lastPoint);
    const Vec2 tip = vertices[0];
    const Vec2 from = vertices[1];
    composite.pieces.emplace_back(leaderPath(std::move(vertices), smooth, samplesExactCurve));
    if (std::optional<DxfAreaGeometry> arrow = closedFilledArrowhead(tip, from, arrowSize))
      composite.pieces.emplace_back(std::move(*arrow));
  }
  const double length = std::hypot(leader.doglegDirection.x, leader.doglegDirection.y);
  // A curved leader ends at its last point, as does one attached above or below the content.
  if (!dogleg || smooth || leader.vertical || !(leader.doglegLength > 0.0)) return;
  const Vec2 direction = length > 1e-12 ? leader.doglegDirection * (1.0 / length) : Vec2{1.0, 0.0};
  const Vec2 end = leader.lastPoint + direction * leader.doglegLength;
  if (!std::isfinite(end.x) || !std::isfinite(end.y))
    throw std::runtime_error("non-finite DXF coordinate in group " +
                             std::to_string(kDoglegLengthCode));
  composite.pieces.emplace_back(leaderPath({leader.lastPoint, end}, false, false));
}

std::string_view multileaderRefusal(bool blockContent) {
  return blockContent ? "MULTILEADER block content without leader lines is not drawn"
                      : "MULTILEADER shows no leader line and no text";
}

}  // namespace kv
