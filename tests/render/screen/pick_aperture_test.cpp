/*
 * Runs pickApertureSize over a table of canvas sizes and compares both returned sizes with the
 * expected ones.
 */
#include "render/screen/pick_aperture.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::ui {
namespace {

TEST(PickApertureSize, ShorterSideClampedToTwelveAndTwentyFour) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double width, height, size, outer;
  } cases[] = {{400, 300, 12, 18},   {2000, 1600, 24, 36},  {1500, 920, 14.72, 22.08},
               {1000, 1000, 16, 24}, {-1000, 1000, 16, 24}, {0, 0, 12, 18},
               {nan, 1000, 16, 24},  {nan, nan, 12, 18}};
  // For 1500 x 920 the shorter side gives 920 * 0.016 = 14.72, and outer is 1.5 times that, 22.08.
  for (const auto& c : cases) {
    const ApertureSize aperture = pickApertureSize(c.width, c.height);
    EXPECT_DOUBLE_EQ(aperture.size, c.size) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(aperture.outer, c.outer) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace kv::ui
