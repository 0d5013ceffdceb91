// CIRCLE, ARC and ELLIPSE: flattened points, with the exact shape where the plane allows it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/cad_source/curve_frame.h"
#include "core/cad_source/spatial_source.h"
#include "core/geometry/angles.h"
#include "dwg/exact_ellipse.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decode/internal/entities/framed_curve.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

constexpr double kCurveStep = std::numbers::pi / 72.0;  // 2.5 degrees
constexpr std::uint64_t kMinCircleSegments = 144;
constexpr std::uint64_t kMinArcSegments = 24;
// The same bound as appendArcPoints: a sweep of 1e12 degrees must not ask for 1e11 points.
constexpr std::uint64_t kMaxCurveSegments = 1u << 16;
constexpr std::uint8_t kCurveKind = 3;

// Raised by whole turns to a positive sweep in one step; adding 2 pi in a loop never ends for
// a sweep of -1e300.
double positiveSweep(double sweep) {
  if (sweep > 0.0) return sweep;
  sweep = std::fmod(sweep, kTwoPi);
  return sweep > 0.0 ? sweep : sweep + kTwoPi;
}

std::uint64_t curveSegments(double sweep, std::uint64_t minimum) {
  const double steps = std::ceil(std::fabs(sweep) / kCurveStep);
  if (steps >= static_cast<double>(kMaxCurveSegments)) return kMaxCurveSegments;
  return std::max(minimum, static_cast<std::uint64_t>(steps));
}

double sampleAngle(std::uint64_t i, double sweep, std::uint64_t segments, double start) {
  return static_cast<double>(i) * sweep / static_cast<double>(segments) + start;
}

// Every circle is sampled at the same angles, so their cosines and sines are worked out once:
// the same expression over the same angles gives the same points, bit for bit.
struct FullTurnSamples {
  std::vector<double> cos;
  std::vector<double> sin;
};

const FullTurnSamples& fullTurnSamples() {
  static const FullTurnSamples samples = [] {
    FullTurnSamples made;
    const std::uint64_t n = curveSegments(kTwoPi, kMinCircleSegments);
    for (std::uint64_t i = 0; i < n; ++i) {
      const double a = sampleAngle(i, kTwoPi, n, 0.0);
      made.cos.push_back(std::cos(a));
      made.sin.push_back(std::sin(a));
    }
    return made;
  }();
  return samples;
}

// Below this the normal's z leaves the plane edge-on from above: what the drawing shows of a
// curve in it is a line, which maps back to no curve.
constexpr double kMinSeenNormalZ = 1e-12;

// The fields that name a curve's plane when it is not the drawing's at elevation 0: the
// extrusion as read, the elevation along it (object z) and the thickness.
std::shared_ptr<CadEntitySource> planeSource(DxfVec3 extrusion, double elevation,
                                             double thickness) {
  std::vector<SpatialSourceField> fields;
  if (!(extrusion.x == 0.0 && extrusion.y == 0.0 && extrusion.z == 1.0))
    fields.push_back({"Normal", 3, {extrusion.x, extrusion.y, extrusion.z}});
  if (elevation != 0.0) fields.push_back({"Elevation", 1, {elevation}});
  if (thickness != 0.0) fields.push_back({"Thickness", 1, {thickness}});
  if (fields.empty()) return nullptr;
  return makeSpatialSource(nullptr, std::move(fields));
}

DxfVec3 extrusionAsRead(const DxfRecordView& record) {
  return {dxfNumber(record, 210, 0.0), dxfNumber(record, 220, 0.0), dxfNumber(record, 230, 1.0)};
}

bool isPlanarEllipse(double zc, double zm, Vec2 major, double nx, double ny, double nz) {
  const double scale = std::max(std::hypot(major.x, major.y), 1.0);
  return std::isfinite(zc) && std::fabs(zc) <= 1e-9 && std::isfinite(zm) &&
         std::fabs(zm) <= 1e-9 * scale && std::isfinite(nx) && std::fabs(nx) <= 1e-9 &&
         std::isfinite(ny) && std::fabs(ny) <= 1e-9 && std::isfinite(nz) &&
         std::fabs(std::fabs(nz) - 1.0) <= 1e-9;
}

}  // namespace

