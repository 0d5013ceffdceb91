// SplitMix64 mixing, shared by the route hash, the self-check records and the planner's sampling.
#pragma once

#include <cstdint>

namespace kalvdb::detail {

inline constexpr std::uint64_t kSplitMixGamma = 0x9E3779B97F4A7C15ull;

// SplitMix64's output mixing function.
inline std::uint64_t splitMixFinalise(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline std::uint64_t splitMix(std::uint64_t x) {
  return splitMixFinalise(x + kSplitMixGamma);
}

}  // namespace kalvdb::detail
