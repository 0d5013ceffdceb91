// Boxes: the empty box, growth by points and boxes, validity and closed-interval overlap.
#include "core/geometry/aabb2.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

TEST(Aabb2, EmptyBoxIsInvalidAndIntersectsNothing) {
  const Aabb2 empty = Aabb2::empty();
  // The bounds start inverted at the infinities, so the first point to be added becomes both the
  // minimum and the maximum.
  EXPECT_EQ(empty.minX, kInf);
  EXPECT_EQ(empty.minY, kInf);
  EXPECT_EQ(empty.maxX, -kInf);
  EXPECT_EQ(empty.maxY, -kInf);
  EXPECT_FALSE(empty.isValid());
  // Comparing bounds alone would call this an overlap, since infinity <= infinity holds on each
  // side. The result stays false because an invalid box is ruled out.
  const Aabb2 everything{-kInf, -kInf, kInf, kInf};
  EXPECT_FALSE(empty.intersects(everything));
  EXPECT_FALSE(everything.intersects(empty));
  EXPECT_FALSE(empty.intersects(empty));
}

TEST(Aabb2, OnePointMakesADegenerateValidBoxThatTouchesIntersect) {
  Aabb2 box = Aabb2::empty();
  box.expand({2.0, 3.0});
  EXPECT_EQ(box, (Aabb2{2.0, 3.0, 2.0, 3.0}));
  EXPECT_TRUE(box.isValid());
  EXPECT_TRUE(box.intersects(Aabb2{0.0, 0.0, 2.0, 3.0}));    // touches at a corner
  EXPECT_TRUE(box.intersects(Aabb2{2.0, -1.0, 5.0, 3.0}));   // touches along an edge
  EXPECT_FALSE(box.intersects(Aabb2{2.0, 3.5, 5.0, 4.0}));   // just above
  EXPECT_FALSE(box.intersects(Aabb2{-1.0, 0.0, 1.9, 9.0}));  // just left
}

TEST(Aabb2, NaNCoordinatesNeverMoveABound) {
  Aabb2 box = Aabb2::empty();
  // The axes grow separately: the NaN leaves x empty while y takes 1. The box becomes valid once
  // the next point supplies an x.
  box.expand({kNaN, 1.0});
  EXPECT_EQ(box.minX, kInf);
  EXPECT_EQ(box.maxX, -kInf);
  EXPECT_EQ(box.minY, 1.0);
  EXPECT_EQ(box.maxY, 1.0);
  box.expand({0.0, kNaN});
  EXPECT_EQ(box, (Aabb2{0.0, 1.0, 0.0, 1.0}));
}

TEST(Aabb2, BoxWithANaNBoundIsInvalidAndIntersectsNothing) {
  const Aabb2 nanBox{0.0, 0.0, kNaN, 1.0};
  EXPECT_FALSE(nanBox.isValid());
  EXPECT_FALSE(nanBox.intersects(Aabb2{-1.0, -1.0, 2.0, 2.0}));
  // Both orders are tried, since the box with the NaN may be the caller or the argument.
  EXPECT_FALSE((Aabb2{-1.0, -1.0, 2.0, 2.0}).intersects(nanBox));
}

TEST(Aabb2, IncludeIgnoresInvalidBoxesAndUnitesValidOnes) {
  // Growing by the inverted box without a validity check would push the maximum from 1 to 2, so
  // the expected result is this box unchanged.
  const Aabb2 start{0.0, 0.0, 1.0, 1.0};
  struct Case {
    const char* name;
    Aabb2 base;
    Aabb2 other;
    Aabb2 expected;
  };
  const Case cases[] = {
      {"empty other", start, Aabb2::empty(), start},
      {"NaN bound", start, Aabb2{-5.0, -5.0, kNaN, 5.0}, start},
      {"inverted other", start, Aabb2{3.0, 3.0, 2.0, 2.0}, start},
      {"into the empty box", Aabb2::empty(), Aabb2{-1.0, 2.0, 3.0, 4.0},
       Aabb2{-1.0, 2.0, 3.0, 4.0}},
      {"grows", start, Aabb2{-2.0, 0.5, 0.5, 3.0}, Aabb2{-2.0, 0.0, 1.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Aabb2 box = c.base;
    box.include(c.other);
    EXPECT_EQ(box, c.expected);
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(Aabb2LiesWithin, ClosedContainmentOfValidBoxes) {
  const Aabb2 outer{0.0, 0.0, 10.0, 10.0};
  EXPECT_TRUE((Aabb2{1.0, 1.0, 9.0, 9.0}).liesWithin(outer));
  // Containment is closed, so shared edges count and a box lies within itself.
  EXPECT_TRUE(outer.liesWithin(outer));
  EXPECT_FALSE((Aabb2{1.0, 1.0, 10.5, 9.0}).liesWithin(outer));
  EXPECT_FALSE((Aabb2{-0.1, 1.0, 9.0, 9.0}).liesWithin(outer));
  // The inverted infinities would pass plain comparisons against the outer bounds, so the empty
  // box has to be refused as invalid.
  EXPECT_FALSE(Aabb2::empty().liesWithin(outer));
  EXPECT_FALSE(outer.liesWithin(Aabb2::empty()));
}

}  // namespace
}  // namespace kv
