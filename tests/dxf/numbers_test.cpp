// Number reading and line trimming of DXF values.
#include "dxf/dxf_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kv {
namespace {

TEST(TrimDxfLine, RemovesLineEndsAndOuterBlanks) {
  EXPECT_EQ(trimDxfLine("  10 \r"), "10");
  EXPECT_EQ(trimDxfLine("\tLINE\t\r\n"), "LINE");
  EXPECT_EQ(trimDxfLine(" a b "), "a b");
  EXPECT_EQ(trimDxfLine("\r"), "");
}

TEST(ParseIntOr, ReadsTheLeadingInteger) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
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
  EXPECT_EQ(parseDoubleOr(" -2.25e2xyz", 0.0), -225.0);
  EXPECT_EQ(parseDoubleOr("1,5", 0.0), 1.0);  // a comma is never a decimal point
  EXPECT_EQ(parseDoubleOr("abc", 3.0), 3.0);
  EXPECT_EQ(parseDoubleOr("1e400", 3.0), 3.0);   // overflow
  EXPECT_EQ(parseDoubleOr("1e-400", 3.0), 3.0);  // underflow
  EXPECT_TRUE(std::isinf(parseDoubleOr("inf", 0.0)));
  EXPECT_TRUE(std::isnan(parseDoubleOr("nan", 0.0)));
  // Texts longer than the stack buffer still convert.
  EXPECT_EQ(parseDoubleOr("0." + std::string(200, '0') + "1", 0.0), 1e-201);
}

TEST(ParseU32, AcceptsOnlyValuesBelowTwoToThe32) {
  EXPECT_EQ(parseU32("16711680"), 16711680u);
  EXPECT_EQ(parseU32(" 4294967295"), 4294967295u);
  EXPECT_EQ(parseU32("4294967296"), std::nullopt);
  EXPECT_EQ(parseU32("-1"), std::nullopt);
  EXPECT_EQ(parseU32("-0"), 0u);
  EXPECT_EQ(parseU32("red"), std::nullopt);
  EXPECT_EQ(parseU32("12px"), 12u);
}

TEST(ParseDxfCoordinate, RefusesValuesThatAreNotFinite) {
  for (const char* text : {"nan", "inf", "-inf", "1e400", "-1e999"}) {
    SCOPED_TRACE(text);
    try {
      parseDxfCoordinate(text, 20);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "non-finite DXF coordinate in group 20");
    }
  }
  EXPECT_EQ(parseDxfCoordinate("2.5", 10), 2.5);
  EXPECT_EQ(parseDxfCoordinate("x", 10), 0.0);
  EXPECT_EQ(parseDxfCoordinate("1e-400", 10), 0.0);
}

}  // namespace
}  // namespace kv
