// "#RRGGBB" colour text: formatting and strict parsing.
#include "core/layers/layer_color_text.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Checks colour text in both directions: numbers become a hash and six upper-case digits, and text
// becomes a number or an empty optional. The last test ties the two together by parsing what was
// formatted.
TEST(FormatColorHex, SixUpperCaseDigitsOfTheLow24Bits) {
  EXPECT_EQ(formatColorHex(0x12AB0F), "#12AB0F");
  EXPECT_EQ(formatColorHex(0), "#000000");
  EXPECT_EQ(formatColorHex(0xFFFFFF), "#FFFFFF");
  // The top byte 0xFF is dropped rather than printed as two more digits.
  EXPECT_EQ(formatColorHex(0xFF00FF01), "#00FF01");
}

TEST(ParseColorHex, AcceptsSixDigitsWithAnOptionalHash) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> expected;
  };
  // "+12345", "-12345" and "0x1234" are six characters long, so a length check alone would let
  // them through.
  const Case cases[] = {
      {"#a0B1c2", 0xA0B1C2},     {"a0B1c2", 0xA0B1C2},       {"#000000", 0x000000},
      {"#FFFFFF", 0xFFFFFF},     {"#12345", std::nullopt},   {"1234567", std::nullopt},
      {"#12G456", std::nullopt}, {"##123456", std::nullopt}, {"", std::nullopt},
      {"#", std::nullopt},       {"+12345", std::nullopt},   {"-12345", std::nullopt},
      {" 123456", std::nullopt}, {"0x1234", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseColorHex(c.text), c.expected);
  }
}

TEST(ParseColorHex, ReadsBackEveryFormattedColour) {
  // The values stay within 24 bits, because formatting would drop anything above.
  for (const std::uint32_t rgb : {0x000000u, 0x0F0F0Fu, 0x123456u, 0xABCDEFu, 0xFFFFFFu}) {
    EXPECT_EQ(parseColorHex(formatColorHex(rgb)), rgb);
  }
}

}  // namespace
}  // namespace kv
