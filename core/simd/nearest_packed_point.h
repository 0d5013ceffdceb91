// The nearest of a set of quantised 16-bit candidates to a query point, for cursor snapping.
#pragma once

#include <cstdint>
#include <span>

namespace kv {

struct PackedPointHit {
  std::uint64_t index = 0;            // the candidate count when nothing was found
  std::uint32_t distanceSquared = 0;  // the limit passed in when nothing was found
  std::uint8_t found = 0;
};

// Scans the first min(xs, ys) candidates in order for the lowest squared distance strictly below
// limit; ties keep the lower index. Differences wrap modulo 2^16 and are read as signed 16-bit
// values, so a candidate at 65,535 is 2 away from a query at 1. Runs eight candidates per step
// with AVX2 when the processor has it; the result is the same either way.
PackedPointHit nearestPackedPoint(std::span<const std::uint16_t> xs,
                                  std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                  std::uint16_t queryY, std::uint32_t limit);

// The same scan in the form the caller picked: level 1 runs AVX2 when the processor has it, level
// 0 always runs the scalar code (cursorSimdLevel gives the level the user asked for).
PackedPointHit nearestPackedPoint(std::span<const std::uint16_t> xs,
                                  std::span<const std::uint16_t> ys, std::uint16_t queryX,
                                  std::uint16_t queryY, std::uint32_t limit,
                                  std::uint8_t simdLevel);

}  // namespace kv
