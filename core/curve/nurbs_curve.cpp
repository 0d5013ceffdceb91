// Spline validity, de Boor evaluation, the sampling rule and the conic fast path.
#include "core/curve/nurbs_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace kv {
namespace {

constexpr const char* kInvalidDataMessage = "invalid NURBS control net / knot vector";

bool withinMagnitude(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxNurbsMagnitude;
}

// The counts that every index computation below relies on. Evaluation is documented to expect
// valid data, but a wrong count must never turn into a read outside the vectors.
bool hasConsistentShape(const NurbsCurveData& data) {
  const std::size_t p = data.degree;
  const std::size_t n = data.controlPoints.size();
  return p >= 1 && p <= kMaxNurbsDegree && n >= p + 1 && data.knots.size() == n + p + 1 &&
         data.weights.size() == n;
}

// Degree 2 data built from independent conic pieces: clamped ends and a double knot between
// every pair of pieces, so each piece is one rational quadratic Bezier segment.
bool isPiecewiseRationalQuadratic(const NurbsCurveData& data) {
  const std::vector<double>& k = data.knots;
  const std::size_t n = data.controlPoints.size();
  if (data.degree != 2 || n < 3 || n % 2 == 0 || k.size() != n + 3 || data.weights.size() != n) {
    return false;
  }
  if (!(k[0] == k[1] && k[1] == k[2])) return false;
  if (!(k[n] == k[n + 1] && k[n + 1] == k[n + 2])) return false;
  const std::size_t segments = (n - 1) / 2;
  for (std::size_t s = 0; s < segments; ++s) {
    if (!(k[2 * s + 2] < k[2 * s + 3])) return false;
    if (s > 0 && !(k[2 * s + 1] == k[2 * s + 2])) return false;
  }
  return true;
}

// The knot spans of the domain with a length.
std::size_t nonEmptySpans(std::span<const double> knots, std::size_t degree,
                          std::size_t controlPointCount) {
  std::size_t spans = 0;
  for (std::size_t i = degree; i < controlPointCount; ++i) {
    if (knots[i] < knots[i + 1]) ++spans;
  }
  return spans;
}

}  // namespace

std::vector<double> spanSampleParameters(std::span<const double> knots, std::size_t degree,
                                         std::size_t controlPointCount, std::size_t segmentCount) {
  const std::size_t spans = nonEmptySpans(knots, degree, controlPointCount);
  std::vector<double> parameters;
  parameters.reserve(segmentCount + 1);
  std::size_t span = 0;
  for (std::size_t i = degree; i < controlPointCount && spans > 0; ++i) {
    const double lo = knots[i];
    const double hi = knots[i + 1];
    if (!(lo < hi)) continue;
    // Span s of S takes ceil(m (s + 1) / S) - ceil(m s / S) segments, m in all, and the first
    // span always one, so the samples start at the domain's start.
    const std::size_t count =
        (segmentCount * (span + 1) + spans - 1) / spans - (segmentCount * span + spans - 1) / spans;
    ++span;
    for (std::size_t j = 0; j < count; ++j)
      parameters.push_back(lo + (hi - lo) * static_cast<double>(j) / static_cast<double>(count));
  }
  // The last one is the domain's end exactly, never a rounded sum.
  parameters.push_back(knots[controlPointCount]);
  return parameters;
}

bool NurbsCurveData::isValid() const {
  if (degree < 1 || degree > kMaxNurbsDegree) return false;
  const std::size_t p = degree;
  const std::size_t n = controlPoints.size();
  if (n < p + 1 || n > kMaxNurbsControlPoints) return false;
  if (knots.size() != n + p + 1 || weights.size() != n) return false;
  for (const Vec2& point : controlPoints) {
    if (!withinMagnitude(point.x) || !withinMagnitude(point.y)) return false;
  }
  for (double weight : weights) {
    if (!std::isfinite(weight) || !(weight > 0.0) || weight > kMaxNurbsMagnitude) return false;
  }
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i])) return false;
    if (i > 0 && knots[i] < knots[i - 1]) return false;
  }
  return knots[n] > knots[p];
}

