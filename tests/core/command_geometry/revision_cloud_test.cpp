// The revision-cloud outline and the count of its points made ahead of it.
#include "core/command_geometry/revision_cloud.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

TEST(RevisionCloudPointCount, BoundsTheOutlineWithoutMakingIt) {
  struct Case {
    Vec2 corner;
    Vec2 opposite;
    double arc;
  };
  const Case cases[] = {{{0, 0}, {3000, 2000}, 1000.0},
                        {{10, 10}, {0, 0}, 50.0},
                        {{0, 0}, {1, 1}, 50.0},
                        {{0, 0}, {250, 130}, 100.0}};
  for (const Case& c : cases) {
    const double counted = revisionCloudPointCount(c.corner, c.opposite, c.arc);
    const std::size_t made = revisionCloudRectangle(c.corner, c.opposite, c.arc).size();
    EXPECT_GT(made, 7u);
    EXPECT_LE(static_cast<double>(made), counted);
    EXPECT_GE(static_cast<double>(made) + 4.0, counted);
  }
  // Sides of 3000 and 2000 with arcs of 1000: ten scallops of six points.
  EXPECT_EQ(revisionCloudPointCount({0, 0}, {3000, 2000}, 1000.0), 60.0);
  EXPECT_GT(revisionCloudPointCount({0, 0}, {1e9, 1e9}, 50.0), 1e6);
}

TEST(RevisionCloudPointCount, IsZeroWhereNoOutlineIsMade) {
  EXPECT_EQ(revisionCloudPointCount({0, 0}, {0, 5}, 50.0), 0.0);
  EXPECT_EQ(revisionCloudPointCount({0, 0}, {5, 5}, 0.0), 0.0);
  EXPECT_EQ(revisionCloudPointCount({0, 0}, {5, 5}, std::numeric_limits<double>::infinity()), 0.0);
}

}  // namespace
}  // namespace kv