void decodeDxfCircleOrArc(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const double scale = run.unitScale;
  const bool isCircle = result.typeName == "CIRCLE";
  const Vec2 centre = readDxfPoint(record, 10, 20, scale);
  const double elevation = dxfScaledNumber(record, 30, 0.0, scale);
  const double radius = dxfScaledNumber(record, 40, 0.0, scale);
  const double start = isCircle ? 0.0 : dxfAngle(record, 50);
  const double end = isCircle ? kTwoPi : dxfAngle(record, 51);
  const double sweep = positiveSweep(end - start);
  const std::uint64_t n = curveSegments(sweep, isCircle ? kMinCircleSegments : kMinArcSegments);
  const DxfOcsAxes axes = dxfExtrusionAxes(record);
  std::vector<Vec2> points;
  const std::uint64_t count = isCircle ? n : n + 1;
  points.reserve(count);
  // A circle's sweep and start are the table's, and so is its number of segments.
  const FullTurnSamples* turn = isCircle ? &fullTurnSamples() : nullptr;
  for (std::uint64_t i = 0; i < count; ++i) {
    double cosine = 0.0;
    double sine = 0.0;
    if (turn != nullptr) {
      cosine = turn->cos[i];
      sine = turn->sin[i];
    } else {
      const double a = sampleAngle(i, sweep, n, start);
      cosine = std::cos(a);
      sine = std::sin(a);
    }
    points.push_back(requireFiniteDxf(
        ocsToWorldXY(axes, centre.x + radius * cosine, centre.y + radius * sine, elevation), 10));
  }
  DxfPathGeometry& path = emplaceDxfGeometry<DxfPathGeometry>(result);
  path.points = std::move(points);
  path.closed = isCircle ? 1 : 0;
  path.kind = kCurveKind;
  // The exact curve is kept as the drawing shows it, with the plane it lies in, unless the plane
  // is seen edge-on.
  if (std::fabs(axes.n.z) > kMinSeenNormalZ) {
    const std::shared_ptr<CadEntitySource> plane =
        planeSource(extrusionAsRead(record), elevation, dxfScaledNumber(record, 39, 0.0, scale));
    path.source = attachCircularCurveMetadata(
        plane.get(),
        {ocsToWorldXY(axes, centre.x, centre.y, elevation), ocsToWorldXY(axes, radius, 0.0, 0.0),
         ocsToWorldXY(axes, 0.0, radius, 0.0), start, sweep, path.closed});
  }
}

DxfPathGeometry dxfFramedCurvePath(const CurveFrame& frame) {
  const bool full = frame.isFullCurve != 0;
  const double sweep = full ? kTwoPi : positiveSweep(frame.sweep);
  const std::uint64_t n = curveSegments(sweep, full ? kMinCircleSegments : kMinArcSegments);
  const std::uint64_t count = full ? n : n + 1;
  const FullTurnSamples* turn = full && frame.start == 0.0 ? &fullTurnSamples() : nullptr;
  DxfPathGeometry path;
  path.points.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double a = sampleAngle(i, sweep, n, frame.start);
    const double cosine = turn != nullptr ? turn->cos[i] : std::cos(a);
    const double sine = turn != nullptr ? turn->sin[i] : std::sin(a);
    path.points.push_back(frame.center + frame.axisX * cosine + frame.axisY * sine);
  }
  path.closed = full ? 1 : 0;
  path.kind = kCurveKind;
  const double rx = std::hypot(frame.axisX.x, frame.axisX.y);
  const double ry = std::hypot(frame.axisY.x, frame.axisY.y);
  const bool circular = rx > 0.0 && std::fabs(rx - ry) <= 1e-9 * rx &&
                        std::fabs(dot(frame.axisX, frame.axisY)) <= 1e-9 * rx * ry &&
                        cross(frame.axisX, frame.axisY) > 0.0;
  if (circular) {
    path.source = attachCircularCurveMetadata(
        nullptr, {frame.center, frame.axisX, frame.axisY, frame.start, sweep, path.closed});
  }
  return path;
}

