/*
 * Checks that rectContains counts points on the rectangle's edges as inside and points just beyond
 * them as outside.
 */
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

}  // namespace
}  // namespace kv::ui
