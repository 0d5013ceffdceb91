/*
 * Joins two snapped positions with the points a curve needs between them. The grid kind, ring and
 * ray of both nodes decide whether an arc is wanted; its angles are then shifted by the grid's
 * offset and sampled about the grid centre.
 */
#include "commands/runtime/polar_ring_points.h"

#include <cmath>
#include <numbers>

#include "core/geometry/quantize.h"

namespace kv {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr int kMaxArcPoints = 256;

// A step that is not a number takes the finest bound, so no input asks for unbounded points.
double clampedOrLow(double value, double low, double high) {
  // The negated test is also true for NaN, which a plain "value < low" would let through.
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

}  // namespace

void appendArcPoints(std::vector<Vec2>& points, Vec2 centre, double radius, double start,
                     double end, double step) {
  if (!(radius > 1e-15) || !std::isfinite(radius)) return;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
  // From 350 to 10 degrees the difference is -340, and the remainder turns it into +20, so the arc
  // crosses zero instead of going round.
  const double sweep = std::remainder(end - start, 2.0 * std::numbers::pi);
  if (!(std::fabs(sweep) > 1e-12)) return;
  const double angleStep = clampedOrLow(std::fabs(step), kDegree, 10.0 * kDegree);
  // Clamped while still a double, because converting an out-of-range value to int is undefined. A
  // 20 degree sweep in 3 degree steps rounds up to 7 points.
  const int count =
      static_cast<int>(clampedOrLow(std::ceil(std::fabs(sweep) / angleStep), 1.0, kMaxArcPoints));
  // Starts at 1 because the start point is the caller's to supply; the last point falls on the end
  // angle.
  for (int i = 1; i <= count; ++i) {
    const double angle = start + sweep * static_cast<double>(i) / static_cast<double>(count);
    points.push_back({quantizeCoordinate(centre.x + radius * std::cos(angle)),
                      quantizeCoordinate(centre.y + radius * std::sin(angle))});
  }
}

void appendSnapJoint(std::vector<Vec2>& points, const GridSnapResult& previous,
                     const GridSnapResult& snap, Vec2 centre, double angleOffset,
                     double stepDegrees) {
  if (previous.gridKind == kGridKindPolar && snap.gridKind == kGridKindPolar) {
    if (points.empty()) points.push_back(previous.point);
    const double from = angleOffset + previous.secondValue;
    const double to = angleOffset + snap.secondValue;
    // An increment of 15 degrees halves to 7.5 and is held at 5.
    const double step = clampedOrLow(stepDegrees / 2.0, 1.0, 5.0) * kDegree;
    if (previous.firstIndex == snap.firstIndex) {
      // The arc ends on the new node, so the node itself is not added again.
      appendArcPoints(points, centre, previous.firstValue, from, to, step);
      return;
    }
    // Nodes on the same ray need no arc, so the curve runs straight along the ray to the new ring.
    const double sweep = std::remainder(to - from, 2.0 * std::numbers::pi);
    if (previous.secondIndex != snap.secondIndex && std::fabs(sweep) > 1e-12) {
      appendArcPoints(points, centre, previous.firstValue, from, to, step);
    }
  }
  points.push_back(snap.point);
}

}  // namespace kv
