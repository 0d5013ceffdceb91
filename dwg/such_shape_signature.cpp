// Shape signatures of sampled outlines: resampling and the pairwise-distance quantiles.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dwg/such_object_index.h"

namespace kv {
namespace {

// Reduces an outline to numbers that can be compared: resampling spreads points evenly along it,
// the sorted distances between all pairs of points are condensed to 16 quantiles, and two such
// sets are scored by their RMS difference. Pair distances survive moving, turning and mirroring,
// so these do not affect a match. Size does, because the quantiles keep drawing units.
constexpr int kSamples = 24;
constexpr int kQuantiles = 16;

double distanceBetween(Vec2 a, Vec2 b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace

void resamplePolyline(std::span<const Vec2> points, bool closed, std::vector<Vec2>& out) {
  const std::size_t m = points.size();
  if (m == 0) return;
  if (m == 1) {
    out.insert(out.end(), kSamples, points[0]);
    return;
  }
  const std::size_t segments = closed ? m : m - 1;
  std::vector<double> length(segments + 1, 0.0);
  for (std::size_t k = 0; k < segments; ++k)
    length[k + 1] = length[k] + distanceBetween(points[k], points[(k + 1) % m]);
  const double total = length[segments];
  // Without a usable length the first point is repeated; all pair distances are then zero or not
  // finite, and the signature comes out invalid.
  if (!std::isfinite(total) || total <= 1e-15) {
    out.insert(out.end(), kSamples, points[0]);
    return;
  }
  for (int i = 0; i < kSamples; ++i) {
    // An open line divides by 23, so the last sample lands on its end; a closed one stops at
    // 23/24, short of its start.
    const double t = closed ? i / double(kSamples) : i / double(kSamples - 1);
    const double u = std::clamp(total * t, 0.0, total);
    // With lengths 0, 3, 7 and u = 3, upper is 2 and k is 1, the segment starting there. At u = 7
    // the cap keeps k at 1, and f = 1 gives the end point.
    const std::size_t upper = static_cast<std::size_t>(
        std::upper_bound(length.begin(), length.end(), u) - length.begin());
    const std::size_t k = std::min(upper == 0 ? 0 : upper - 1, segments - 1);
    const double span = length[k + 1] - length[k];
    const double f = span <= 1e-15 ? 0.0 : std::clamp((u - length[k]) / span, 0.0, 1.0);
    const Vec2 a = points[k];
    const Vec2 b = points[(k + 1) % m];
    out.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
  }
}

ShapeSignature shapeSignatureFromPoints(std::span<const Vec2> points, std::uint32_t shapeClass) {
  ShapeSignature signature;
  if (shapeClass == 0 || points.empty()) return signature;
  // One point has no pairs: its quantiles stay 0 and scale 1 lets distance() accept it, so any two
  // points score 0.
  if (points.size() == 1) {
    signature.scale = 1.0f;
    signature.shapeClass = shapeClass;
    signature.valid = true;
    return signature;
  }
  std::vector<double> distances;
  distances.reserve(points.size() * (points.size() - 1) / 2);
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t j = i + 1; j < points.size(); ++j) {
      const double d = distanceBetween(points[i], points[j]);
      // A NaN would break the ordering the sort needs.
      if (std::isfinite(d)) distances.push_back(d);
    }
  }
  std::sort(distances.begin(), distances.end());
  if (distances.empty() || !(distances.back() > 1e-15) || !std::isfinite(distances.back()))
    return signature;
  const std::size_t n = distances.size();
  for (int k = 0; k < kQuantiles; ++k) {
    // For 24 points n is 276, so k = 1 gives x = 18.33, a third of the way from distance 18 to 19.
    const double x = k * double(n - 1) / (kQuantiles - 1);
    const auto low = static_cast<std::size_t>(std::floor(x));
    const auto high = static_cast<std::size_t>(std::ceil(x));
    const double f = x - std::floor(x);
    signature.quantiles[k] = static_cast<float>((1.0 - f) * distances[low] + f * distances[high]);
  }
  signature.scale = static_cast<float>(distances.back());
  signature.shapeClass = shapeClass;
  signature.valid = true;
  return signature;
}

float ShapeSignature::distance(const ShapeSignature& reference, const ShapeSignature& candidate) {
  if (!reference.valid || !candidate.valid || reference.shapeClass != candidate.shapeClass ||
      !(double(reference.scale) > 1e-12))
    return std::numeric_limits<float>::infinity();
  double sum = 0.0;
  for (int k = 0; k < kQuantiles; ++k) {
    const double d = double(candidate.quantiles[k]) - double(reference.quantiles[k]);
    sum += d * d;
  }
  // If every quantile differs by 0.3 and the reference's scale is 10, the score is 0.03, within
  // the tolerance.
  return static_cast<float>(std::sqrt(sum / kQuantiles) / double(reference.scale));
}

}  // namespace kv
