// Record points, OCS axes, INSERT placement and arc flattening.
#include "dxf/dxf_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry/angles.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"

namespace kv {
namespace {

// 2.5 degrees: the flattening step of arcs.
constexpr double kArcStep = 0.04363323129985824;
constexpr std::uint64_t kMinArcSegments = 8;
// Bounds the points of one arc whatever its angles; a full circle needs 144 segments.
constexpr std::uint64_t kMaxArcSegments = 1u << 16;
// Below 1/64 in x and y the normal is close enough to the world z axis for the other rule.
constexpr double kArbitraryAxisLimit = 1.0 / 64.0;

DxfVec3 cross(const DxfVec3& a, const DxfVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

DxfVec3 normalizedOrZAxis(const DxfVec3& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 1e-15)) return {0.0, 0.0, 1.0};
  return {v.x / length, v.y / length, v.z / length};
}

double coordinateOf(const DxfRecordView& record, std::int32_t code, std::string_view missing,
                    double scale = 1.0) {
  return parseScaledDxfCoordinate(findDxfGroup(record.groups, code).value_or(missing), code, scale);
}

bool near(double value, double target) {
  return std::fabs(value - target) <= 1e-12;
}

}  // namespace

Vec2 readDxfPoint(const DxfRecordView& record, std::int32_t xCode, std::int32_t yCode,
                  double scale) {
  return {coordinateOf(record, xCode, "0", scale), coordinateOf(record, yCode, "0", scale)};
}

DxfOcsAxes dxfExtrusionAxes(const DxfRecordView& record) {
  return dxfOcsAxes({coordinateOf(record, 210, "0"), coordinateOf(record, 220, "0"),
                     coordinateOf(record, 230, "1")});
}

DxfOcsAxes dxfOcsAxes(const DxfVec3& extrusion) {
  DxfOcsAxes axes;
  axes.n = normalizedOrZAxis(extrusion);
  const DxfVec3 pivot =
      (std::fabs(axes.n.x) < kArbitraryAxisLimit && std::fabs(axes.n.y) < kArbitraryAxisLimit)
          ? DxfVec3{0.0, 1.0, 0.0}
          : DxfVec3{0.0, 0.0, 1.0};
  axes.ax = normalizedOrZAxis(cross(pivot, axes.n));
  axes.ay = normalizedOrZAxis(cross(axes.n, axes.ax));
  return axes;
}

Vec2 ocsToWorldXY(const DxfOcsAxes& axes, double x, double y, double z) {
  return {axes.ax.x * x + axes.ay.x * y + axes.n.x * z,
          axes.ax.y * x + axes.ay.y * y + axes.n.y * z};
}

bool isWorldOcs(const DxfOcsAxes& axes) {
  return near(axes.ax.x, 1.0) && near(axes.ay.y, 1.0) && near(axes.n.z, 1.0) &&
         near(axes.ax.y, 0.0) && near(axes.ay.x, 0.0) && near(axes.n.x, 0.0) && near(axes.n.y, 0.0);
}

AffineFunction2D composeInsertPlacement(Vec2 insertion, Vec2 base, double xScale, double yScale,
                                        double rotation, Vec2 arrayOffset, Vec2 ocsXAxis,
                                        Vec2 ocsYAxis) {
  const double cosR = std::cos(rotation);
  const double sinR = std::sin(rotation);
  // Columns of M R.
  const Vec2 mr0{ocsXAxis.x * cosR + ocsYAxis.x * sinR, ocsXAxis.y * cosR + ocsYAxis.y * sinR};
  const Vec2 mr1{-ocsXAxis.x * sinR + ocsYAxis.x * cosR, -ocsXAxis.y * sinR + ocsYAxis.y * cosR};
  AffineFunction2D placement;
  placement.m00 = mr0.x * xScale;
  placement.m10 = mr0.y * xScale;
  placement.m01 = mr1.x * yScale;
  placement.m11 = mr1.y * yScale;
  // The origin goes to t + M R (S (-b) + o).
  const double lx = -base.x * xScale + arrayOffset.x;
  const double ly = -base.y * yScale + arrayOffset.y;
  placement.tx = insertion.x + mr0.x * lx + mr1.x * ly;
  placement.ty = insertion.y + mr0.y * lx + mr1.y * ly;
  return placement;
}

void appendArcPoints(std::vector<Vec2>& points, Vec2 centre, double radius, double startAngle,
                     double endAngle, bool counterClockwise) {
  double sweep = endAngle - startAngle;
  if (!std::isfinite(sweep)) return;
  // Whole turns are taken off in one step: adding 2 pi in a loop never ends for huge values.
  if (counterClockwise && sweep <= 0.0) {
    sweep = std::fmod(sweep, kTwoPi);
    if (sweep <= 0.0) sweep += kTwoPi;
  } else if (!counterClockwise && sweep >= 0.0) {
    sweep = std::fmod(sweep, kTwoPi);
    if (sweep >= 0.0) sweep -= kTwoPi;
  }
  const double steps = std::ceil(std::fabs(sweep) / kArcStep);
  const std::uint64_t n =
      steps >= static_cast<double>(kMaxArcSegments)
          ? kMaxArcSegments
          : std::max<std::uint64_t>(static_cast<std::uint64_t>(steps), kMinArcSegments);
  points.reserve(points.size() + n + 1);
  for (std::uint64_t i = 0; i <= n; ++i) {
    const double a = startAngle + sweep * static_cast<double>(i) / static_cast<double>(n);
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

void appendBulgeSegment(std::vector<Vec2>& points, Vec2 p0, Vec2 p1, double bulge) {
  if (std::fabs(bulge) < 1e-12) {
    if (points.empty()) points.push_back(p0);
    points.push_back(p1);
    return;
  }
  // hypot: the square of a chord between far-apart vertices overflows long before the chord.
  const double d = std::hypot(p1.x - p0.x, p1.y - p0.y);
  if (d < 1e-12) {
    if (points.empty()) points.push_back(p0);
    return;
  }
  const double half = std::fabs(4.0 * std::atan(bulge)) / 2.0;
  const double radius = d / (2.0 * std::sin(half));
  double h = radius * std::cos(half);
  if (!(bulge > 0.0)) h = -h;
  const Vec2 mid{p0.x / 2.0 + p1.x / 2.0, p0.y / 2.0 + p1.y / 2.0};
  const Vec2 centre{mid.x + h * -(p1.y - p0.y) / d, mid.y + h * (p1.x - p0.x) / d};
  // An arc whose centre or radius cannot be held keeps its chord rather than vanishing.
  if (!std::isfinite(radius) || !isFinite(centre)) {
    if (points.empty()) points.push_back(p0);
    points.push_back(p1);
    return;
  }
  const double start = std::atan2(p0.y - centre.y, p0.x - centre.x);
  const double end = std::atan2(p1.y - centre.y, p1.x - centre.x);
  std::vector<Vec2> arc;
  appendArcPoints(arc, centre, radius, start, end, bulge > 0.0);
  const auto from = points.empty() ? arc.begin() : arc.begin() + (arc.empty() ? 0 : 1);
  points.insert(points.end(), from, arc.end());
}

}  // namespace kv
