#include "dxf/writer/dxf_conic_writer.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "core/cad_source/curve_frame.h"
#include "core/geometry/angles.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_object_plane.h"

namespace kv {

namespace {

// Axes this close to equal length and right angles describe a circle.
constexpr double kCircleAxisTolerance = 1e-10;
// An ellipse flatter than this has collapsed into a line, which DXF does not accept.
constexpr double kMinEllipseRatio = 1e-6;

double dot3(const DxfVec3& a, const DxfVec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

DxfVec3 cross3(const DxfVec3& a, const DxfVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

DxfVec3 combine(const DxfVec3& a, double ca, const DxfVec3& b, double cb) {
  return {a.x * ca + b.x * cb, a.y * ca + b.y * cb, a.z * ca + b.z * cb};
}

bool isCircularFrame(const CurveFrame& frame) {
  const double lengthX = std::hypot(frame.axisX.x, frame.axisX.y);
  const double lengthY = std::hypot(frame.axisY.x, frame.axisY.y);
  const double dot = frame.axisX.x * frame.axisY.x + frame.axisX.y * frame.axisY.y;
  return lengthX > 0.0 && std::fabs(lengthX - lengthY) <= kCircleAxisTolerance * lengthX &&
         std::fabs(dot) <= kCircleAxisTolerance * lengthX * lengthY;
}

void writeTriple(std::ostream& out, int code, const DxfVec3& value) {
  writeDxfReal(out, code, value.x);
  writeDxfReal(out, code + 10, value.y);
  writeDxfReal(out, code + 20, value.z);
}

// frame is in the plane's object coordinates.
void writeCircleOrArc(std::ostream& out, const CurveFrame& frame, const DxfObjectPlane& plane,
                      const EntityStyle& style, DxfEntityHeadCache& cache) {
  writeDxfGroup(out, 0, frame.isFullCurve ? "CIRCLE" : "ARC");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbCircle");
  plane.writeThickness(out);
  writeTriple(out, 10, {frame.center.x, frame.center.y, plane.elevation()});
  writeDxfReal(out, 40, std::hypot(frame.axisX.x, frame.axisX.y));
  plane.writeExtrusion(out);
  if (frame.isFullCurve) return;
  double start = dxfArcAngleDegrees(frame, frame.start);
  double end = dxfArcAngleDegrees(frame, frame.start + frame.sweep);
  // DXF arcs run counter-clockwise about their extrusion.
  const double orientation = frame.axisX.x * frame.axisY.y - frame.axisX.y * frame.axisY.x;
  if (orientation * frame.sweep < 0.0) std::swap(start, end);
  writeDxfGroup(out, 100, "AcDbArc");
  writeDxfReal(out, 50, start);
  writeDxfReal(out, 51, end);
}

double positiveAngle(double radians) {
  const double turned = std::fmod(radians, kTwoPi);
  return turned < 0.0 ? turned + kTwoPi : turned;
}

// The curve center + a cos t + b sin t of the plane, written by its principal axes: the major
// axis and the ratio, with the parameters counted from the major axis counter-clockwise about
// the plane's extrusion.
bool writeEllipse(std::ostream& out, const CurveFrame& frame, const DxfObjectPlane& plane,
                  const EntityStyle& style, DxfEntityHeadCache& cache) {
  const DxfVec3 a = plane.worldDirection(frame.axisX);
  const DxfVec3 b = plane.worldDirection(frame.axisY);
  // At t0 the radius is longest: tan 2 t0 = 2 a.b / (a.a - b.b). Where every radius is as long
  // (a circle), the frame's own first axis stays the major one.
  const double across = 2.0 * dot3(a, b);
  const double along = dot3(a, a) - dot3(b, b);
  const double size = dot3(a, a) + dot3(b, b);
  const bool round = std::fabs(across) <= kCircleAxisTolerance * size &&
                     std::fabs(along) <= kCircleAxisTolerance * size;
  const double t0 = round ? 0.0 : 0.5 * std::atan2(across, along);
  const DxfVec3 major = combine(a, std::cos(t0), b, std::sin(t0));
  const DxfVec3 minor = combine(a, -std::sin(t0), b, std::cos(t0));
  const double majorLength = std::sqrt(dot3(major, major));
  const double minorLength = std::sqrt(dot3(minor, minor));
  if (!(majorLength > 0.0) || !std::isfinite(majorLength)) return false;
  const double ratio = std::fmin(minorLength / majorLength, 1.0);
  if (!(ratio >= kMinEllipseRatio)) return false;
  // The curve runs from the major axis towards the minor one; DXF counts about the extrusion.
  const double turn = dot3(cross3(major, minor), plane.axes().n) < 0.0 ? -1.0 : 1.0;
  double first = 0.0;
  double last = kTwoPi;
  if (!frame.isFullCurve) {
    const double from = turn * (frame.start - t0);
    const double to = turn * (frame.start + frame.sweep - t0);
    first = positiveAngle(from < to ? from : to);
    last = positiveAngle(from < to ? to : from);
    if (!(last > first)) last += kTwoPi;
  }
  writeDxfGroup(out, 0, "ELLIPSE");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbEllipse");
  writeTriple(out, 10, plane.worldPoint(frame.center));
  writeTriple(out, 11, major);
  writeTriple(out, 210, plane.isWorldExtrusion() ? DxfVec3{0.0, 0.0, 1.0} : plane.extrusion());
  writeDxfReal(out, 40, ratio);
  writeDxfReal(out, 41, first);
  writeDxfReal(out, 42, last);
  return true;
}

}  // namespace

bool writeDxfConic(std::ostream& out, const CurveFrame& frame, const DxfObjectPlane& plane,
                   const EntityStyle& style, DxfEntityHeadCache& cache) {
  CurveFrame object = frame;
  object.center = plane.objectPoint(frame.center);
  object.axisX = plane.objectDirection(frame.axisX);
  object.axisY = plane.objectDirection(frame.axisY);
  if (frame.isEllipse == 0 && isCircularFrame(object)) {
    writeCircleOrArc(out, object, plane, style, cache);
    return true;
  }
  return writeEllipse(out, frame, plane, style, cache);
}

double dxfArcAngleDegrees(const CurveFrame& frame, double t) {
  const double c = std::cos(t);
  const double s = std::sin(t);
  double degrees =
      std::atan2(c * frame.axisX.y + s * frame.axisY.y, c * frame.axisX.x + s * frame.axisY.x) *
      kDxfDegreesPerRadian;
  if (degrees < 0.0) degrees += 360.0;
  return degrees;
}

}  // namespace kv
