// The distance from a point to a spline and its length, measured by dense samples, for tests
// that check where a built curve runs.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/curve/nurbs_curve.h"

namespace kv::test {

// Samples of a curve for its length, and for the coarse search of its nearest point.
inline constexpr int kCurveLengthSamples = 20000;
inline constexpr int kCurveSearchSamples = 4000;

inline Vec2 curveSample(const NurbsCurveData& curve, int k, int samples) {
  const double u0 = curve.knots[curve.degree];
  const double u1 = curve.knots[curve.controlPoints.size()];
  return evaluateNurbs(curve, u0 + (u1 - u0) * k / samples);
}

inline double curveLength(const NurbsCurveData& curve) {
  double length = 0.0;
  for (int k = 1; k <= kCurveLengthSamples; ++k) {
    const Vec2 a = curveSample(curve, k - 1, kCurveLengthSamples);
    const Vec2 b = curveSample(curve, k, kCurveLengthSamples);
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  return length;
}

// The nearest of the samples, refined by golden sections between the samples beside it.
inline double distanceToCurve(const NurbsCurveData& curve, Vec2 p) {
  const double u0 = curve.knots[curve.degree];
  const double u1 = curve.knots[curve.controlPoints.size()];
  const auto distanceAt = [&](double u) {
    const Vec2 q = evaluateNurbs(curve, std::clamp(u, u0, u1));
    return std::hypot(q.x - p.x, q.y - p.y);
  };
  int best = 0;
  double bestDistance = distanceAt(u0);
  for (int k = 1; k <= kCurveSearchSamples; ++k) {
    const Vec2 q = curveSample(curve, k, kCurveSearchSamples);
    const double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  double a = u0 + (u1 - u0) * std::max(best - 1, 0) / kCurveSearchSamples;
  double b = u0 + (u1 - u0) * std::min(best + 1, kCurveSearchSamples) / kCurveSearchSamples;
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 200; ++i) {
    const double c = b - ratio * (b - a);
    const double d = a + ratio * (b - a);
    if (distanceAt(c) < distanceAt(d)) {
      b = d;
    } else {
      a = c;
    }
  }
  return std::min(bestDistance, distanceAt((a + b) / 2.0));
}

}  // namespace kv::test
