// Number reading and line trimming of DXF values.
#include "dxf/dxf_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {
namespace {

// Blanks, tabs, carriage returns and line feeds go from both ends, while blanks inside the text
// stay. A line with nothing else becomes empty.
TEST(TrimDxfLine, RemovesLineEndsAndOuterBlanks) {
  EXPECT_EQ(trimDxfLine("  10 \r"), "10");
  EXPECT_EQ(trimDxfLine("\tLINE\t\r\n"), "LINE");
  EXPECT_EQ(trimDxfLine(" a b "), "a b");
  EXPECT_EQ(trimDxfLine("\r"), "");
}

// The fallback of -1 comes back when no digits lead the text and also when the number does not fit
// 32 bits: 2147483648 is not clamped to the largest value.
TEST(ParseIntOr, ReadsTheLeadingInteger) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // The smallest value is written as -2147483647 - 1 because 2147483648 alone does not fit a
  // 32-bit int literal.
  const Case cases[] = {
      {"10", 10},
      {"  -5", -5},
      {"+7", 7},
      {"10abc", 10},
      {"abc", -1},
      {"", -1},
      {"-", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", -1},
      {"99999999999999999999", -1},
      {" 62\r", 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseIntOr(c.text, -1), c.expected);
  }
}

TEST(ParseDoubleOr, ReadsTheLeadingNumberWithoutTheLocale) {
  EXPECT_EQ(parseDoubleOr("1.5", 0.0), 1.5);
  // Reading stops at the first character that cannot belong to the number, so the x ends it and
  // -2.25 times 100 remains.
  EXPECT_EQ(parseDoubleOr(" -2.25e2xyz", 0.0), -225.0);
  EXPECT_EQ(parseDoubleOr("1,5", 0.0), 1.0);  // a comma is never a decimal point
  EXPECT_EQ(parseDoubleOr("abc", 3.0), 3.0);
  EXPECT_EQ(parseDoubleOr("1e400", 3.0), 3.0);   // overflow
  EXPECT_EQ(parseDoubleOr("1e-400", 3.0), 3.0);  // underflow
  // Infinity and NaN pass through here instead of giving the fallback. Callers that need a finite
  // value have parseDxfCoordinate, which refuses them.
  EXPECT_TRUE(std::isinf(parseDoubleOr("inf", 0.0)));
  EXPECT_TRUE(std::isnan(parseDoubleOr("nan", 0.0)));
  // DXF numbers are decimal: the C library's hexadecimal forms are no numbers.
  for (const char* hexadecimal : {"0x10", " -0X1p3", "+0x0"})
    EXPECT_EQ(parseDoubleOr(hexadecimal, 3.0), 3.0) << hexadecimal;
  // Texts longer than the stack buffer still convert.
  EXPECT_EQ(parseDoubleOr("0." + std::string(200, '0') + "1", 0.0), 1e-201);
}

// Plain decimals are read without the C library; every reading must be the C library's to the
// bit, at the edges of that shortcut (2^53, 10^22, 19 digits) and past them.
TEST(ParseDoubleOr, ReadsEveryDecimalExactlyAsTheCLibrary) {
  // 9007199254740993 is 2^53 + 1, which no double can hold; it lies halfway between two doubles
  // and rounds to the even one, 9007199254740992. "1e" and "1e+" have no exponent digits, so only
  // the 1 counts.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+0",
                                    "-0.0",
                                    ".5",
                                    "-.5",
                                    "1.",
                                    "007",
                                    "0.1",
                                    "0.3",
                                    "-1234.567",
                                    "1e-05",
                                    "2.5E+3",
                                    "1e22",
                                    "1e23",
                                    "1e-22",
                                    "1e-23",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "9007199254740991.5",
                                    "123456789012345678901",
                                    "0.1234567890123456789",
                                    "1" + std::string(22, '0'),
                                    "0." + std::string(21, '0') + "1",
                                    "0." + std::string(22, '0') + "1",
                                    "4.35679e-08",
                                    "1e",
                                    "1e+",
                                    "2e5x",
                                    " \t3.25",
                                    "-9.99999999999999e21",
                                    "179769313486231570000"};
  // The fixed seed makes every run test the same texts, so a failure can be repeated.
  std::mt19937_64 random(0x6b76);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    // Shifting by 0 to 63 bits spreads the numbers over all lengths, from one digit up to twenty.
    text += std::to_string(random() >> (random() % 64));
    if (random() % 2 == 0) {
      text += ".";
      // The count may be 0, which leaves a number ending in its decimal point.
      for (std::uint64_t digits = random() % 25; digits > 0; --digits)
        text += static_cast<char>('0' + random() % 10);
    }
    // Exponents run from -30 to 30, well past 22 on both sides.
    if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make later
    // texts be skipped.
    errno = 0;
    const double expected = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE) continue;  // the fallback cases are tested above
    // With NaN as the fallback, a number wrongly refused cannot pass for a correct reading.
    const double read = parseDoubleOr(text, std::numeric_limits<double>::quiet_NaN());
    // Comparing bits tells -0.0 from 0.0, which == would call equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected));
  }
}

// 4294967295 is 2^32 - 1, the last value that fits. "-1" is refused and not wrapped round as
// strtoul would do, yet "-0" is still zero.
TEST(ParseU32, AcceptsOnlyValuesBelowTwoToThe32) {
  EXPECT_EQ(parseU32("16711680"), 16711680u);
  EXPECT_EQ(parseU32(" 4294967295"), 4294967295u);
  EXPECT_EQ(parseU32("4294967296"), std::nullopt);
  EXPECT_EQ(parseU32("-1"), std::nullopt);
  EXPECT_EQ(parseU32("-0"), 0u);
  EXPECT_EQ(parseU32("red"), std::nullopt);
  EXPECT_EQ(parseU32("12px"), 12u);
}

// Overflow is an error here, unlike in parseDoubleOr, and the message names the group passed in.
// Text without a number and values too small for a double both read as 0.
TEST(ParseDxfCoordinate, RefusesValuesThatAreNotFinite) {
  for (const char* text : {"nan", "inf", "-inf", "1e400", "-1e999"}) {
    SCOPED_TRACE(text);
    try {
      parseDxfCoordinate(text, 20);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "non-finite number in DXF group 20");
    }
  }
  EXPECT_EQ(parseDxfCoordinate("2.5", 10), 2.5);
  EXPECT_EQ(parseDxfCoordinate("x", 10), 0.0);
  EXPECT_EQ(parseDxfCoordinate("1e-400", 10), 0.0);
}

}  // namespace
}  // namespace kv
