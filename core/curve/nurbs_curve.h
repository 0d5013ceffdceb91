// Exact spline data of a curve record, its validity rules, point evaluation and sampling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

// Highest spline degree kept; evaluation works in fixed storage of degree + 1 points.
inline constexpr std::uint32_t kMaxNurbsDegree = 256;
// Most control points one spline may carry; bounds memory and sampling work per curve.
inline constexpr std::size_t kMaxNurbsControlPoints = 200000;
// Largest coordinate and weight accepted; keeps homogeneous products far from overflow.
inline constexpr double kMaxNurbsMagnitude = 1e12;
// Sampling never yields fewer or more segments than these, whatever the span count.
inline constexpr std::size_t kMinNurbsSegments = 48;
inline constexpr std::size_t kMaxNurbsSegments = 16384;

struct NurbsCurveData {
  std::uint32_t degree = 0;
  // The source's spline flags, kept only so they can be written back unchanged.
  std::uint32_t flags = 0;
  std::vector<Vec2> controlPoints;
  std::vector<double> knots;
  std::vector<double> weights;

  bool isValid() const;

  friend bool operator==(const NurbsCurveData&, const NurbsCurveData&) = default;
};

// The curve point at t. Throws std::invalid_argument "NURBS evaluation outside knot domain"
// for a t outside [knots[degree], knots[n]] or not finite, std::domain_error
// "invalid NURBS denominator" when the homogeneous weight at t is not positive and finite.
Vec2 evaluateNurbs(const NurbsCurveData& data, double t);

// segmentCount + 1 parameters over the domain knots[degree] .. knots[controlPointCount], shared
// out evenly among its non-empty knot spans, each span's own evenly: a span is one polynomial
// piece, and its length in parameter says nothing of its length on the curve, so a short span
// (a small arc between long straight pieces) is followed as closely as a long one. Spans beyond
// the segment count get none; knots that do not rise make no span.
std::vector<double> spanSampleParameters(std::span<const double> knots, std::size_t degree,
                                         std::size_t controlPointCount, std::size_t segmentCount);

// The sampled curve at spanSampleParameters: segment count + 1 points, at most kMaxNurbsSegments
// + 1. Throws std::invalid_argument "invalid NURBS control net / knot vector" for invalid data.
std::vector<Vec2> tessellateNurbs(const NurbsCurveData& data);

// Sampling of piecewise rational quadratic data (conic segments such as arcs) without de Boor.
// Data that is not of that shape, or a segment count of 0, throws the invalid-data error.
std::vector<Vec2> tessellateRationalQuadratic(const NurbsCurveData& data, std::size_t segmentCount);

}  // namespace kv
