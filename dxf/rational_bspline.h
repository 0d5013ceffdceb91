// Knot vectors and point evaluation of rational B-splines for the DXF curve decoders.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

// n + max(degree, 1) + 1 clamped uniform knots from 0 to 1.
std::vector<double> clampedUniformKnots(std::uint32_t controlPointCount, std::uint32_t degree);

// HATCH boundary spline edges are sampled 24 times per control point, within these bounds.
inline constexpr std::uint64_t kMinSplineEdgeSamples = 96;
inline constexpr std::uint64_t kMaxSplineEdgeSamples = 2048;
// Evaluation costs degree squared per sample; no drawing needs more than this.
inline constexpr std::int32_t kMaxSplineEdgeDegree = 256;

// The samples a HATCH boundary's spline edge is drawn with, shared out over its knot spans as a
// spline's are (spanSampleParameters), so knots without a rising span give the end point alone:
// a degree below 2 counts as 1, weights of another count than the control points as all 1, and
// a knot vector of the wrong length as clamped uniform knots. Empty when the degree is above
// kMaxSplineEdgeDegree or the net has too few points for it.
std::vector<Vec2> sampleSplineEdge(std::span<const Vec2> controlPoints, std::vector<double> weights,
                                   std::vector<double> knots, std::int32_t degree);

// The evaluations sampleSplineEdge costs for a net of that many control points and that degree:
// samples times (degree + 1) squared.
std::uint64_t splineEdgeWork(std::size_t controlPoints, std::int32_t degree);

// The curve point at u by de Boor in homogeneous form; a weight missing from the list counts 1.
// (0, 0) without control points, with too few control points or knots for the degree, or when
// the homogeneous weight vanishes.
Vec2 evaluateRationalBSpline(std::span<const Vec2> controlPoints, std::span<const double> weights,
                             std::span<const double> knots, std::uint32_t degree, double u);

}  // namespace kv