void decodeDxfEllipse(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const double scale = run.unitScale;
  // Read as the file gives them: the converter refuses non-finite fields with its own code.
  const Vec2 centre{dxfNumberAsRead(record, 10, 0.0, 0.0) * scale,
                    dxfNumberAsRead(record, 20, 0.0, 0.0) * scale};
  const Vec2 major{dxfNumberAsRead(record, 11, 0.0, 0.0) * scale,
                   dxfNumberAsRead(record, 21, 0.0, 0.0) * scale};
  const double zc = dxfNumberAsRead(record, 30, 0.0, 0.0) * scale;
  const double zm = dxfNumberAsRead(record, 31, 0.0, 0.0) * scale;
  const double nx = dxfNumberAsRead(record, 210, 0.0, 0.0);
  const double ny = dxfNumberAsRead(record, 220, 0.0, 0.0);
  const double nz = dxfNumberAsRead(record, 230, 1.0, 1.0);
  const EllipseInPlane inPlane{{centre.x, centre.y, zc},
                               {major.x, major.y, zm},
                               {nx, ny, nz},
                               dxfNumberAsRead(record, 40, 1.0, 1.0),
                               dxfNumberAsRead(record, 41, 0.0, 0.0),
                               dxfNumberAsRead(record, 42, kTwoPi, kTwoPi)};
  const bool planar = isPlanarEllipse(zc, zm, major, nx, ny, nz);
  // Centre and axes are world coordinates: out of the drawing's plane, the drawing shows the
  // ellipse seen from above, the affine image of a circle, unless the plane is seen edge-on.
  const bool finite = std::isfinite(nx) && std::isfinite(ny) && std::isfinite(nz) &&
                      std::isfinite(zc) && std::isfinite(zm);
  const std::optional<Vec2> minor = finite ? ellipseMinorSeenFromAbove(inPlane) : std::nullopt;
  if (!planar && !minor) {
    refuseDxfEntity(result, "ELLIPSE not representable in the planar native SPLINE domain");
    return;
  }
  EllipseDefinition ellipse;
  ellipse.ratio = inPlane.ratio;
  ellipse.start = inPlane.start;
  ellipse.end = inPlane.end;
  ellipse.extrusionZ = nz;
  if (planar) {
    ellipse.centerX = centre.x;
    ellipse.centerY = centre.y;
    ellipse.majorX = major.x;
    ellipse.majorY = major.y;
  } else {
    // The unit circle of the same parameters, mapped onto the axes the drawing shows below.
    ellipse.majorX = 1.0;
    ellipse.ratio = 1.0;
    ellipse.extrusionZ = 1.0;
  }
  ExactNurbsResult converted;
  ellipseToExactNurbs(converted, ellipse);
  if (!converted.ok) {
    refuseDxfEntity(result, "ELLIPSE exact NURBS conversion failed: " + converted.reason);
    return;
  }
  if (!planar) {
    for (Vec2& point : converted.nurbs.controlPoints)
      point = requireFiniteDxf(centre + major * point.x + *minor * point.y, 10);
  }
  std::vector<Vec2> points;
  if (run.samplesExactCurves()) points = tessellateNurbs(converted.nurbs);
  DxfPathGeometry& path = emplaceDxfGeometry<DxfPathGeometry>(result);
  path.points = std::move(points);
  path.closed = converted.closed ? 1 : 0;
  path.kind = kCurveKind;
  path.nurbs = std::move(converted.nurbs);
  if (finite) path.source = ellipseSourceSeenFromAbove(inPlane, converted.closed);
}

}  // namespace kv::dxf_internal
