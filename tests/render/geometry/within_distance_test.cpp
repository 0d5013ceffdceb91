/*
 * Checks withinDistance with a table of point pairs and tolerances, one row at a time and in both
 * argument orders. The rows cover exact equality, tiny gaps, NaN, infinity, negative tolerances
 * and values whose squares overflow.
 */
#include "render/geometry/within_distance.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv::render {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

TEST(WithinDistance, ComparesTheDistanceWithTheTolerance) {
  struct Case {
    Vec2 a;
    Vec2 b;
    double tolerance;
    bool within;
  };
  const Case cases[] = {
      {{0, 0}, {3, 4}, 5.0, true},  // exactly at the tolerance
      {{0, 0}, {3, 4}, 4.999999, false},
      {{1, 1}, {1, 1}, 0.0, true},
      {{0, 0}, {1e-13, 0}, 1e-12, true},
      {{0, 0}, {2e-12, 0}, 1e-12, false},
      {{0, 0}, {1, 0}, kNaN, false},
      {{1, 1}, {1, 1}, kNaN, false},
      {{0, 0}, {1e300, 1e300}, kInf, true},
      {{0, 0}, {1, 0}, -1.0, false},
      {{kNaN, 0}, {0, 0}, 10.0, false},
      // The squares overflow; the distance itself does not.
      {{-1e200, 0}, {1e200, 0}, 3e200, true},
      {{-1e200, 0}, {1e200, 0}, 1e200, false},
      {{0, 0}, {1, 0}, 1e200, true},  // only the squared tolerance overflows
      {{2, 2}, {2, 2}, -0.0, true},   // -0 is not negative
      {{2, 2}, {2, 2}, -1e-300, false},
  };
  for (const Case& c : cases) {
    // The trace is attached to both checks below, so a failure in either names its row; it ends
    // with the loop body.
    SCOPED_TRACE(::testing::Message() << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y
                                      << " tolerance " << c.tolerance);
    EXPECT_EQ(withinDistance(c.a, c.b, c.tolerance), c.within);
    // Distance is symmetric, so swapping the points must not change the answer, including when one
    // of them holds a NaN.
    EXPECT_EQ(withinDistance(c.b, c.a, c.tolerance), c.within);
  }
}

}  // namespace
}  // namespace kv::render
