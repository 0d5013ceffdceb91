// Samples cubic segments at batches of parameters, four per step with AVX2.
#include "core/simd/bezier_segment.h"

#include <immintrin.h>
#include <algorithm>

#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"

namespace kv {
namespace {

// Comparing with 0.0 also matches -0.0. NaN matches neither test, so it runs through the
// polynomial and comes out as NaN.
Vec2 pointAt(const BezierSegment& s, double t) {
  if (t == 0.0) return s.c0;
  if (t == 1.0) return s.end;
  return {((s.c3.x * t + s.c2.x) * t + s.c1.x) * t + s.c0.x,
          ((s.c3.y * t + s.c2.y) * t + s.c1.y) * t + s.c0.y};
}

void sampleScalar(const BezierSegment& segment, const double* parameters, Vec2* output,
                  std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    output[i] = pointAt(segment, parameters[i]);
}

// One coordinate of four parameters, Horner's scheme in the scalar order.
__attribute__((target("avx2"))) inline __m256d horner(__m256d t, double c0, double c1, double c2,
                                                      double c3) {
  // Multiply and add stay separate steps in pointAt's order; a fused multiply-add would round once
  // instead of twice and could change the last bit.
  const __m256d inner = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(c3), t), _mm256_set1_pd(c2));
  const __m256d middle = _mm256_add_pd(_mm256_mul_pd(inner, t), _mm256_set1_pd(c1));
  return _mm256_add_pd(_mm256_mul_pd(middle, t), _mm256_set1_pd(c0));
}

__attribute__((target("avx2"))) void sampleAvx2(const BezierSegment& s, const double* parameters,
                                                Vec2* output, std::size_t count) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1.0);
  std::size_t i = 0;
  // Only full groups of four are taken: a count of 10 runs for i = 0 and 4 and leaves 2 to
  // sampleScalar.
  for (; i + 4 <= count; i += 4) {
    const __m256d t = _mm256_loadu_pd(parameters + i);
    __m256d xs = horner(t, s.c0.x, s.c1.x, s.c2.x, s.c3.x);
    __m256d ys = horner(t, s.c0.y, s.c1.y, s.c2.y, s.c3.y);
    // Exactly 0 (either sign) and exactly 1 take the stored points, as in the scalar form.
    const __m256d atStart = _mm256_cmp_pd(t, zero, _CMP_EQ_OQ);
    // An ordered compare is false for NaN, so such a lane keeps the polynomial's NaN.
    const __m256d atEnd = _mm256_cmp_pd(t, one, _CMP_EQ_OQ);
    xs = _mm256_blendv_pd(xs, _mm256_set1_pd(s.c0.x), atStart);
    ys = _mm256_blendv_pd(ys, _mm256_set1_pd(s.c0.y), atStart);
    xs = _mm256_blendv_pd(xs, _mm256_set1_pd(s.end.x), atEnd);
    ys = _mm256_blendv_pd(ys, _mm256_set1_pd(s.end.y), atEnd);
    // (x0 y0 x2 y2) and (x1 y1 x3 y3) regrouped into (x0 y0 x1 y1) and (x2 y2 x3 y3).
    const __m256d evenPairs = _mm256_unpacklo_pd(xs, ys);
    const __m256d oddPairs = _mm256_unpackhi_pd(xs, ys);
    // Relies on Vec2 being exactly two packed doubles, as batch_kernels.h asserts; four points are
    // then eight doubles.
    double* target = reinterpret_cast<double*>(output + i);
    _mm256_storeu_pd(target, _mm256_permute2f128_pd(evenPairs, oddPairs, 0x20));
    // 0x20 joined the low halves, points 0 and 1; 0x31 joins the high halves, points 2 and 3,
    // stored four doubles, or two points, further on.
    _mm256_storeu_pd(target + 4, _mm256_permute2f128_pd(evenPairs, oddPairs, 0x31));
  }
  sampleScalar(s, parameters + i, output + i, count - i);
}

}  // namespace

std::uint64_t BezierSegment::sampleBatch(const BezierSegment& segment,
                                         std::span<const double> parameters,
                                         std::span<Vec2> output) {
  // The shorter span sets the count, so neither is overrun and surplus output entries stay
  // untouched.
  const std::size_t count = std::min(parameters.size(), output.size());
  sampleScalar(segment, parameters.data(), output.data(), count);
  return count;
}

std::uint64_t BezierSegment::sampleBatchAvx2(const BezierSegment& segment,
                                             std::span<const double> parameters,
                                             std::span<Vec2> output) {
  const std::size_t count = std::min(parameters.size(), output.size());
  // Checked before entering sampleAvx2, since AVX2 instructions are illegal on a processor that
  // lacks them.
  if (cpuSimdFeatures()) {
    sampleAvx2(segment, parameters.data(), output.data(), count);
  } else {
    sampleScalar(segment, parameters.data(), output.data(), count);
  }
  return count;
}

}  // namespace kv