Vec2 evaluateNurbs(const NurbsCurveData& data, double t) {
  if (!hasConsistentShape(data)) throw std::invalid_argument(kInvalidDataMessage);
  const std::size_t p = data.degree;
  const std::size_t n = data.controlPoints.size();
  const std::vector<double>& knots = data.knots;
  if (!std::isfinite(t) || t < knots[p] || t > knots[n]) {
    throw std::invalid_argument("NURBS evaluation outside knot domain");
  }
  const auto first = knots.begin() + static_cast<std::ptrdiff_t>(p);
  const auto last = knots.begin() + static_cast<std::ptrdiff_t>(n);
  const auto above = std::upper_bound(first, last, t);
  const std::size_t k = above == last ? n - 1 : static_cast<std::size_t>(above - knots.begin()) - 1;

  struct Homogeneous {
    double x, y, w;
  };
  std::array<Homogeneous, kMaxNurbsDegree + 1> d;
  for (std::size_t j = 0; j <= p; ++j) {
    const std::size_t index = k - p + j;
    const double w = data.weights[index];
    const Vec2 point = data.controlPoints[index];
    d[j] = {w * point.x, w * point.y, w};
  }
  const std::size_t base = k - p;
  for (std::size_t r = 1; r <= p; ++r) {
    for (std::size_t i = k; i >= base + r; --i) {
      const double denominator = knots[i + p + 1 - r] - knots[i];
      double alpha = 0.0;
      if (denominator > 0.0) alpha = std::clamp((t - knots[i]) / denominator, 0.0, 1.0);
      const double beta = 1.0 - alpha;
      const Homogeneous& lower = d[i - 1 - base];
      Homogeneous& upper = d[i - base];
      upper = {beta * lower.x + alpha * upper.x, beta * lower.y + alpha * upper.y,
               beta * lower.w + alpha * upper.w};
    }
  }
  const Homogeneous& result = d[p];
  if (!std::isfinite(result.w) || !(result.w > 0.0)) {
    throw std::domain_error("invalid NURBS denominator");
  }
  return {result.x / result.w, result.y / result.w};
}

std::vector<Vec2> tessellateNurbs(const NurbsCurveData& data) {
  if (!data.isValid()) throw std::invalid_argument(kInvalidDataMessage);
  const std::size_t p = data.degree;
  const std::size_t n = data.controlPoints.size();
  const std::size_t spans = nonEmptySpans(data.knots, p, n);
  // Enough segments to follow every span, but de Boor costs about p^2 per point, so the
  // total work of a high-degree spline is held near a constant.
  const std::size_t bySpans =
      std::clamp<std::size_t>(24 * spans, kMinNurbsSegments, kMaxNurbsSegments);
  const std::size_t degreeSquared = p < 2 ? 1 : p * p;
  const std::size_t byDegree =
      std::clamp<std::size_t>(16000000 / degreeSquared, kMinNurbsSegments, kMaxNurbsSegments);
  const std::size_t segments = std::min(bySpans, byDegree);

  if (isPiecewiseRationalQuadratic(data)) return tessellateRationalQuadratic(data, segments);

  std::vector<Vec2> points;
  points.reserve(segments + 1);
  for (double t : spanSampleParameters(data.knots, p, n, segments))
    points.push_back(evaluateNurbs(data, t));
  return points;
}

std::vector<Vec2> tessellateRationalQuadratic(const NurbsCurveData& data,
                                              std::size_t segmentCount) {
  if (segmentCount == 0 || !isPiecewiseRationalQuadratic(data)) {
    throw std::invalid_argument(kInvalidDataMessage);
  }
  const std::vector<double>& knots = data.knots;
  const std::vector<Vec2>& cp = data.controlPoints;
  const std::vector<double>& w = data.weights;
  const std::size_t n = cp.size();
  const std::size_t pieces = (n - 1) / 2;

  std::vector<Vec2> points;
  points.reserve(segmentCount + 1);
  std::size_t s = 0;
  for (double t : spanSampleParameters(knots, 2, n, segmentCount)) {
    // Parameters rise monotonically, so the piece index only ever moves forward.
    while (s + 1 < pieces && t >= knots[2 * s + 3])
      ++s;
    const double start = knots[2 * s + 2];
    const double u = std::clamp((t - start) / (knots[2 * s + 3] - start), 0.0, 1.0);
    const double v = 1.0 - u;
    const double b0 = v * v * w[2 * s];
    const double b1 = 2.0 * u * v * w[2 * s + 1];
    const double b2 = u * u * w[2 * s + 2];
    const Vec2 p0 = cp[2 * s];
    const Vec2 p1 = cp[2 * s + 1];
    const Vec2 p2 = cp[2 * s + 2];
    const double denominator = b0 + b1 + b2;
    points.push_back({(b0 * p0.x + b1 * p1.x + b2 * p2.x) / denominator,
                      (b0 * p0.y + b1 * p1.y + b2 * p2.y) / denominator});
  }
  return points;
}

}  // namespace kv
