// The line and arrowhead pieces LEADER and MULTILEADER share, a multileader's leaders and its
// text frame.
#include "dxf/leader_pieces.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/curve/fit_point_spline.h"
#include "core/curve/nurbs_curve.h"
#include "core/store/surface_material.h"

namespace kv {
namespace {

// Builds the drawable pieces of leaders: a path for each leader line, a filled triangle at its
// tip, a straight landing and a closed frame around the text. The leader lines, the landing and
// the frame share one path builder, which yields either a curve or a polyline. The landing end is
// computed in one place because the landing piece and the frame must agree on it.
constexpr std::uint8_t kLeaderPolylineKind = 2;
constexpr std::uint8_t kLeaderCurveKind = 3;
// The group a landing's length comes from, named when its end is not finite.
constexpr std::int32_t kDoglegLengthCode = 40;
// The group of a multileader's landing gap, which its text frame keeps from the text.
constexpr std::int32_t kLandingGapCode = 145;

void requireFinite(Vec2 point, std::int32_t code) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y))
    throw std::runtime_error("non-finite DXF coordinate in group " + std::to_string(code));
}

}  // namespace

DxfPathGeometry leaderPath(std::vector<Vec2> vertices, bool smooth, bool samplesExactCurve) {
  DxfPathGeometry path;
  // Two vertices give a straight segment, so a curve needs at least three. Its end tangents are
  // the first and last chords, and if no curve comes back the path falls back to a polyline.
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
  // This must stay last, since it may move the vertices away. A curve that is not sampled keeps
  // its fit points here.
  path.points =
      path.nurbs && samplesExactCurve ? tessellateNurbs(*path.nurbs) : std::move(vertices);
  return path;
}

std::optional<DxfAreaGeometry> closedFilledArrowhead(Vec2 tip, Vec2 from, double length) {
  // Written as a negation so that a NaN length is refused too. Since the length is positive, a
  // zero segment is shorter than it and returns here, before the division below.
  const double segment = distance(tip, from);
  // A segment too long for a double has no direction to point along.
  if (!(length > 0.0) || !std::isfinite(segment) || segment < length) return std::nullopt;
  const Vec2 along = (tip - from) * (1.0 / segment);
  const Vec2 across{-along.y, along.x};
  const Vec2 base = tip - along * length;
  // The triangle is a third as wide as it is long. With the tip at (0,0), from at (10,0) and
  // length 3, the base centre is (3,0) and the corners lie 0.5 to either side.
  const double halfWidth = length / 6.0;
  DxfAreaGeometry arrow;
  arrow.loops.push_back({tip, base + across * halfWidth, base - across * halfWidth});
  arrow.material.kind = kMaterialSolidShape;
  return arrow;
}

void addMultileaderLeaderPieces(const MultileaderLeader& leader, bool smooth, bool dogleg,
                                double arrowSize, bool samplesExactCurve,
                                DxfCompositeGeometry& composite) {
  for (const std::vector<Vec2>& line : leader.lines) {
    if (line.empty()) continue;
    std::vector<Vec2> vertices = line;
    // Appending the last point gives even a one-vertex line the second vertex that the arrowhead's
    // direction is read from.
    vertices.push_back(leader.lastPoint);
    const Vec2 tip = vertices[0];
    const Vec2 from = vertices[1];
    composite.pieces.emplace_back(leaderPath(std::move(vertices), smooth, samplesExactCurve));
    if (std::optional<DxfAreaGeometry> arrow = closedFilledArrowhead(tip, from, arrowSize))
      composite.pieces.emplace_back(std::move(*arrow));
  }
  // A curved leader ends at its last point, as does one attached above or below the content.
  const Vec2 end = multileaderLandingEnd(leader, smooth, dogleg);
  // Exact comparison is right here, because the last point comes back unchanged when there is no
  // landing.
  if (end.x != leader.lastPoint.x || end.y != leader.lastPoint.y)
    composite.pieces.emplace_back(leaderPath({leader.lastPoint, end}, false, false));
}

Vec2 multileaderLandingEnd(const MultileaderLeader& leader, bool smooth, bool dogleg) {
  if (!dogleg || smooth || leader.vertical || !(leader.doglegLength > 0.0)) return leader.lastPoint;
  const double length = std::hypot(leader.doglegDirection.x, leader.doglegDirection.y);
  // Only the direction's angle matters: (0,2) with a landing length of 5 ends 5 above the last
  // point. A direction of almost no length falls back to the positive x axis.
  const Vec2 direction = length > 1e-12 ? leader.doglegDirection * (1.0 / length) : Vec2{1.0, 0.0};
  const Vec2 end = leader.lastPoint + direction * leader.doglegLength;
  requireFinite(end, kDoglegLengthCode);
  return end;
}

DxfPathGeometry multileaderTextFrame(const MTextAnchor& block, double gap,
                                     const std::vector<MultileaderLeader>& leaders, bool smooth,
                                     bool dogleg) {
  MTextAnchor corner = block;
  corner.attachment = 9;
  // The block's position is taken as the top left corner, so the caller must pass a block anchored
  // there.
  const Vec2 topLeft = block.position;
  const Vec2 bottomRight = mtextAttachmentPoint(corner);
  const Vec2 along{std::cos(block.rotation), std::sin(block.rotation)};
  const Vec2 down{along.y, -along.x};
  const Vec2 diagonal = bottomRight - topLeft;
  // Distances are measured from the top left corner, along the text and down from it, so a rotated
  // text gets a rotated frame. Unrotated text 10 wide and 4 high with gap 1 spans -1 to 11 along
  // and -1 to 5 down.
  double first = -gap;
  double last = dot(diagonal, along) + gap;
  for (const MultileaderLeader& leader : leaders) {
    if (leader.vertical) continue;
    // A landing end outside the frame stretches it sideways to meet the leader: in that example a
    // reach of 13 moves the right edge from 11 to 13, while a reach of 8 changes nothing.
    const double reach = dot(multileaderLandingEnd(leader, smooth, dogleg) - topLeft, along);
    first = std::min(first, reach);
    last = std::max(last, reach);
  }
  const double top = -gap;
  const double bottom = dot(diagonal, down) + gap;
  const std::pair<double, double> spots[] = {
      {first, top}, {last, top}, {last, bottom}, {first, bottom}};
  std::vector<Vec2> corners;
  for (const auto& [a, b] : spots) {
    corners.push_back(topLeft + along * a + down * b);
    // The gap's group is reported for a bad corner, as a landing end that is not finite has
    // already thrown under its own group.
    requireFinite(corners.back(), kLandingGapCode);
  }
  DxfPathGeometry frame = leaderPath(std::move(corners), false, false);
  frame.closed = 1;
  return frame;
}

std::string_view multileaderRefusal(bool blockContent) {
  return blockContent ? "MULTILEADER block content without leader lines is not drawn"
                      : "MULTILEADER shows no leader line and no text";
}

}  // namespace kv
