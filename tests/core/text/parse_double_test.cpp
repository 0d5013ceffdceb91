// Numbers read from text: strtod's syntax in the "C" locale, the whole text, finite.
#include "core/text/parse_double.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kv {
namespace {

// Values are compared exactly, without a tolerance, though -0.0 and 0.0 count as equal. In the
// hexadecimal forms the exponent is a power of two: -0x1.8p1 is -1.5 * 2 = -3. The smallest normal
// double, 2.2250738585072014e-308, is still accepted.
TEST(ParseDouble, TakesStrtodSyntaxWhole) {
  const struct {
    const char* text;
    double value;
  } accepted[] = {
      {"0", 0.0},
      {"-2.5", -2.5},
      {"+4", 4.0},
      {"  7", 7.0},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {".5", 0.5},
      {"5.", 5.0},
      {"0x10", 16.0},
      {"0x1p-1", 0.5},
      {"-0x1.8p1", -3.0},
      {"0.1", 0.1},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"-0e5", -0.0},
  };
  for (const auto& c : accepted)
    EXPECT_EQ(parseDouble(c.text), std::optional<double>(c.value)) << c.text;
}

// Blanks may lead but not trail: "  7" is read and "1 " is refused. 1e-310 is refused as well,
// since it can only be held as a subnormal. The string with the inner NUL is built with its
// length, 3, because a plain literal would end at the NUL.
TEST(ParseDouble, RefusesPartialRangeAndNonFiniteText) {
  for (const char* text : {"", " ", "-", "1 ", "1,5", "1x", "12abc", "e3", "inf", "-infinity",
                           "nan", "1e400", "1e-400", "1e-310", "1.2.3"}) {
    EXPECT_FALSE(parseDouble(text).has_value()) << '"' << text << '"';
  }
  // An inner NUL is trailing text, not the end of the token.
  EXPECT_FALSE(parseDouble(std::string("1\0"
                                       "2",
                                       3))
                   .has_value());
}

// Here a result too small for a normal double is kept: 1e-310 stays subnormal and -1e-400 becomes
// zero.
TEST(ParseDoubleKeepingUnderflow, KeepsUnderflowButRefusesOverflowAndNonFiniteText) {
  EXPECT_EQ(parseDoubleKeepingUnderflow("1e-310"), std::optional<double>(1e-310));
  EXPECT_EQ(parseDoubleKeepingUnderflow("4.9406564584124654e-324"),
            std::optional<double>(4.9406564584124654e-324));
  EXPECT_EQ(parseDoubleKeepingUnderflow("-1e-400"), std::optional<double>(-0.0));
  EXPECT_EQ(parseDoubleKeepingUnderflow(" 0x1p3"), std::optional<double>(8.0));
  for (const char* text : {"1e400", "-1e400", "inf", "nan", "1 ", ""})
    EXPECT_FALSE(parseDoubleKeepingUnderflow(text).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace kv
