// Grid keys of point batches, four points per step with AVX2.
#include <immintrin.h>
#include <algorithm>

#include "core/geometry/spatial_grid_keyer.h"
#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"

namespace kv {
namespace {

void keyScalar(const SpatialGridKeyer& keyer, const Vec2* points, SpatialGridKey* output,
               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    output[i] = keyer.key(points[i]);
}

// Lanes whose absolute value is below infinity, which is false for NaN.
__attribute__((target("avx2"))) inline __m256d finiteLanes(__m256d values) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), values);
  return _mm256_cmp_pd(magnitude, _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ);
}

// fractionalPart() lane by lane.
__attribute__((target("avx2"))) inline __m256d fractionalLanes(__m256d offsets) {
  __m256d f = _mm256_sub_pd(offsets, _mm256_floor_pd(offsets));
  f = _mm256_blendv_pd(f, _mm256_setzero_pd(), _mm256_cmp_pd(f, _mm256_set1_pd(1.0), _CMP_GE_OQ));
  return _mm256_blendv_pd(f, _mm256_add_pd(f, _mm256_set1_pd(1.0)),
                          _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_LT_OQ));
}

// roundToCell() for fractions in [0, 1]: rounding half up equals llround for these non-negative
// values, and max·f never exceeds max, so no clamp is needed.
__attribute__((target("avx2"))) inline __m256d cellLanes(__m256d fractions, double max) {
  const __m256d scaled = _mm256_mul_pd(fractions, _mm256_set1_pd(max));
  const __m256d whole = _mm256_floor_pd(scaled);
  const __m256d roundUp =
      _mm256_cmp_pd(_mm256_sub_pd(scaled, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  return _mm256_blendv_pd(whole, _mm256_add_pd(whole, _mm256_set1_pd(1.0)), roundUp);
}

// coordinate - ((cell / max)·span + min), the scalar residual order.
__attribute__((target("avx2"))) inline __m256d residualLanes(__m256d coordinates, __m256d cells,
                                                             double max, double span, double min) {
  const __m256d corner =
      _mm256_add_pd(_mm256_mul_pd(_mm256_div_pd(cells, _mm256_set1_pd(max)), _mm256_set1_pd(span)),
                    _mm256_set1_pd(min));
  return _mm256_sub_pd(coordinates, corner);
}

__attribute__((target("avx2"))) void keyAvx2(const SpatialGridKeyer& keyer, const Vec2* points,
                                             SpatialGridKey* output, std::size_t count) {
  constexpr double kMaxX = kGridCellMaxX;
  constexpr double kMaxY = kGridCellMaxY;
  const __m256d minX = _mm256_set1_pd(keyer.extent.minX);
  const __m256d minY = _mm256_set1_pd(keyer.extent.minY);
  const __m256d invX = _mm256_set1_pd(keyer.invSpanX);
  const __m256d invY = _mm256_set1_pd(keyer.invSpanY);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const double* source = reinterpret_cast<const double*>(points + i);
    const __m256d first = _mm256_loadu_pd(source);       // x0 y0 x1 y1
    const __m256d second = _mm256_loadu_pd(source + 4);  // x2 y2 x3 y3
    // unpack gives (x0 x2 x1 x3); the permute restores point order.
    const __m256d xs = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8);
    const __m256d ys = _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8);
    const __m256d offsetX = _mm256_mul_pd(_mm256_sub_pd(xs, minX), invX);
    const __m256d offsetY = _mm256_mul_pd(_mm256_sub_pd(ys, minY), invY);
    const __m256d allFinite =
        _mm256_and_pd(_mm256_and_pd(finiteLanes(xs), finiteLanes(ys)),
                      _mm256_and_pd(finiteLanes(offsetX), finiteLanes(offsetY)));
    // A group with a non-finite coordinate or offset goes to the scalar form, which gives key 0
    // for such points and handles an offset that overflowed.
    if (_mm256_movemask_pd(allFinite) != 0xF) {
      keyScalar(keyer, points + i, output + i, 4);
      continue;
    }
    const __m256d cellsX = cellLanes(fractionalLanes(offsetX), kMaxX);
    const __m256d cellsY = cellLanes(fractionalLanes(offsetY), kMaxY);
    alignas(32) double residualsX[4];
    alignas(32) double residualsY[4];
    _mm256_store_pd(residualsX, residualLanes(xs, cellsX, kMaxX, keyer.spanX, keyer.extent.minX));
    _mm256_store_pd(residualsY, residualLanes(ys, cellsY, kMaxY, keyer.spanY, keyer.extent.minY));
    alignas(16) std::int32_t cellX[4];
    alignas(16) std::int32_t cellY[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cellX), _mm256_cvttpd_epi32(cellsX));
    _mm_store_si128(reinterpret_cast<__m128i*>(cellY), _mm256_cvttpd_epi32(cellsY));
    for (std::size_t lane = 0; lane < 4; ++lane) {
      constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << 47) - 1;
      SpatialGridKey& out = output[i + lane];
      out.key = ((static_cast<std::uint64_t>(cellY[lane]) << 24) & kKeyMask) |
                (static_cast<std::uint64_t>(cellX[lane]) & 0xFFFFFFu);
      out.residualX = residualsX[lane];
      out.residualY = residualsY[lane];
    }
  }
  keyScalar(keyer, points + i, output + i, count - i);
}

}  // namespace

void SpatialGridKeyer::keyBatch(const SpatialGridKeyer& keyer, std::span<const Vec2> points,
                                std::span<SpatialGridKey> output) {
  const std::size_t count = std::min(points.size(), output.size());
  // The vector path assumes finite, non-zero inverse spans; an invalid keyer keys every point
  // as 0, which the scalar form does.
  if (keyer.valid && cpuSimdFeatures()) {
    keyAvx2(keyer, points.data(), output.data(), count);
    return;
  }
  keyScalar(keyer, points.data(), output.data(), count);
}

}  // namespace kv
