// Slab clip of rays against boxes.
#include "core/polygon/ray_box_clip.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

const Aabb2 kBox{0, 0, 4, 2};

TEST(ClipRayToBox, RayFromInsideStartsAtItsOrigin) {
  Vec2 entry, exit;
  ASSERT_TRUE(clipRayToBox({1, 1}, {1, 0}, kBox, entry, exit));
  // The line behind the origin is not part of the ray, so the entry is held at the origin rather
  // than at (0, 1) on the left side.
  EXPECT_EQ(entry, (Vec2{1, 1}));
  EXPECT_EQ(exit, (Vec2{4, 1}));
}

TEST(ClipRayToBox, RayFromOutsideEntersAndLeaves) {
  Vec2 entry, exit;
  // The direction need not have unit length: -2 + 2t reaches x = 0 at t = 1 and x = 4 at t = 3.
  ASSERT_TRUE(clipRayToBox({-2, 1}, {2, 0}, kBox, entry, exit));
  EXPECT_EQ(entry, (Vec2{0, 1}));
  EXPECT_EQ(exit, (Vec2{4, 1}));
}

TEST(ClipRayToBox, MissesAndBadInputGiveFalseAndKeepOutputs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Vec2 origin, direction;
    Aabb2 box;
  };
  const Case cases[] = {
      {"parallel outside the slab", {-1, 3}, {1, 0}, kBox},
      {"pointing away", {-1, 1}, {-1, 0}, kBox},
      {"zero direction", {1, 1}, {0, 0}, kBox},
      {"NaN direction", {1, 1}, {nan, 1}, kBox},
      {"empty box", {1, 1}, {1, 0}, Aabb2::empty()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recognisable values, so that a write to the outputs on a miss would show.
    Vec2 entry{7, 7}, exit{8, 8};
    EXPECT_FALSE(clipRayToBox(c.origin, c.direction, c.box, entry, exit));
    EXPECT_EQ(entry, (Vec2{7, 7}));
    EXPECT_EQ(exit, (Vec2{8, 8}));
  }
}

}  // namespace
}  // namespace kv
