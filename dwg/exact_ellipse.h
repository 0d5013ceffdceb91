// Exact conversion of a DXF ELLIPSE into a rational quadratic NURBS curve.
#pragma once

#include <string>

#include "core/curve/nurbs_curve.h"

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

// Fills result with degree 2, spline flags 12 (13 when closed: closed, rational, planar), one
// segment per started quarter turn (4 for a full ellipse) and weights cos(sweep / 2n). On
// failure ok and closed are false, reason holds the code and result.nurbs is left as given.
void ellipseToExactNurbs(ExactNurbsResult& result, const EllipseDefinition& ellipse);

}  // namespace kv
