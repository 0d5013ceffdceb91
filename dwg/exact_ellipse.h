// Exact conversion of a DXF ELLIPSE into a rational quadratic NURBS curve.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "core/curve/nurbs_curve.h"
#include "core/geometry/vec2.h"

namespace kv {

// An ELLIPSE as the DXF file gives it.
struct EllipseDefinition {
  double centerX = 0.0;
  double centerY = 0.0;
  double majorX = 0.0;  // end of the major axis relative to the centre (groups 11, 21)
  double majorY = 0.0;
  double ratio = 0.0;       // minor over major axis length (group 40)
  double start = 0.0;       // start parameter in radians (group 41)
  double end = 0.0;         // end parameter in radians (group 42)
  double extrusionZ = 1.0;  // z of the extrusion direction (group 230); only its sign is used
};

struct ExactNurbsResult {
  NurbsCurveData nurbs;
  bool ok = false;
  std::string reason;   // empty when ok, else a fixed reason code
  bool closed = false;  // a full ellipse
};

struct CadEntitySource;

// An ELLIPSE in its plane as a drawing gives it: centre and major axis in world coordinates, the
// extrusion as read (of any length), the minor to major axis ratio and the end parameters
// (radians).
struct EllipseInPlane {
  std::array<double, 3> center{};
  std::array<double, 3> major{};
  std::array<double, 3> extrusion{0.0, 0.0, 1.0};
  double ratio = 1.0;
  double start = 0.0;
  double end = 0.0;
};

// The minor axis the drawing shows seen from above: the ratio times the unit extrusion crossed
// with the major axis, foreshortened. Nothing for an extrusion too short to have a direction or
// seen edge-on.
std::optional<Vec2> ellipseMinorSeenFromAbove(const EllipseInPlane& ellipse);

// The source a drawing keeps of the ellipse seen from above: the frame of the exact curve (centre
// and major axis as given, the minor axis above, from the start the way the extrusion turns, a
// whole turn when closed), marked as an ellipse, with the extrusion as read when it is not
// (0, 0, 1) and the elevation (the centre's distance along the extrusion) when it is not 0.
// Nothing when there is no minor axis.
std::shared_ptr<CadEntitySource> ellipseSourceSeenFromAbove(const EllipseInPlane& ellipse,
                                                            bool closed);

// Fills result with degree 2, spline flags 12 (13 when closed: closed, rational, planar), one
// segment per started quarter turn (4 for a full ellipse) and weights cos(sweep / 2n). On
// failure ok and closed are false, reason holds the code and result.nurbs is left as given.
void ellipseToExactNurbs(ExactNurbsResult& result, const EllipseDefinition& ellipse);

}  // namespace kv
