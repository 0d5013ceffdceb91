#include "app/shell/canvas_geometry.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

TEST(RectContains, EdgesAreInside) {
  EXPECT_TRUE(rectContains(0, 0, 10, 5, 0, 0));
  EXPECT_TRUE(rectContains(0, 0, 10, 5, 10, 5));
  EXPECT_FALSE(rectContains(0, 0, 10, 5, 10.01f, 5));
  EXPECT_FALSE(rectContains(0, 0, 10, 5, 5, -0.01f));
}

TEST(PickApertureSize, ShorterSideClampedToTwelveAndTwentyFour) {
  const struct {
    float width, height, size, outer;
  } cases[] = {{400, 300, 12, 18},
               {2000, 1600, 24, 36},
               {1000, 1000, 16, 24},
               {-1000, 1000, 16, 24},
               {0, 0, 12, 18}};
  for (const auto& c : cases) {
    const ApertureSize aperture = pickApertureSize(c.width, c.height);
    EXPECT_FLOAT_EQ(aperture.size, c.size) << c.width << "x" << c.height;
    EXPECT_FLOAT_EQ(aperture.outer, c.outer) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace kv::ui
