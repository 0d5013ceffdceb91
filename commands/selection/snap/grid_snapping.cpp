/*
 * Moves a point to a polar angle increment or to the nearest node of a rectangular or polar grid.
 * Both grid searches take the same path: the cursor is expressed in grid coordinates, rounded to a
 * node index, and that node and its neighbours are compared by world distance in NearestNode.
 * Indices are 64-bit integers, and a sum or product that leaves its range drops that node.
 * snapToDrawingGrid chooses between the two searches from the document's settings.
 */
#include "commands/selection/snap/grid_snapping.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/geometry/angles.h"
#include "core/geometry/quantize.h"
#include "core/geometry/round_to_pico.h"
#include "document/document.h"

namespace kv {
namespace {

// Neighbour offsets in the order they are examined: the rounded node first, so it wins ties.
constexpr std::int64_t kNeighbourOffsets[] = {0, -1, 1};

// index + offset, or empty when the sum leaves the 64-bit range.
std::optional<std::int64_t> offsetIndex(std::int64_t index, std::int64_t offset) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(index, offset, &sum)) return std::nullopt;
  return sum;
}

// Keeps the finite candidate strictly nearer than the best so far.
struct NearestNode {
  Vec2 cursor;
  double bestSquared = std::numeric_limits<double>::infinity();
  std::optional<GridSnapResult> best;

  void consider(const GridSnapResult& node, Vec2 world) {
    if (!isFinite(world)) return;
    const double d = lengthSquared(world - cursor);
    // The strict comparison lets the node examined first win a tie. Written as a negation it also
    // rejects NaN, and a squared distance that overflows to infinity never beats the initial
    // infinity.
    if (!(d < bestSquared)) return;
    bestSquared = d;
    best = node;
    // Nodes are ranked by their exact position and only the winner is rounded, so quantising
    // cannot change which node is chosen.
    best->point = quantizePoint(world);
  }
};

}  // namespace

GridRotation GridRotation::ofAngle(double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {c, s, -s, c};
}

Vec2 snapToPolarIncrement(Vec2 base, Vec2 point, double referenceRadians, double incrementDegrees) {
  const Vec2 v = point - base;
  const double r = std::hypot(v.x, v.y);
  if (!(r > 1e-15) || !std::isfinite(r)) return point;
  if (!std::isfinite(incrementDegrees) || !(incrementDegrees > 0.0)) return point;
  const double step = incrementDegrees * kRadiansPerDegree;
  if (!(step > 1e-12)) return point;
  double angle = std::atan2(v.y, v.x) - referenceRadians;
  if (std::isfinite(angle) && std::isfinite(step)) {
    // The inner remainder brings the angle back within half a turn, since subtracting the
    // reference can take it outside. With reference 30, increment 90 and a direction of 100
    // degrees, the relative angle 70 snaps to 90 and the result points at 120.
    angle = std::remainder(snapToStep(std::remainder(angle, kTwoPi), step), kTwoPi);
    if (angle == 0.0) angle = 0.0;  // -0 becomes +0
  }
  // Rounding comes after the reference is added back, so it acts on the final world direction.
  const double theta = roundToPico(angle + referenceRadians);
  return base + Vec2{std::cos(theta), std::sin(theta)} * r;
}

std::optional<double> checkedGridMultiple(std::int64_t index, double step) {
  if (!std::isfinite(step) || !(step > 0.0)) return std::nullopt;
  const double product = static_cast<double>(index) * step;
  if (!std::isfinite(product)) return std::nullopt;
  return product;
}

std::optional<GridSnapResult> snapToRectGrid(Vec2 cursor, Vec2 origin, const GridRotation& rotation,
                                             double spacing) {
  const double inputs[] = {cursor.x,    cursor.y,    origin.x,    origin.y, rotation.xx,
                           rotation.xy, rotation.yx, rotation.yy, spacing};
  for (const double value : inputs) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  if (!(spacing > 0.0)) return std::nullopt;
  const Vec2 d = cursor - origin;
  // Dot products with the axes invert the rotation only while the axes are perpendicular unit
  // vectors. For a grid turned by 90 degrees at the origin with spacing 1, the cursor (0, 2.1)
  // gives u = 2.1 and v = 0, hence node (2, 0) at world (0, 2).
  const double u = rotation.xx * d.x + rotation.xy * d.y;
  const double v = rotation.yx * d.x + rotation.yy * d.y;
  const std::optional<std::int64_t> i0 = quantizeRoundHalfEven(u, spacing);
  const std::optional<std::int64_t> j0 = quantizeRoundHalfEven(v, spacing);
  if (!i0 || !j0) return std::nullopt;

  NearestNode nearest{cursor, std::numeric_limits<double>::infinity(), std::nullopt};
  for (const std::int64_t di : kNeighbourOffsets) {
    const std::optional<std::int64_t> i = offsetIndex(*i0, di);
    if (!i) continue;
    for (const std::int64_t dj : kNeighbourOffsets) {
      const std::optional<std::int64_t> j = offsetIndex(*j0, dj);
      if (!j) continue;
      const std::optional<double> a = checkedGridMultiple(*i, spacing);
      const std::optional<double> b = checkedGridMultiple(*j, spacing);
      if (!a || !b) continue;
      const Vec2 world =
          origin + Vec2{rotation.xx, rotation.xy} * *a + Vec2{rotation.yx, rotation.yy} * *b;
      // The empty braces are the point, which consider fills in if this node wins.
      nearest.consider({kGridKindRectangular, *i, *j, *a, *b, {}, spacing}, world);
    }
  }
  return nearest.best;
}

