// Signed area, half-plane clip and piece clean-up.
#include "core/polygon/polygon_clip.h"

#include <cmath>

namespace kv {

namespace {

// Side values within this of zero count as on the line, so touching points stay.
constexpr double kSideTolerance = 1e-10;
// Two clipped points closer than this (squared) are one point.
constexpr double kDuplicateDistanceSquared = 1e-20;
// Pieces whose twice-area does not exceed this are slivers and are dropped.
constexpr double kMinTwiceArea = 1e-15;

double sideOf(Vec2 p, Vec2 p0, Vec2 p1) {
  return (p.y - p0.y) * (p1.x - p0.x) - (p.x - p0.x) * (p1.y - p0.y);
}

}  // namespace

double twiceSignedArea(std::span<const Vec2> polygon) {
  const std::size_t n = polygon.size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = polygon[i];
    const Vec2 b = polygon[(i + 1) % n];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum;
}

void cleanClippedPiece(std::vector<Vec2>& piece) {
  std::vector<Vec2> kept;
  kept.reserve(piece.size());
  for (Vec2 p : piece) {
    if (!kept.empty() && lengthSquared(p - kept.back()) <= kDuplicateDistanceSquared) continue;
    kept.push_back(p);
  }
  if (kept.size() >= 2 && lengthSquared(kept.back() - kept.front()) <= kDuplicateDistanceSquared)
    kept.pop_back();
  if (kept.size() < 3 || !(std::fabs(twiceSignedArea(kept)) > kMinTwiceArea)) kept.clear();
  piece = std::move(kept);
}

std::vector<Vec2> clipPolygonToHalfPlane(std::span<const Vec2> polygon, Vec2 p0, Vec2 p1,
                                         bool keepLeft) {
  std::vector<Vec2> result;
  if (polygon.empty()) return result;
  auto inside = [&](double side) {
    return keepLeft ? side >= -kSideTolerance : side <= kSideTolerance;
  };
  const std::size_t n = polygon.size();
  result.reserve(n + 2);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 c = polygon[i];
    const Vec2 next = polygon[(i + 1) % n];
    const double sc = sideOf(c, p0, p1);
    const double sn = sideOf(next, p0, p1);
    const bool cInside = inside(sc);
    if (cInside) result.push_back(c);
    if (cInside != inside(sn) && std::fabs(sc - sn) > 1e-30) {
      const double s = sc / (sc - sn);
      result.push_back(c + (next - c) * s);
    }
  }
  cleanClippedPiece(result);
  return result;
}

}  // namespace kv
