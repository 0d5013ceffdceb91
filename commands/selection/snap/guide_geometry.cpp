#include "commands/selection/snap/guide_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "core/geometry/angles.h"
#include "render/geometry/within_distance.h"

namespace kv {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// Edge hits closer than this are one point (a line through a corner meets two edges there), and
// hits this far outside the box still count as on it.
constexpr double kEdgeTolerance = 1e-8;
// A direction component at most this large runs parallel to that pair of edges.
constexpr double kParallelComponent = 1e-15;

bool onGrownBox(Vec2 p, const Aabb2& box) {
  return p.x >= box.minX - kEdgeTolerance && p.x <= box.maxX + kEdgeTolerance &&
         p.y >= box.minY - kEdgeTolerance && p.y <= box.maxY + kEdgeTolerance;
}

}  // namespace

bool PolarProtractor::drag(Vec2 cursorPoint, bool snap, double incrementDegrees) {
  if (active == 0 || !isFinite(cursorPoint)) return false;
  snapping = snap ? 1 : 0;
  measuredAngle = 0.0;
  cursor = cursorPoint;
  measuredDirection = fixedLeg;
  if (!snap) return true;
  const Vec2 v = cursorPoint - vertex;
  if (lengthSquared(v) <= 1e-18) return true;
  const Vec2 u = normalized(v);
  const Vec2 f = normalized(fixedLeg);
  double raw = 0.0;
  if (lengthSquared(f) >= 0.5 && lengthSquared(u) >= 0.5) {
    raw = normalizeAngleDegrees(std::atan2(f.x * u.y - f.y * u.x, f.x * u.x + f.y * u.y) *
                                kDegreesPerRadian);
  }
  const double step = std::clamp(std::fabs(incrementDegrees), 0.1, 180.0);
  const double angle = normalizeAngleDegrees(std::nearbyint(raw / step) * step);
  measuredAngle = angle;
  const double c = std::cos(angle * kRadiansPerDegree);
  const double s = std::sin(angle * kRadiansPerDegree);
  measuredDirection =
      normalized({c * fixedLeg.x - s * fixedLeg.y, s * fixedLeg.x + c * fixedLeg.y});
  return true;
}

double normalizeAngleDegrees(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double a = std::fmod(degrees, 360.0);
  if (a > 180.0) a -= 360.0;
  if (a <= -180.0) a += 360.0;
  return a;
}

std::optional<std::pair<Vec2, Vec2>> clipLineToBox(Vec2 point, Vec2& direction, const Aabb2& box) {
  if (!box.isValid() || !isFinite(point) || !isFinite(direction)) return std::nullopt;
  direction = normalized(direction);
  const Vec2 d = direction;
  if (lengthSquared(d) < 0.5) return std::nullopt;

  std::array<Vec2, 4> kept;
  std::size_t count = 0;
  const auto keep = [&](Vec2 candidate) {
    if (count == kept.size() || !onGrownBox(candidate, box)) return;
    for (std::size_t i = 0; i < count; ++i) {
      if (render::withinDistance(kept[i], candidate, kEdgeTolerance)) return;
    }
    kept[count++] = candidate;
  };
  // The edge's own coordinate is taken exactly and the other one along the slope, so a line
  // through a corner hits the corner exactly.
  if (std::fabs(d.x) > kParallelComponent) {
    for (const double x : {box.minX, box.maxX})
      keep({x, point.y + (x - point.x) * (d.y / d.x)});
  }
  if (std::fabs(d.y) > kParallelComponent) {
    for (const double y : {box.minY, box.maxY})
      keep({point.x + (y - point.y) * (d.x / d.y), y});
  }
  if (count < 2) return std::nullopt;
  std::pair<Vec2, Vec2> farthest{kept[0], kept[1]};
  double farthestSquared = lengthSquared(kept[1] - kept[0]);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      const double d2 = lengthSquared(kept[j] - kept[i]);
      if (d2 > farthestSquared) {
        farthestSquared = d2;
        farthest = {kept[i], kept[j]};
      }
    }
  }
  return farthest;
}

}  // namespace kv
