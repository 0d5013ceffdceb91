// Exact conversion of a DXF ELLIPSE into a rational quadratic NURBS curve.
#include "dwg/exact_ellipse.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/spatial_source.h"

#include "core/geometry/angles.h"

namespace kv {
namespace {

// Axis lengths outside this range cannot give a control net within the spline limits.
constexpr double kMinAxisLength = 1e-12;
constexpr double kMaxAxisLength = 1e12;
// Below this an extrusion has no usable sign.
constexpr double kMinExtrusionZ = 1e-12;
// Sweeps beyond this many radians are corrupt input, not many turns of one ellipse.
constexpr double kMaxSweep = 1e8;
// Sweeps shorter than this are empty.
constexpr double kMinSweep = 1e-12;
// A sweep that reduces to nothing is a full turn only when it was at least a turn less this.
constexpr double kFullTurnMinimum = 6.283185297179586;

// Spline flag bits of DXF SPLINE group 70.
constexpr std::uint32_t kSplineClosed = 1;
constexpr std::uint32_t kSplineRational = 4;
constexpr std::uint32_t kSplinePlanar = 8;

constexpr double kQuarterTurn = std::numbers::pi / 2.0;

void fail(ExactNurbsResult& result, const char* reason) {
  result.ok = false;
  result.closed = false;
  result.reason = reason;
}

Vec2 pointAt(const Vec2& center, const Vec2& a, const Vec2& b, double angle, double scale) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {center.x + (c * a.x + s * b.x) / scale, center.y + (c * a.y + s * b.y) / scale};
}

}  // namespace

std::optional<Vec2> ellipseMinorSeenFromAbove(const EllipseInPlane& ellipse) {
  const auto& [nx, ny, nz] = ellipse.extrusion;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > kMinExtrusionZ) || !(std::fabs(nz / length) > kMinExtrusionZ)) return std::nullopt;
  const double x = nx / length;
  const double y = ny / length;
  const double z = nz / length;
  const auto& [mx, my, mz] = ellipse.major;
  return Vec2{ellipse.ratio * (y * mz - z * my), ellipse.ratio * (z * mx - x * mz)};
}

std::shared_ptr<CadEntitySource> ellipseSourceSeenFromAbove(const EllipseInPlane& ellipse,
                                                            bool closed) {
  const std::optional<Vec2> minor = ellipseMinorSeenFromAbove(ellipse);
  if (!minor) return nullptr;
  const auto& [nx, ny, nz] = ellipse.extrusion;
  const auto& [cx, cy, cz] = ellipse.center;
  std::vector<SpatialSourceField> fields{{std::string(kEllipseSourceField), 1, {1.0}}};
  if (!(nx == 0.0 && ny == 0.0 && nz == 1.0)) fields.push_back({"Normal", 3, {nx, ny, nz}});
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  const double elevation = (cx * nx + cy * ny + cz * nz) / length;
  if (elevation != 0.0) fields.push_back({"Elevation", 1, {elevation}});
  double sweep = kTwoPi;
  if (!closed) {
    // The parameters run the way the extrusion turns, from the start to the end.
    sweep = std::fmod(ellipse.end - ellipse.start, kTwoPi);
    if (sweep <= 0.0) sweep += kTwoPi;
  }
  const std::shared_ptr<CadEntitySource> plane = makeSpatialSource(nullptr, std::move(fields));
  return attachCircularCurveMetadata(plane.get(), {{cx, cy},
                                                   {ellipse.major[0], ellipse.major[1]},
                                                   *minor,
                                                   ellipse.start,
                                                   sweep,
                                                   static_cast<std::uint8_t>(closed ? 1 : 0)});
}

