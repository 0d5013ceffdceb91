/*
 * Checks withinDistance against one table of point pairs, limits and expected answers, read by a
 * single loop. Ordinary 3-4-5 rows stand beside rows with huge, NaN, infinite and signed-zero
 * values.
 */
#include "render/core/within_distance.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::render {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DistanceCase {
  Vec2 a;
  Vec2 b;
  double distance;
  bool within;
};

TEST(WithinDistance, ComparesWithoutOverflow) {
  const DistanceCase cases[] = {
      {{0, 0}, {3, 4}, 5.0, true},
      {{0, 0}, {3, 4}, 4.999999, false},
      {{0, 0}, {1, 0}, 1e200, true},  // the squared limit overflows
      {{-1e200, 0}, {1e200, 0}, 1e200, false},
      {{-1e200, 0}, {1e200, 0}, 3e200, true},  // the squared distance overflows
      {{2, 2}, {2, 2}, -0.0, true},            // -0 is not negative
      {{2, 2}, {2, 2}, -1e-300, false},
      {{0, 0}, {1, 1}, kNaN, false},
      {{0, 0}, {1e300, 1e300}, kInf, true},
      {{0, 0}, {kNaN, 0}, 1.0, false},
  };
  // A failed row does not stop the loop, because EXPECT_EQ carries on; the streamed coordinates
  // and limit then tell which row failed.
  for (const DistanceCase& c : cases) {
    EXPECT_EQ(withinDistance(c.a, c.b, c.distance), c.within)
        << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " d " << c.distance;
  }
}

}  // namespace
}  // namespace kv::render
