// The scalar and AVX2 forms behind the dispatching batch functions, reachable on their own so
// that both can be compared bit for bit and timed. Callers of an AVX2 form must have checked
// cpuSimdFeatures().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "core/geometry/affine_function.h"
#include "core/simd/nearest_packed_point.h"

namespace kv::batch_kernels {

static_assert(sizeof(Vec2) == 2 * sizeof(double) && std::is_standard_layout_v<Vec2>,
              "the kernels load and store points as packed x, y pairs");

void transformPointsScalar(const AffineFunction2D& map, const Vec2* input, Vec2* output,
                           std::size_t count);
void transformPointsAvx2(const AffineFunction2D& map, const Vec2* input, Vec2* output,
                         std::size_t count);

PackedPointHit nearestPackedPointScalar(std::span<const std::uint16_t> xs,
                                        std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                        std::uint16_t queryY, std::uint32_t limit);
PackedPointHit nearestPackedPointAvx2(std::span<const std::uint16_t> xs,
                                      std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                      std::uint16_t queryY, std::uint32_t limit);

}  // namespace kv::batch_kernels
