// Rational 3D NURBS evaluation over the library's knot form (order + count - 2 knots), for the
// curve samples and the iso-curves of surfaces the bridge's library does not compute itself.
#pragma once

#include <optional>

#include "exchange/threedm/threedm_model.h"

namespace kv {

// The curve point at t, clamped into the knot domain; none when the data is inconsistent, t is
// not finite, or the weight at t is not positive and finite.
std::optional<Vec3> evaluateThreeDmCurve(const ThreeDmNurbsCurve& curve, double t);

// The surface point at (u, v), under the same rules.
std::optional<Vec3> evaluateThreeDmSurface(const ThreeDmNurbsSurface& surface, double u, double v);

// The exact iso-curve of the surface: direction 0 keeps v = c and runs along u, direction 1
// keeps u = c and runs along v. Its order is 0 when the surface data is inconsistent.
ThreeDmCurve threeDmIsoCurve(const ThreeDmNurbsSurface& surface, int direction, double c);

}  // namespace kv
