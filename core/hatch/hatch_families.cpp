// Families of parallel, optionally dashed pattern lines that fill a hatch, and their mapping
// between frames.
#include "core/hatch/hatch_families.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/spatial_grid_keyer.h"

namespace kv {

// Builds new hatch line families from given ones by an affine map, by a scale and rotation, or by
// a round trip through grid keys, and checks families for usable numbers. The inputs are never
// modified, and the functions that return a list keep its order. Throughout, a base is treated as
// a position, an offset as a difference of positions, and dashes as lengths along the line's
// angle, so each responds differently to a change of frame. The check is separate: none of the
// other functions calls it.
HatchLineFamily transformHatchFamily(const HatchLineFamily& family, const AffineFunction2D& map) {
  const double c = std::cos(family.angle);
  const double s = std::sin(family.angle);
  const Vec2 direction{map.m00 * c + map.m01 * s, map.m10 * c + map.m11 * s};
  const double stretch = length(direction);
  HatchLineFamily result;
  // A map that collapses the direction has no angle to give; keep the old one.
  result.angle = stretch > 1e-18 ? std::atan2(direction.y, direction.x) : family.angle;
  result.base = map.apply(family.base);
  result.offset = map.applyLinear(family.offset);
  result.dashes.reserve(family.dashes.size());
  for (const double dash : family.dashes)
    result.dashes.push_back(dash * stretch);
  return result;
}

// Each family gets its own stretch, because an uneven map lengthens dashes by line direction:
// doubling x alone doubles the dashes of a family at angle 0 and leaves those at a right angle as
// they were.
std::vector<HatchLineFamily> transformHatchFamilies(std::span<const HatchLineFamily> families,
                                                    const AffineFunction2D& map) {
  std::vector<HatchLineFamily> result;
  result.reserve(families.size());
  for (const HatchLineFamily& family : families)
    result.push_back(transformHatchFamily(family, map));
  return result;
}

bool validateHatchFamilies(std::span<const HatchLineFamily> families, std::string* reason) {
  const auto fail = [&](std::size_t index, const std::string& why) {
    if (reason != nullptr) *reason = "line " + std::to_string(index + 1) + ": " + why;
    return false;
  };
  if (families.empty()) {
    if (reason != nullptr) *reason = "no pattern lines";
    return false;
  }
  for (std::size_t i = 0; i < families.size(); ++i) {
    const HatchLineFamily& family = families[i];
    if (!std::isfinite(family.angle) || !isFinite(family.base) || !isFinite(family.offset))
      return fail(i, "angle, base point or offset is not a finite number");
    // The limit is on the squared length, so an offset must be longer than 1e-10: (0, 1e-11)
    // squares to 1e-22 and is refused.
    if (!(lengthSquared(family.offset) > 1e-20)) return fail(i, "offset of no length");
    if (family.dashes.size() > kMaxHatchDashes) {
      return fail(i, std::to_string(family.dashes.size()) + " dash values (limit " +
                         std::to_string(kMaxHatchDashes) + ")");
    }
    // Finiteness is the sole demand on a dash: negative and zero values pass, and so does a family
    // without dashes.
    for (const double dash : family.dashes) {
      if (!std::isfinite(dash)) return fail(i, "dash value is not a finite number");
    }
  }
  return true;
}

std::vector<HatchLineFamily> scaleRotateHatchFamilies(std::span<const HatchLineFamily> families,
                                                      double scale, double angle) {
  // A scale that is zero, negative or not finite counts as 1, so it can neither collapse the
  // offsets nor flip the signs of the dashes.
  const double s = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
  const double a = std::isfinite(angle) ? angle : 0.0;
  const double c = std::cos(a);
  const double n = std::sin(a);
  // Rotates about the origin and then scales, with no translation, which is why bases and offsets
  // can share it. With scale 2 and a quarter turn, (1, 0) lands on (0, 2) up to rounding.
  const auto place = [&](Vec2 p) { return Vec2{s * (p.x * c - p.y * n), s * (p.y * c + p.x * n)}; };
  std::vector<HatchLineFamily> result;
  result.reserve(families.size());
  for (const HatchLineFamily& family : families) {
    HatchLineFamily placed;
    // The sum is not folded back into one turn, unlike the atan2 result in transformHatchFamily.
    placed.angle = a + family.angle;
    placed.base = place(family.base);
    placed.offset = place(family.offset);
    placed.dashes.reserve(family.dashes.size());
    for (const double dash : family.dashes)
      placed.dashes.push_back(dash * s);
    result.push_back(std::move(placed));
  }
  return result;
}

// Takes each family's base and two nearby points through the grid key and back, then derives
// offset, angle and dashes from the differences. The values come out the same up to rounding.
std::vector<HatchLineFamily> canonicalizeHatchFamilies(
    std::span<const HatchLineFamily> families, const std::vector<std::vector<Vec2>>& loops) {
  if (families.empty()) return {};
  Aabb2 extent;
  for (const std::vector<Vec2>& loop : loops) {
    for (const Vec2 point : loop)
      extent.expand(point);
  }
  // Collects the longest offset or dash, at least 1, which sets both the margin of the grid and
  // the length of the direction probe.
  double reach = 1.0;
  for (const HatchLineFamily& family : families) {
    extent.expand(family.base);
    extent.expand(family.base + family.offset);
    reach = std::max(reach, length(family.offset));
    for (const double dash : family.dashes)
      reach = std::max(reach, std::fabs(dash));
  }
  const std::vector<HatchLineFamily> unchanged(families.begin(), families.end());
  if (!extent.isValid()) return unchanged;
  const double width = std::max(extent.maxX - extent.minX, 1.0);
  const double height = std::max(extent.maxY - extent.minY, 1.0);
  // Four times reach keeps every probed point inside the grid, as the probe ends at most reach
  // from a base. For a 100 by 50 extent and a reach of 3 the margin is 12, giving a grid of 124 by
  // 74.
  const double margin = std::max({1.0, 4.0 * reach, 0.01 * std::max(width, height)});
  const Aabb2 grid{extent.minX - margin, extent.minY - margin, extent.maxX + margin,
                   extent.maxY + margin};
  const SpatialGridKeyer keyer(grid);
  if (!keyer.valid) return unchanged;
  // Mirrors packKey: the cell fractions are scaled in the same order and the residual is added
  // last, so the two must change together. A non-finite point has key 0 and no residual, and comes
  // back as the grid's lower corner.
  const auto rebuild = [&](Vec2 p) {
    const SpatialGridKey key = keyer.key(p);
    const double cellX = static_cast<double>(key.key & 0xFFFFFFu);
    const double cellY = static_cast<double>((key.key >> 24) & 0x7FFFFFu);
    return Vec2{
        cellX / static_cast<double>(kGridCellMaxX) * keyer.spanX + grid.minX + key.residualX,
        cellY / static_cast<double>(kGridCellMaxY) * keyer.spanY + grid.minY + key.residualY};
  };
  const double along = std::max(reach, 1.0);
  std::vector<HatchLineFamily> result;
  result.reserve(families.size());
  for (const HatchLineFamily& family : families) {
    HatchLineFamily derived;
    derived.base = rebuild(family.base);
    // The offset is not keyed by itself, since only positions lie in the grid; it is the
    // difference of two rebuilt points.
    derived.offset = rebuild(family.base + family.offset) - derived.base;
    const Vec2 direction{std::cos(family.angle), std::sin(family.angle)};
    const Vec2 v = rebuild(family.base + direction * along) - derived.base;
    const double stretch = length(v);
    // A probe that came back with almost no length, or with NaN, gives no direction, so the given
    // angle stays.
    derived.angle = v.x * v.x + v.y * v.y > 1e-24 ? std::atan2(v.y, v.x) : family.angle;
    derived.dashes.reserve(family.dashes.size());
    // The ratio compares the rebuilt probe with its intended length and is close to 1: a probe of
    // 5 that returns as 5 leaves the dashes unchanged.
    for (const double dash : family.dashes)
      derived.dashes.push_back(dash * (stretch / along));
    result.push_back(std::move(derived));
  }
  return result;
}

}  // namespace kv
