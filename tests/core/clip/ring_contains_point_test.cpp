// The even-odd ring tests of entity geometry and of world clip boundaries.
#include "core/clip/ring_contains_point.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

TEST(RingContainsPoint, EvenOddInsideAndTooFewPoints) {
  const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  using RingTest = bool (*)(Vec2, std::span<const Vec2>);
  for (const RingTest test : {&ringContainsPoint, &clipRingContainsPoint}) {
    EXPECT_TRUE(test({2, 2}, square));
    EXPECT_FALSE(test({5, 2}, square));
    EXPECT_FALSE(test({2, -1}, square));
    EXPECT_FALSE(test({0.5, 0.5}, std::vector<Vec2>{{0, 0}, {1, 1}}));
  }
  // A figure whose two lobes overlap: the overlap is crossed twice and is outside.
  const std::vector<Vec2> twice{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
  EXPECT_FALSE(ringContainsPoint({2, 2}, twice));
}

TEST(ClipRingContainsPoint, SkipsEdgesNoTallerThan1e18) {
  // The rising edge (4, 0) -> (4.5, 1e-19) is the only one crossed at y = 5e-20 right of the
  // probe: the plain test counts it, the clip test skips it as too flat to divide by.
  const std::vector<Vec2> ring{{0, 0}, {4, 0}, {4.5, 1e-19}, {4.5, 4}, {0, 4}};
  const Vec2 probe{1.0, 5e-20};
  EXPECT_TRUE(ringContainsPoint(probe, ring));
  EXPECT_FALSE(clipRingContainsPoint(probe, ring));
  // Edges taller than the limit count for both.
  EXPECT_TRUE(clipRingContainsPoint({1.0, 2.0}, ring));
}

}  // namespace
}  // namespace kv