std::optional<GridSnapResult> snapToPolarGrid(Vec2 cursor, Vec2 centre, double zeroRadians,
                                              double ringSpacing, double stepDegrees) {
  const double inputs[] = {cursor.x,    cursor.y,    centre.x,   centre.y,
                           zeroRadians, ringSpacing, stepDegrees};
  for (const double value : inputs) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  if (!(ringSpacing > 0.0) || !(stepDegrees > 0.0) || stepDegrees > 180.0) return std::nullopt;
  const Vec2 d = cursor - centre;
  const double r = std::hypot(d.x, d.y);
  const double step = stepDegrees * kRadiansPerDegree;
  if (!std::isfinite(r)) return std::nullopt;
  const std::optional<std::int64_t> k0 = quantizeRoundHalfEven(r, ringSpacing);
  if (!k0 || *k0 < 0) return std::nullopt;
  // At the centre the direction has no meaning, so ray 0 is used.
  const double theta = r <= 1e-18 ? 0.0 : std::atan2(d.y, d.x) - zeroRadians;
  const std::optional<std::int64_t> m0 = quantizeRoundHalfEven(theta, step);
  if (!m0) return std::nullopt;

  // Rounding radius and angle separately need not give the nearest node. With rings every 1 and
  // rays every 90 degrees, a cursor at radius 0.6 and 40 degrees rounds to ring 1, ray 0, about
  // 0.66 away, but the centre is only 0.6 away and wins.
  NearestNode nearest{cursor, std::numeric_limits<double>::infinity(), std::nullopt};
  for (const std::int64_t dk : kNeighbourOffsets) {
    const std::optional<std::int64_t> k = offsetIndex(*k0, dk);
    if (!k || *k < 0) continue;
    for (const std::int64_t dm : kNeighbourOffsets) {
      const std::optional<std::int64_t> m = offsetIndex(*m0, dm);
      if (!m) continue;
      const std::optional<double> rho = checkedGridMultiple(*k, ringSpacing);
      if (!rho) continue;
      // All rays meet at the centre, so ring 0 is reported with ray 0 whichever neighbour ray led
      // here; repeats lose the strict comparison.
      if (*k == 0) {
        nearest.consider({kGridKindPolar, 0, 0, *rho, 0.0, {}, ringSpacing}, centre);
        continue;
      }
      // The stored angle is relative to the zero direction and is not wrapped: with a 90 degree
      // step, ray -1 is stored as minus a quarter turn. Only phi includes the zero direction.
      const double ray = static_cast<double>(*m) * step;
      const double phi = ray + zeroRadians;
      const Vec2 world = centre + Vec2{std::cos(phi), std::sin(phi)} * *rho;
      nearest.consider({kGridKindPolar, *k, *m, *rho, ray, {}, ringSpacing}, world);
    }
  }
  return nearest.best;
}

std::optional<GridSnapResult> snapToDrawingGrid(const Document& document, Vec2 cursor,
                                                std::optional<Vec2> base) {
  const DraftingSettings& settings = document.drafting;
  if (settings.snapMaster == 0 || settings.gridSnap == 0) return std::nullopt;
  if (settings.polar != 0) {
    // The spacing setting serves as ring distance here and as square pitch below. An increment
    // above 180 degrees gives no snap.
    return snapToPolarGrid(cursor, base.value_or(document.gridOrigin), document.gridAngle,
                           settings.gridSnapSpacing, settings.polarIncrement);
  }
  const GridRotation rotation = GridRotation::ofAngle(document.gridAngle);
  if (!std::isfinite(document.gridAngle) || !std::isfinite(rotation.xx) ||
      !std::isfinite(rotation.xy)) {
    return std::nullopt;
  }
  return snapToRectGrid(cursor, document.gridOrigin, rotation, settings.gridSnapSpacing);
}

}  // namespace kv
