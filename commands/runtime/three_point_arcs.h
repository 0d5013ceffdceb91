// Three picked points (start, a point the arc passes through, end) turned into the circular
// arc that ARC stores as its curve source and into the bulge POLYLINE stores on a vertex.
#pragma once

#include <optional>

#include "core/cad_source/curve_frame.h"
#include "core/geometry/vec2.h"

namespace kv {

// Centre, axes (r, 0) and (0, r), the start angle towards the start point and the signed sweep
// through the middle point to the end (counter-clockwise positive, below 2 pi in magnitude).
// Empty for collinear or coincident points, for input whose arc is not finite, and for points so
// nearly collinear that their angles about the centre cannot be told apart.
std::optional<CircularCurveParams> arcSourceFromThreePoints(Vec2 start, Vec2 through, Vec2 end);

// The bulge (tangent of a quarter of the signed sweep) of the arc from start through the middle
// point to end. Empty for collinear points, a middle point on the start or end, and arcs so
// close to a full circle that the bulge exceeds 1e6.
std::optional<double> bulgeThroughThreePoints(Vec2 start, Vec2 through, Vec2 end);

}  // namespace kv
