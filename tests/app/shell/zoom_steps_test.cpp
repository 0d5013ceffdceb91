/*
 * Checks that a zoom scale is multiplied by 1.15 to the power of the step count and kept between
 * two limits, and that input it cannot use gives the same scale back.
 */
#include "app/shell/zoom_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/math_constants.h"

namespace kv::ui {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

TEST(ZoomScaleBySteps, EachStepIsAFactorOfOnePointOneFiveWithinTheLimits) {
  struct Case {
    double scale, steps, min, max, expected;
  };
  // A million steps take the power of 1.15 out of the range of a double, yet the result must land
  // on a limit. In the last case 1e6 is first cut to 1e4 and then divided, giving about 8696;
  // clamping only afterwards would give 1e4.
  const Case cases[] = {
      {1.0, 1.0, 1e-12, 1e4, 1.15},
      {1.0, -1.0, 1e-12, 1e4, 1.0 / 1.15},
      {1.0, 2.0, 1e-12, 1e4, 1.15 * 1.15},
      {1.0, 0.5, 1e-12, 1e4, std::sqrt(1.15)},  // a part of a notch (smooth scrolling)
      {1.0, 1e6, 1e-12, 1e4, 1e4},
      {1.0, -1e6, 1e-12, 1e4, 1e-12},
      {9999.0, 1.0, 1e-12, 1e4, 1e4},
      {1e-12, -1.0, 1e-12, 1e4, 1e-12},
      // A scale outside the limits is brought inside before it steps.
      {1e6, -1.0, 1e-12, 1e4, 1e4 / 1.15},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(zoomScaleBySteps(c.scale, c.steps, c.min, c.max), c.expected)
        << c.scale << " by " << c.steps;
}

TEST(ZoomScaleBySteps, LeavesTheScaleAloneForUnusableInput) {
  struct Case {
    double scale, steps, min, max;
  };
  const Case cases[] = {
      {1.0, kNaN, 1e-12, 1e4}, {1.0, kInf, 1e-12, 1e4}, {1.0, 0.0, 1e-12, 1e4},
      {0.0, 1.0, 1e-12, 1e4},  {-2.0, 1.0, 1e-12, 1e4}, {kInf, 1.0, 1e-12, 1e4},
      {1.0, 1.0, 0.0, 1e4},    {1.0, 1.0, 1e4, 1e-12},  {1.0, 1.0, 1e-12, kInf},
      {1.0, 1.0, kNaN, 1e4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zoomScaleBySteps(c.scale, c.steps, c.min, c.max), c.scale)
        << c.scale << " by " << c.steps << " within " << c.min << ".." << c.max;
  // NaN is checked apart from the table because it never compares equal to itself.
  EXPECT_TRUE(std::isnan(zoomScaleBySteps(kNaN, 1.0, 1e-12, 1e4)));
}

}  // namespace
}  // namespace kv::ui
