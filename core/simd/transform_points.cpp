// Maps batches of points by an affine map, four points per step with AVX2 when allowed.
#include <immintrin.h>
#include <algorithm>

#include "core/geometry/affine_function.h"
#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"

namespace kv {
namespace {

// Batches shorter than this are not worth setting up the vector registers for.
constexpr std::size_t kMinAvx2Points = 8;

// Maps two packed points (x0, y0, x1, y1) with the scalar order of operations:
// (x·m00 + tx) + y·m01 in the x lanes and (x·m10 + ty) + y·m11 in the y lanes.
__attribute__((target("avx2"))) inline __m256d mapTwoPoints(__m256d points, __m256d xFactors,
                                                            __m256d translation, __m256d yFactors) {
  const __m256d xs = _mm256_unpacklo_pd(points, points);
  const __m256d ys = _mm256_unpackhi_pd(points, points);
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(xs, xFactors), translation),
                       _mm256_mul_pd(ys, yFactors));
}

}  // namespace

namespace batch_kernels {

void transformPointsScalar(const AffineFunction2D& map, const Vec2* input, Vec2* output,
                           std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    output[i] = map.apply(input[i]);
}

__attribute__((target("avx2"))) void transformPointsAvx2(const AffineFunction2D& map,
                                                         const Vec2* input, Vec2* output,
                                                         std::size_t count) {
  const __m256d xFactors = _mm256_setr_pd(map.m00, map.m10, map.m00, map.m10);
  const __m256d translation = _mm256_setr_pd(map.tx, map.ty, map.tx, map.ty);
  const __m256d yFactors = _mm256_setr_pd(map.m01, map.m11, map.m01, map.m11);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const double* source = reinterpret_cast<const double*>(input + i);
    // Both loads happen before either store, so mapping a batch in place is safe.
    const __m256d first = _mm256_loadu_pd(source);
    const __m256d second = _mm256_loadu_pd(source + 4);
    double* target = reinterpret_cast<double*>(output + i);
    _mm256_storeu_pd(target, mapTwoPoints(first, xFactors, translation, yFactors));
    _mm256_storeu_pd(target + 4, mapTwoPoints(second, xFactors, translation, yFactors));
  }
  transformPointsScalar(map, input + i, output + i, count - i);
}

}  // namespace batch_kernels

void AffineFunction2D::transformPoints(const AffineFunction2D& map, std::span<const Vec2> input,
                                       std::span<Vec2> output) {
  const std::size_t count = std::min(input.size(), output.size());
  // mathSimdLevel() is 1 only on processors with AVX2.
  if (count >= kMinAvx2Points && spatialSimdEnabled() && mathSimdLevel() == 1) {
    batch_kernels::transformPointsAvx2(map, input.data(), output.data(), count);
    return;
  }
  batch_kernels::transformPointsScalar(map, input.data(), output.data(), count);
}

}  // namespace kv
