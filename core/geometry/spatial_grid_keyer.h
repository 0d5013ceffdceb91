// Quantised grid keys of points inside an extent: 24 bits of x cell and 23 bits of y cell,
// with residuals that restore the point exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

inline constexpr std::uint32_t kGridCellMaxX = 16'777'215;  // 2^24 - 1
inline constexpr std::uint32_t kGridCellMaxY = 8'388'607;   // 2^23 - 1

// x - floor(x), folded into [0, 1) for every finite x; NaN stays NaN.
inline double fractionalPart(double x) {
  const double f = x - std::floor(x);
  if (f >= 1.0) return 0.0;
  if (f < 0.0) return f + 1.0;
  return f;
}

// llround(max x f), half away from zero, clamped to 0 .. max. llround leaves NaN and values
// beyond the long long range unspecified, so those are clamped before it is called: NaN and
// anything not above 0 give 0, anything at or above max gives max.
inline std::uint32_t roundToCell(double f, std::uint32_t max) {
  const double scaled = static_cast<double>(max) * f;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= static_cast<double>(max)) return max;
  return static_cast<std::uint32_t>(std::llround(scaled));
}

struct SpatialGridKey {
  std::uint64_t key = 0;  // bits 0-23: x cell, bits 24-46: y cell, bits 47-63: zero
  double residualX = 0.0;
  double residualY = 0.0;
};

struct SpatialGridKeyer {
  Aabb2 extent;
  double spanX = 0.0;
  double spanY = 0.0;
  double invSpanX = 0.0;
  double invSpanY = 0.0;
  std::uint8_t valid = 0;

  explicit SpatialGridKeyer(const Aabb2& box)
      : extent(box), spanX(box.maxX - box.minX), spanY(box.maxY - box.minY) {
    const bool ordered = box.maxX >= box.minX && box.maxY >= box.minY;
    if (ordered && std::isfinite(spanX) && std::isfinite(spanY) && spanX > 0.0 && spanY > 0.0) {
      valid = 1;
      invSpanX = 1.0 / spanX;
      invSpanY = 1.0 / spanY;
    }
  }

  // Points outside the extent wrap around periodically; an invalid keyer or a non-finite
  // point gives key 0 with zero residuals.
  SpatialGridKey key(Vec2 p) const {
    if (!valid || !std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    const std::uint32_t cx =
        roundToCell(fractionalPart((p.x - extent.minX) * invSpanX), kGridCellMaxX);
    const std::uint32_t cy =
        roundToCell(fractionalPart((p.y - extent.minY) * invSpanY), kGridCellMaxY);
    return packKey(p, cx, cy);
  }

  // The key and residuals of a point whose cells are known; shared with the vector kernel so
  // both produce the same bits.
  SpatialGridKey packKey(Vec2 p, std::uint32_t cx, std::uint32_t cy) const {
    constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << 47) - 1;
    SpatialGridKey result;
    result.key = ((std::uint64_t{cy} << 24) & kKeyMask) | (std::uint64_t{cx} & 0xFFFFFFu);
    result.residualX = p.x - ((cx / static_cast<double>(kGridCellMaxX)) * spanX + extent.minX);
    result.residualY = p.y - ((cy / static_cast<double>(kGridCellMaxY)) * spanY + extent.minY);
    return result;
  }

  // key() of each point for the first min(points, output) entries, bit for bit, four points per
  // step with AVX2 when the processor has it.
  static void keyBatch(const SpatialGridKeyer& keyer, std::span<const Vec2> points,
                       std::span<SpatialGridKey> output);
};

}  // namespace kv
