// Seeded inputs for the bit-exactness tests of the batch kernels: ordinary values of mixed scale
// with non-finite values, signed zeros and subnormals mixed in.
//
// Every NaN is the processor's default NaN (sign set, quiet, no payload). When two NaNs with
// different bits meet in one addition the processor returns the first operand, and the compiler
// is free to swap the operands of the scalar addition, so only the fact of a NaN, not its bits, is
// fixed for mixed NaNs. With one NaN pattern every result has fixed bits.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace kv::test {

// The NaN that x86 arithmetic produces from non-NaN operands (0·inf, inf - inf).
inline const double kDefaultNaN = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});

class RandomDoubles {
 public:
  explicit RandomDoubles(std::uint64_t seed) : engine_(seed) {}

  // About one value in four is special.
  double next() {
    switch (engine_() % 40) {
      case 0:
      case 1:
        return kDefaultNaN;
      case 2:
        return std::numeric_limits<double>::infinity();
      case 3:
        return -std::numeric_limits<double>::infinity();
      case 4:
        return 0.0;
      case 5:
        return -0.0;
      case 6:
        return std::numeric_limits<double>::denorm_min() * static_cast<double>(engine_() % 4096);
      case 7:
        return 1e300;
      case 8:
        return -1e300;
      case 9: {  // any pattern
        const double value = std::bit_cast<double>(engine_());
        return std::isnan(value) ? kDefaultNaN : value;
      }
      default:
        return ordinary();
    }
  }

  // A finite value in (-1e6, 1e6) with a random decimal scale.
  double ordinary() {
    const double unit = std::uniform_real_distribution<double>(-1.0, 1.0)(engine_);
    return unit * std::pow(10.0, static_cast<int>(engine_() % 13) - 6);
  }

  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

// Batch sizes around the vector widths: empty, shorter than a group, exact groups, remainders.
inline constexpr std::size_t kAwkwardSizes[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100};

}  // namespace kv::test
