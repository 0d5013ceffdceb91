// Random short segments over a square, the drawing of the scene benchmarks: each starts anywhere
// in [0, side) on both axes and runs 10 to 100 units in a random direction.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv::bench {

struct RandomSegment {
  Vec2 a;
  Vec2 b;
};

inline std::vector<RandomSegment> randomSegments(std::size_t count, double side,
                                                 std::uint64_t seed) {
  std::vector<RandomSegment> out;
  out.reserve(count);
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(0.0, side);
  std::uniform_real_distribution<double> length(10.0, 100.0);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  for (std::size_t i = 0; i < count; ++i) {
    const Vec2 a{coordinate(random), coordinate(random)};
    const double l = length(random);
    const double t = angle(random);
    out.push_back({a, {a.x + l * std::cos(t), a.y + l * std::sin(t)}});
  }
  return out;
}

}  // namespace kv::bench
