// Rounding to a multiple of 1e-12.
#include "core/geometry/round_to_pico.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv {
namespace {

TEST(RoundToPico, RoundsToTheNearestMultipleHalfToEven) {
  EXPECT_EQ(roundToPico(0.0), 0.0);
  EXPECT_EQ(roundToPico(1.0), 1.0);
  EXPECT_EQ(roundToPico(0.1 + 0.2), 300000000000.0 * 1e-12);
  EXPECT_EQ(roundToPico(1.2345678901234567), 1234567890123.0 * 1e-12);
  EXPECT_EQ(roundToPico(-1.2345678901236), -1234567890124.0 * 1e-12);
  EXPECT_EQ(roundToPico(0.4e-12), 0.0);
  EXPECT_EQ(roundToPico(0.6e-12), 1e-12);
  // 0.5e-12 / 1e-12 is exactly one half: the tie goes to the even count 0, and -0.5 too.
  EXPECT_EQ(roundToPico(0.5e-12), 0.0);
  EXPECT_FALSE(std::signbit(roundToPico(-0.5e-12)));
  // 3 * 0.5e-12 / 1e-12 is 1.5 exactly in binary: the tie goes to 2.
  EXPECT_EQ(roundToPico(3 * 0.5e-12), 2.0 * 1e-12);
  const double pi12 = 3.141592653589793 / 12;
  EXPECT_EQ(roundToPico(pi12), 261799387799.0 * 1e-12);
}

TEST(RoundToPico, LeavesRefusedValuesUnchanged) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(roundToPico(inf), inf);
  EXPECT_EQ(roundToPico(-inf), -inf);
  EXPECT_TRUE(std::isnan(roundToPico(std::numeric_limits<double>::quiet_NaN())));
  // 1e7 / 1e-12 exceeds 2^63, so the value cannot be quantised and stays as it is.
  const double big = 1e7 + 0.123456789;
  EXPECT_EQ(roundToPico(big), big);
  EXPECT_EQ(roundToPico(-big), -big);
  // Just inside the range the value is quantised.
  EXPECT_EQ(roundToPico(9e6), 9e18 * 1e-12);
}

}  // namespace
}  // namespace kv
