// Clamped uniform knots and rational de Boor evaluation.
#include "dxf/rational_bspline.h"

#include <algorithm>
#include <cmath>

#include "core/curve/nurbs_curve.h"

namespace kv {
namespace {

// A control point with x and y already multiplied by its weight w; dividing by w brings it back to
// the plane.
struct Homogeneous {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
};

}  // namespace

// The first q + 1 knots are 0 and the last q + 1 are 1. Five points of degree 3 give 0, 0, 0, 0,
// 0.5, 1, 1, 1, 1, where the inner knot is (4 - 3) / (5 - 3). With n at or below q the middle
// branch is not reached, so n - q is not divided by.
std::vector<double> clampedUniformKnots(std::uint32_t controlPointCount, std::uint32_t degree) {
  const std::uint64_t n = controlPointCount;
  const std::uint64_t q = std::max<std::uint32_t>(degree, 1);
  std::vector<double> knots;
  knots.reserve(n + q + 1);
  for (std::uint64_t i = 0; i < n + q + 1; ++i) {
    if (i <= q) {
      knots.push_back(0.0);
    } else if (i < n) {
      knots.push_back(static_cast<double>(i - q) / static_cast<double>(n - q));
    } else {
      knots.push_back(1.0);
    }
  }
  return knots;
}

Vec2 evaluateRationalBSpline(std::span<const Vec2> controlPoints, std::span<const double> weights,
                             std::span<const double> knots, std::uint32_t degree, double u) {
  const std::size_t n = controlPoints.size();
  if (n == 0) return {0.0, 0.0};
  const std::size_t q = std::max<std::uint32_t>(degree, 1);
  // Without these the span search and the control point window would leave the arrays.
  if (n < q + 1 || knots.size() < n + q + 1) return {0.0, 0.0};
  // At or past knots[n] the last span is used, so the curve's end can be evaluated.
  std::size_t k = n - 1;
  if (!(u >= knots[n])) {
    std::size_t low = q;
    std::size_t high = n;
    // The search keeps low within q..n - 1, so the window k - q..k stays inside the control
    // points. On a repeated knot it moves to the last equal one before knots[n].
    while (high - low > 1) {
      const std::size_t mid = low + (high - low) / 2;
      if (u < knots[mid]) {
        high = mid;
      } else {
        low = mid;
      }
    }
    k = low;
  }
  std::vector<Homogeneous> d(q + 1);
  for (std::size_t j = 0; j <= q; ++j) {
    const std::size_t index = k - q + j;
    const double w = index < weights.size() ? weights[index] : 1.0;
    d[j] = {controlPoints[index].x * w, controlPoints[index].y * w, w};
  }
  for (std::size_t r = 1; r <= q; ++r) {
    // Downwards, because d[j] needs d[j - 1] from the previous round; counting up would read a
    // value already overwritten.
    for (std::size_t j = q; j >= r; --j) {
      const std::size_t i = k - q + j;
      const double span = knots[i + q - r + 1] - knots[i];
      // Repeated knots leave a span without width; alpha 0 then keeps d[j - 1] instead of dividing
      // by zero.
      const double alpha = std::fabs(span) > 1e-18 ? (u - knots[i]) / span : 0.0;
      d[j] = {(1.0 - alpha) * d[j - 1].x + alpha * d[j].x,
              (1.0 - alpha) * d[j - 1].y + alpha * d[j].y,
              (1.0 - alpha) * d[j - 1].w + alpha * d[j].w};
    }
  }
  // The negated test also catches a NaN weight.
  if (!(std::fabs(d[q].w) > 1e-18)) return {0.0, 0.0};
  return {d[q].x / d[q].w, d[q].y / d[q].w};
}

namespace {

std::uint32_t splineEdgeDegree(std::int32_t degree) {
  return degree < 2 ? 1u : static_cast<std::uint32_t>(degree);
}

// Three points ask for 72 samples and get 96; a hundred ask for 2400 and get 2048.
std::uint64_t splineEdgeSamples(std::size_t controlPoints) {
  return std::clamp<std::uint64_t>(24 * std::uint64_t{controlPoints}, kMinSplineEdgeSamples,
                                   kMaxSplineEdgeSamples);
}

}  // namespace

std::vector<Vec2> sampleSplineEdge(std::span<const Vec2> controlPoints, std::vector<double> weights,
                                   std::vector<double> knots, std::int32_t degree) {
  if (degree > kMaxSplineEdgeDegree) return {};
  const std::uint32_t p = splineEdgeDegree(degree);
  const std::size_t count = controlPoints.size();
  if (count < std::size_t{p} + 1) return {};
  if (weights.size() != count) weights.assign(count, 1.0);
  if (knots.size() != count + p + 1)
    knots = clampedUniformKnots(static_cast<std::uint32_t>(count), p);
  const std::vector<double> parameters =
      spanSampleParameters(knots, p, count, splineEdgeSamples(count));
  std::vector<Vec2> points;
  points.reserve(parameters.size());
  for (double u : parameters)
    points.push_back(evaluateRationalBSpline(controlPoints, weights, knots, p, u));
  return points;
}

// Ten points of degree 3 cost (240 + 1) * 4 * 4 = 3856. The degree is capped before it is squared,
// which bounds the product.
std::uint64_t splineEdgeWork(std::size_t controlPoints, std::int32_t degree) {
  const std::uint64_t order =
      std::uint64_t{splineEdgeDegree(std::min(degree, kMaxSplineEdgeDegree))} + 1;
  return (splineEdgeSamples(controlPoints) + 1) * order * order;
}

}  // namespace kv
