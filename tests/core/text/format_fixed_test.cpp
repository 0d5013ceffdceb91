/*
 * Pins the text formatFixed gives for a value and a number of decimals, from rounding and carries
 * to non-finite values and the extremes of a double.
 */
#include "core/text/format_fixed.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kv::ui {
namespace {

// A negative count of decimals works as zero, so 1.25 with -3 gives "1" with no point.
TEST(FormatFixed, WritesExactlyTheDecimalsAskedForRoundingHalfAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 1, "0.0"},
      {2.345, 2, "2.35"},  // the double lies below 2.345; its shortest form decides
      {-2.345, 2, "-2.35"},
      {2.5, 2, "2.50"},
      {30.0, 1, "30.0"},
      {9.996, 2, "10.00"},  // the carry reaches the integer digits
      {-0.5, 0, "-1"},
      {1.25, -3, "1"},
      {1e21, 1, "1000000000000000000000.0"},
      {0.000001, 3, "0.000"},
      {0.1, 20, "0.10000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatFixed(c.value, c.decimals), c.text);
  }
}

// The largest double has 309 digits before the point; the point and two decimals bring its text to
// 312 characters.
TEST(FormatFixed, NamesValuesThatAreNotFinite) {
  EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
  EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
  // The extremes fit the working buffer.
  EXPECT_EQ(formatFixed(std::numeric_limits<double>::max(), 2).size(), 309u + 3u);
  EXPECT_EQ(formatFixed(std::numeric_limits<double>::denorm_min(), 2), "0.00");
}

}  // namespace
}  // namespace kv::ui
