// The closed-box slab test of a segment.
#include "core/geometry/segment_box_touch.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(SegmentTouchesBox, ClosedBoxBordersAndDegenerateSegments) {
  const Aabb2 box{0.0, 0.0, 10.0, 10.0};
  struct Case {
    const char* name;
    Vec2 a;
    Vec2 b;
    bool expected;
  };
  // The box is closed, so contact with a border or corner counts: the line from (-1, 11) to (1, 9)
  // meets only (0, 10). Cases parallel to an axis, and the single points, have a zero direction
  // component, where a slab test cannot divide and must compare the coordinate with the bounds.
  const Case cases[] = {
      {"along the bottom border", {-5.0, 0.0}, {15.0, 0.0}, true},
      {"along the right border", {10.0, -5.0}, {10.0, 5.0}, true},
      {"ends exactly on the border", {-5.0, 5.0}, {0.0, 5.0}, true},
      {"grazes a corner", {-1.0, 11.0}, {1.0, 9.0}, true},
      {"point inside", {4.0, 4.0}, {4.0, 4.0}, true},
      {"point outside", {-1.0, 4.0}, {-1.0, 4.0}, false},
      {"crosses through", {-5.0, -5.0}, {15.0, 15.0}, true},
      {"stops short", {-5.0, 5.0}, {-0.001, 5.0}, false},
      {"passes beside a corner", {-1.0, 10.5}, {0.5, 12.0}, false},
      {"vertical to the left", {-1.0, -5.0}, {-1.0, 15.0}, false},
      {"horizontal above", {-5.0, 10.5}, {15.0, 10.5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segmentTouchesBox(c.a, c.b, box), c.expected);
    // Swapping the ends must not change the answer.
    EXPECT_EQ(segmentTouchesBox(c.b, c.a, box), c.expected);
  }
  // The empty box touches nothing, neither a segment nor a single point.
  EXPECT_FALSE(segmentTouchesBox({-5.0, 5.0}, {5.0, 5.0}, Aabb2::empty()));
  EXPECT_FALSE(segmentTouchesBox({0.0, 0.0}, {0.0, 0.0}, Aabb2::empty()));
}

}  // namespace
}  // namespace kv
