// Vector arithmetic: evaluation order, the direction threshold and the equality tolerance.
#include "core/geometry/vec2.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

TEST(Vec2, LengthIsAPlainSquareRootThatMayOverflow) {
  EXPECT_EQ(dot({1.0, 2.0}, {3.0, -4.0}), -5.0);
  EXPECT_EQ(length({3.0, 4.0}), 5.0);
  EXPECT_EQ(distance({1.0, 1.0}, {4.0, 5.0}), 5.0);
  // hypot would give about 1.41e200; the plain square root overflows on purpose.
  EXPECT_EQ(length({1e200, 1e200}), kInf);
}

TEST(Vec2, NormalizedGivesZeroForShortOrNaNVectors) {
  struct Case {
    const char* name;
    Vec2 input;
    Vec2 expected;
  };
  // The vector 3-4-5 is compared exactly, which suits dividing by the length: multiplying 3 by the
  // inverse 0.2 would give 0.6000000000000001. A NaN length fails every ordered comparison, so the
  // threshold test must be written so that NaN ends in the zero result.
  const Case cases[] = {
      {"3-4-5", {3.0, 4.0}, {0.6, 0.8}},
      {"below threshold", {1e-16, 0.0}, {0.0, 0.0}},
      {"zero", {0.0, 0.0}, {0.0, 0.0}},
      {"NaN length", {kNaN, 1.0}, {0.0, 0.0}},
      {"just above threshold", {2e-15, 0.0}, {1.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 n = normalized(c.input);
    EXPECT_EQ(n.x, c.expected.x);
    EXPECT_EQ(n.y, c.expected.y);
  }
}

TEST(Vec2, NearlyEqualNeedsAxisAndDistanceToleranceAndFiniteDifferences) {
  struct Case {
    const char* name;
    Vec2 a;
    Vec2 b;
    bool expected;
  };
  // A difference of exactly 1e-9 on one axis still counts as equal. The same on both axes passes
  // each axis check but fails on distance. Equal infinities fail because inf - inf is NaN.
  const Case cases[] = {
      {"same point", {5.0, 5.0}, {5.0, 5.0}, true},
      {"1e-9 on x", {0.0, 0.0}, {1e-9, 0.0}, true},
      {"1e-9 on both: squared distance 2e-18", {0.0, 0.0}, {1e-9, 1e-9}, false},
      {"beyond 1e-9 on y", {0.0, 0.0}, {0.0, 1.1e-9}, false},
      {"NaN", {0.0, 0.0}, {kNaN, 0.0}, false},
      {"equal infinities differ by NaN", {kInf, 0.0}, {kInf, 0.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(nearlyEqual(c.a, c.b), c.expected);
  }
}

}  // namespace
}  // namespace kv
