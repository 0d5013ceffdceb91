// Nearest quantised candidate to the cursor, eight candidates per step with AVX2.
#include "core/simd/nearest_packed_point.h"

#include <immintrin.h>
#include <algorithm>

#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"

namespace kv {
namespace {

// The difference wraps modulo 2^16 and is read as a signed 16-bit value.
std::int32_t wrappedDifference(std::uint16_t value, std::uint16_t query) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value - query));
}

// Scans candidates [begin, end) in order, lowering best and updating hit on each strict
// improvement.
void scanScalar(std::span<const std::uint16_t> xs, std::span<const std::uint16_t> ys,
                std::uint16_t queryX, std::uint16_t queryY, std::size_t begin, std::size_t end,
                PackedPointHit& hit) {
  for (std::size_t i = begin; i < end; ++i) {
    const std::int32_t dx = wrappedDifference(xs[i], queryX);
    const std::int32_t dy = wrappedDifference(ys[i], queryY);
    // Each square is at most 2^30, so the unsigned sum (at most 2^31) cannot overflow.
    const std::uint32_t d =
        static_cast<std::uint32_t>(dx * dx) + static_cast<std::uint32_t>(dy * dy);
    if (d < hit.distanceSquared) hit = {i, d, 1};
  }
}

PackedPointHit nothingFound(std::size_t count, std::uint32_t limit) {
  return {count, limit, 0};
}

// Squared distances of eight candidates, as unsigned 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i squaredDistances(const std::uint16_t* xs,
                                                                const std::uint16_t* ys,
                                                                __m128i queryX, __m128i queryY) {
  const __m128i dx16 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xs)), queryX);
  const __m128i dy16 = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ys)), queryY);
  const __m256i dx = _mm256_cvtepi16_epi32(dx16);
  const __m256i dy = _mm256_cvtepi16_epi32(dy16);
  return _mm256_add_epi32(_mm256_mullo_epi32(dx, dx), _mm256_mullo_epi32(dy, dy));
}

}  // namespace

namespace batch_kernels {

PackedPointHit nearestPackedPointScalar(std::span<const std::uint16_t> xs,
                                        std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                        std::uint16_t queryY, std::uint32_t limit) {
  const std::size_t count = std::min(xs.size(), ys.size());
  PackedPointHit hit = nothingFound(count, limit);
  scanScalar(xs, ys, queryX, queryY, 0, count, hit);
  return hit;
}

__attribute__((target("avx2"))) PackedPointHit nearestPackedPointAvx2(
    std::span<const std::uint16_t> xs, std::span<const std::uint16_t> ys, std::uint16_t queryX,
    std::uint16_t queryY, std::uint32_t limit) {
  const std::size_t count = std::min(xs.size(), ys.size());
  PackedPointHit hit = nothingFound(count, limit);
  const __m128i qx = _mm_set1_epi16(static_cast<short>(queryX));
  const __m128i qy = _mm_set1_epi16(static_cast<short>(queryY));
  // AVX2 compares signed lanes; flipping the top bit orders unsigned values the same way.
  const __m256i signFlip = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = squaredDistances(xs.data() + i, ys.data() + i, qx, qy);
    const __m256i best = _mm256_set1_epi32(static_cast<int>(hit.distanceSquared));
    const __m256i below =
        _mm256_cmpgt_epi32(_mm256_xor_si256(best, signFlip), _mm256_xor_si256(d, signFlip));
    if (_mm256_testz_si256(below, below)) continue;
    // Some lane improves: walk the eight in index order so ties keep the lowest index.
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), d);
    for (std::size_t lane = 0; lane < 8; ++lane) {
      if (lanes[lane] < hit.distanceSquared) hit = {i + lane, lanes[lane], 1};
    }
  }
  scanScalar(xs, ys, queryX, queryY, i, count, hit);
  return hit;
}

}  // namespace batch_kernels

PackedPointHit nearestPackedPoint(std::span<const std::uint16_t> xs,
                                  std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                  std::uint16_t queryY, std::uint32_t limit) {
  return nearestPackedPoint(xs, ys, queryX, queryY, limit, 1);
}

PackedPointHit nearestPackedPoint(std::span<const std::uint16_t> xs,
                                  std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                  std::uint16_t queryY, std::uint32_t limit,
                                  std::uint8_t simdLevel) {
  if (simdLevel == 1 && cpuSimdFeatures())
    return batch_kernels::nearestPackedPointAvx2(xs, ys, queryX, queryY, limit);
  return batch_kernels::nearestPackedPointScalar(xs, ys, queryX, queryY, limit);
}

}  // namespace kv
