// One cubic curve segment in power form, sampled at batches of parameters.
#pragma once

#include <cstdint>
#include <span>

#include "core/geometry/vec2.h"

namespace kv {

// The point at t is c0 + c1·t + c2·t² + c3·t³; t = 0 gives c0 and t = 1 gives the exact end
// point, which the polynomial may miss in the last bit.
struct BezierSegment {
  Vec2 c0;
  Vec2 c1;
  Vec2 c2;
  Vec2 c3;
  Vec2 end;

  // Writes the point of each parameter for the first n = min(parameters, output) entries and
  // returns n. Any parameter other than exactly 0 or 1, NaN included, goes through
  // ((c3·t + c2)·t + c1)·t + c0 per coordinate.
  static std::uint64_t sampleBatch(const BezierSegment& segment, std::span<const double> parameters,
                                   std::span<Vec2> output);

  // The same results bit for bit, four parameters per step; the remainder, and every call on a
  // processor without AVX2, takes the scalar form.
  static std::uint64_t sampleBatchAvx2(const BezierSegment& segment,
                                       std::span<const double> parameters, std::span<Vec2> output);
};

}  // namespace kv
