// Numbers as the messages show them.
#include "commands/runtime/number_text.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks number formatting for messages: fixed decimals with a unit, areas divided by 1,000,000 to
// get square metres, and scientific notation.
TEST(MillimetreText, FixedTwoDecimalsWithTheUnit) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{12.5, "12.50 mm"},
                        {1000.0, "1000.00 mm"},
                        {-3.456, "-3.46 mm"},
                        {0.0, "0.00 mm"},
                        {1e20, "100000000000000000000.00 mm"}};
  for (const Case& c : cases)
    EXPECT_EQ(millimetreText(c.value), c.text);
  // The largest double has 309 integer digits; the point with two decimals adds 3 and the unit
  // with its space another 3, so the text must not be cut short.
  EXPECT_EQ(millimetreText(1.7976931348623157e308).size(), 309u + 3u + 3u);
}

TEST(SquareMetreText, MillimetresToSquareMetresWithThreeDecimals) {
  EXPECT_EQ(squareMetreText(2'500'000.0), "2.500 m^2");
  EXPECT_EQ(squareMetreText(0.0), "0.000 m^2");
  // 123 square millimetres are 0.000123 square metres, which rounds to zero.
  EXPECT_EQ(squareMetreText(123.0), "0.000 m^2");
  EXPECT_EQ(selectionCountText({4, 5, 6}), "3 object(s) selected");
}

TEST(NumberText, FixedAndScientific) {
  EXPECT_EQ(fixedNumberText(5.0, 3), "5.000");
  EXPECT_EQ(scientificNumberText(6666.6666666, 6), "6.666667e+03");
  EXPECT_EQ(scientificNumberText(0.0, 6), "0.000000e+00");
}

}  // namespace
}  // namespace kv
