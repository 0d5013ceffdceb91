// Box widening, definition boxes under a placement and the level-of-detail stride.
#include "render/core/view_boxes.h"

#include <algorithm>
#include <cmath>

#include "core/blocks/block_records.h"

namespace kv::ui {
namespace {

// Lists smaller than this many pixels are not drawn at all.
constexpr double kMinimumListPixels = 6.0;
constexpr double kMinimumVertexBudget = 48.0;
constexpr double kMaximumVertexBudget = 2048.0;

}  // namespace

Aabb2 inflateBox(const Aabb2& box, double fraction) {
  if (!box.isValid()) return Aabb2::empty();
  // With 0.0 as its first argument std::max gives 0 for a NaN fraction as well as a negative one,
  // so the box never shrinks.
  const double f = std::max(0.0, fraction);
  // The floor of 1e-9 gives a box without width, such as that of a vertical line, some thickness
  // even when the fraction is 0.
  const double dx = std::max(1e-9, std::max(0.0, box.maxX - box.minX) * f);
  const double dy = std::max(1e-9, std::max(0.0, box.maxY - box.minY) * f);
  return {box.minX - dx, box.minY - dy, box.maxX + dx, box.maxY + dy};
}

Aabb2 definitionWorldBox(const BlockDefinition& definition, const AffineFunction2D& placement) {
  const auto& b = definition.bounds;
  // The negated comparisons also reject NaN bounds, which a plain `b[2] < b[0]` would let through.
  if (definition.boundsValid == 0 || !(b[2] >= b[0]) || !(b[3] >= b[1])) return Aabb2::empty();
  const Vec2 centre{(static_cast<double>(b[0]) + b[2]) * 0.5,
                    (static_cast<double>(b[1]) + b[3]) * 0.5};
  const double hx = (static_cast<double>(b[2]) - b[0]) * 0.5;
  const double hy = (static_cast<double>(b[3]) - b[1]) * 0.5;
  const Vec2 c = placement.apply(centre);
  // Absolute entries make the result enclose the turned box: with hx = hy = 1 and a 45 degree
  // rotation, ex = 0.707 + 0.707 = 1.414.
  const double ex = std::fabs(placement.m00) * hx + std::fabs(placement.m01) * hy;
  const double ey = std::fabs(placement.m10) * hx + std::fabs(placement.m11) * hy;
  return {c.x - ex, c.y - ey, c.x + ex, c.y + ey};
}

std::uint64_t lodStride(const Aabb2& box, double pixelsPerUnit, std::uint64_t vertexCount,
                        bool fullDetail) {
  if (vertexCount == 0) return 0;
  if (fullDetail || !box.isValid() || !(pixelsPerUnit > 0.0)) return 1;
  // The longer side decides, so a long flat list is still drawn.
  const double size = std::max(std::max(0.0, box.maxY - box.minY) * pixelsPerUnit,
                               std::max(0.0, box.maxX - box.minX) * pixelsPerUnit);
  if (size < kMinimumListPixels) return 0;
  const auto budget = static_cast<std::uint64_t>(
      std::clamp(2.0 * size, kMinimumVertexBudget, kMaximumVertexBudget));
  // Rounding up keeps the drawn count within the budget: 100 pixels give a budget of 200, and 1000
  // vertices then give (1000 + 199) / 200 = 5.
  return std::max<std::uint64_t>(1, (vertexCount + budget - 1) / budget);
}

}  // namespace kv::ui