void ellipseToExactNurbs(ExactNurbsResult& result, const EllipseDefinition& ellipse) {
  const double fields[] = {ellipse.centerX, ellipse.centerY, ellipse.majorX, ellipse.majorY,
                           ellipse.ratio,   ellipse.start,   ellipse.end,    ellipse.extrusionZ};
  if (!std::all_of(std::begin(fields), std::end(fields), [](double v) { return std::isfinite(v); }))
    return fail(result, "nonfinite_ellipse_field");

  const double length = std::hypot(ellipse.majorX, ellipse.majorY);
  if (!(length > kMinAxisLength) || length > kMaxAxisLength || !(ellipse.ratio > 0.0) ||
      ellipse.ratio > 1.0 || std::fabs(ellipse.extrusionZ) < kMinExtrusionZ)
    return fail(result, "invalid_ellipse_axis_or_ratio");

  // A downward extrusion mirrors the minor axis, so the curve turns clockwise in the plane.
  const double sign = ellipse.extrusionZ > 0.0 ? 1.0 : -1.0;
  const Vec2 center{ellipse.centerX, ellipse.centerY};
  const Vec2 major{ellipse.majorX, ellipse.majorY};
  const Vec2 minor{-ellipse.majorY * ellipse.ratio * sign, ellipse.majorX * ellipse.ratio * sign};

  const double sweep = ellipse.end - ellipse.start;
  if (!std::isfinite(sweep) || std::fabs(sweep) > kMaxSweep)
    return fail(result, "ellipse_sweep_out_of_bounds");

  double turn = std::fmod(sweep, kTwoPi);
  if (turn < 0.0) turn += kTwoPi;
  bool closed = false;
  // A sweep of whole turns whose rounding left it a hair short of the last turn, instead of a
  // hair past it, is as full as one that reduced to nothing.
  const bool wholeTurns = std::fabs(turn) < kMinSweep || kTwoPi - turn < kMinSweep;
  if (wholeTurns && std::fabs(sweep) >= kFullTurnMinimum) {
    turn = kTwoPi;
    closed = true;
  } else if (!(turn > kMinSweep)) {
    return fail(result, "degenerate_ellipse_sweep");
  }

  const double startAngle = std::remainder(ellipse.start, kTwoPi);
  const std::size_t segments =
      static_cast<std::size_t>(std::clamp(std::ceil(turn / kQuarterTurn - 1e-12), 1.0, 4.0));
  const double step = turn / static_cast<double>(segments);
  const double weight = std::cos(step / 2.0);
  if (!(weight > 0.0)) return fail(result, "nonpositive_rational_weight");

  NurbsCurveData nurbs;
  nurbs.degree = 2;
  nurbs.flags = kSplineRational | kSplinePlanar | (closed ? kSplineClosed : 0u);
  nurbs.knots = {0.0, 0.0, 0.0};
  for (std::size_t i = 1; i < segments; ++i) {
    const double knot = static_cast<double>(i) / static_cast<double>(segments);
    nurbs.knots.push_back(knot);
    nurbs.knots.push_back(knot);
  }
  nurbs.knots.insert(nurbs.knots.end(), {1.0, 1.0, 1.0});

  // Neighbouring segments share their end points: each segment adds its middle and end point.
  nurbs.controlPoints.push_back(pointAt(center, major, minor, startAngle, 1.0));
  nurbs.weights.push_back(1.0);
  for (std::size_t i = 0; i < segments; ++i) {
    const double from = static_cast<double>(i) * step + startAngle;
    const double to = from + step;
    nurbs.controlPoints.push_back(pointAt(center, major, minor, (from + to) / 2.0, weight));
    nurbs.weights.push_back(weight);
    nurbs.controlPoints.push_back(pointAt(center, major, minor, to, 1.0));
    nurbs.weights.push_back(1.0);
  }
  if (closed) nurbs.controlPoints.back() = nurbs.controlPoints.front();

  if (!nurbs.isValid()) return fail(result, "invalid_rational_spline_control_net");

  result.nurbs = std::move(nurbs);
  result.ok = true;
  result.reason.clear();
  result.closed = closed;
}

}  // namespace kv
