/*
 * Checks that drawnObliqueLean turns an angle in radians into the tangent of its lean, dropping
 * full turns, bounding the result and reading a non-finite angle as upright.
 */
#include "core/text/drawn_text_slant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kv {
namespace {

// 85 degrees is about 1.48 radians, past the bound of 1.2, so its lean stops at tan(1.2), about
// 2.57.
TEST(DrawnObliqueLean, CountsATurnOnceAndStaysWithinItsBound) {
  constexpr double kDegree = std::numbers::pi / 180.0;
  const struct {
    const char* name;
    double angle;
    double lean;
  } cases[] = {
      {"upright", 0.0, 0.0},
      {"15 degrees forward", 15 * kDegree, std::tan(15 * kDegree)},
      {"15 degrees back written as 345", 345 * kDegree, std::tan(-15 * kDegree)},
      {"15 degrees forward written as -345", -345 * kDegree, std::tan(15 * kDegree)},
      {"85 degrees: the bound", 85 * kDegree, std::tan(1.2)},
      {"not finite: upright", std::numeric_limits<double>::quiet_NaN(), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(drawnObliqueLean(c.angle), c.lean, 1e-12);
  }
}

}  // namespace
}  // namespace kv
