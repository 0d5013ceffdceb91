// Coordinate rounding: ties to even on the quotient, the signed 64-bit range, pass-through of
// values that cannot be rounded.
#include "core/geometry/quantize.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;
// One more than the largest signed 64-bit integer, and exact as a double, so it is the first
// quotient that is too large.
constexpr double kTwoPow63 = 9223372036854775808.0;

// Comparing bits tells -0.0 from 0.0 and lets a NaN match itself, neither of which == does.
std::uint64_t bitsOf(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

TEST(QuantizeRoundHalfEven, RoundsTiesToTheEvenCount) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  // With a step of 1 the quotient is the value itself. Rounding halves away from zero would turn
  // 2.5 into 3, while ties to even give 2, and 3.5 gives 4 under both rules.
  const Case cases[] = {
      {2.5, 2},    {3.5, 4},    {-2.5, -2},    {-3.5, -4},    {-0.5, 0}, {0.5, 0},
      {1.4999, 1}, {1.5001, 2}, {-1.4999, -1}, {-1.5001, -2}, {7.0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<std::int64_t> count = quantizeRoundHalfEven(c.value, 1.0);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, c.expected);
  }
}

TEST(QuantizeRoundHalfEven, RefusesBadStepsValuesAndQuotientsOutsideTheI64Range) {
  struct Case {
    const char* name;
    double value;
    double step;
  };
  // The last case divides -2^64 by a step slightly under 2, which gives -2^63 - 2048, the next
  // double below the lowest accepted quotient.
  const Case cases[] = {
      {"step 0", 1.0, 0.0},
      {"negative step", 1.0, -1.0},
      {"NaN step", 1.0, kNaN},
      {"infinite step", 1.0, kInf},
      {"NaN value", kNaN, 1.0},
      {"infinite value", kInf, 1.0},
      {"negative infinite value", -kInf, 1.0},
      {"quotient 2^63", kTwoPow63, 1.0},
      {"quotient 2^63 through the step", 1.0, 1.0 / kTwoPow63},
      {"quotient overflows to infinity", 1e300, 1e-300},
      {"quotient just below -2^63", -kTwoPow63 * 2.0, 2.0 - 0x1p-51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(quantizeRoundHalfEven(c.value, c.step).has_value());
  }
}

TEST(QuantizeRoundHalfEven, AcceptsQuotientsAtTheEdgesOfTheI64Range) {
  // The range is closed at the bottom and open at the top: -2^63 is a valid 64-bit integer, +2^63
  // is not.
  const std::optional<std::int64_t> lowest = quantizeRoundHalfEven(-kTwoPow63, 1.0);
  ASSERT_TRUE(lowest.has_value());
  EXPECT_EQ(*lowest, std::numeric_limits<std::int64_t>::min());
  // The largest double below 2^63.
  const double highest = std::nextafter(kTwoPow63, 0.0);
  const std::optional<std::int64_t> top = quantizeRoundHalfEven(highest, 1.0);
  ASSERT_TRUE(top.has_value());
  // Doubles just below 2^63 are 1024 apart, so the largest is 2^63 - 1024, which is the integer
  // maximum less 1023.
  EXPECT_EQ(*top, std::numeric_limits<std::int64_t>::max() - 1023);
}

TEST(SnapToStep, MultipliesTheCountBackOrKeepsTheValue) {
  EXPECT_EQ(snapToStep(2.5, 1.0), 2.0);
  EXPECT_EQ(snapToStep(3.5, 1.0), 4.0);
  // A step of 0 is refused by the rounding, so the value itself comes back.
  EXPECT_EQ(snapToStep(7.0, 0.0), 7.0);
  // 7.3 / 0.5 is 14.6, which rounds to 15 steps of 0.5.
  EXPECT_EQ(snapToStep(7.3, 0.5), 7.5);
  EXPECT_EQ(bitsOf(snapToStep(-0.2, 1.0)), bitsOf(0.0));  // a count of 0 is +0.0
}

TEST(QuantizeCoordinate, RoundsToMultiplesOfOneMillionth) {
  struct Case {
    const char* name;
    double value;
    double expected;
  };
  // Expected values must be the double that count times step produces. For 0.1 that is 100000 *
  // 1e-6 = 0.09999999999999999, so writing 0.1 as the expectation would fail the bit comparison.
  const Case cases[] = {
      {"5e-7 ties to the even count 0", 0.0000005, 0.0},
      {"1.5e-6 ties to the even count 2", 0.0000015, 0.000002},
      {"-5e-7 ties to count 0, positive zero", -0.0000005, 0.0},
      {"-1.5e-6 ties to the even count -2", -0.0000015, -0.000002},
      {"negative zero becomes positive", -0.0, 0.0},
      {"plain value", 123.4567894, 123.456789},
      {"count times step, not an exact decimal", 0.1, 100000.0 * 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bitsOf(quantizeCoordinate(c.value)), bitsOf(c.expected));
  }
}

TEST(QuantizeCoordinate, PassesValuesThatCannotBeRoundedThroughUnchanged) {
  // Finite values are also passed through when their count does not fit: 1e300 / 1e-6 is far
  // beyond 2^63.
  for (const double value : {kInf, -kInf, 1e300, -1e300}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(bitsOf(quantizeCoordinate(value)), bitsOf(value));
  }
  EXPECT_EQ(bitsOf(quantizeCoordinate(kNaN)), bitsOf(kNaN));
}

TEST(QuantizeCoordinate, EqualCountsCompareEqualBitForBit) {
  // The quotients 10000000.4 and 9999999.6 both round to the count 10000000, and multiplying the
  // same count by the same step gives identical bits.
  const double a = quantizeCoordinate(10.0000004);
  const double b = quantizeCoordinate(9.9999996);
  EXPECT_EQ(bitsOf(a), bitsOf(b));
  EXPECT_EQ(bitsOf(a), bitsOf(static_cast<double>(10'000'000) * 1e-6));
}

}  // namespace
}  // namespace kv
