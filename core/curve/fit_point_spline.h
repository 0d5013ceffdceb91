// The B-spline through a list of fit points, the curve a SPLINE given only by its fit points
// stands for.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/curve/nurbs_curve.h"
#include "core/geometry/vec2.h"

namespace kv {

// Spline flag of a curve that lies in the drawing plane.
inline constexpr std::uint32_t kPlanarSplineFlag = 8;

// The non-rational B-spline of degree min(3, conditions - 1) through every fit point, with
// parameters by chord length; an end tangent that is given (finite and not of zero length)
// fixes the direction at that end, scaled by the total chord length. Consecutive repeated points
// count once. Empty when fewer than two distinct points remain, a value is not finite, the
// points are more than a spline may hold or the system has no solution. Flags: planar.
std::optional<NurbsCurveData> interpolateFitPoints(std::span<const Vec2> fitPoints,
                                                   std::optional<Vec2> startTangent = {},
                                                   std::optional<Vec2> endTangent = {});

// The curve a SPLINE given by its fit points stands for: interpolateFitPoints, where a closed
// spline of more than two fit points returns to its first.
std::optional<NurbsCurveData> splineThroughFitPoints(std::vector<Vec2> fitPoints, bool closed,
                                                     std::optional<Vec2> startTangent,
                                                     std::optional<Vec2> endTangent);

}  // namespace kv
