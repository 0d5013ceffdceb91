/*
 * Checks that upper-casing changes ASCII letters alone, and that hex handles are brought to one
 * spelling.
 */
#include "core/text/ascii_upper.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(AsciiUpperCopy, UpperCasesOnlyAsciiLetters) {
  EXPECT_EQ(asciiUpperCopy("Layer-0 a_z"), "LAYER-0 A_Z");
  // UTF-8 bytes and punctuation next to the letter range ('`', '{') pass through unchanged.
  EXPECT_EQ(asciiUpperCopy("\xC3\xA4`{"), "\xC3\xA4`{");
  // The explicit lengths keep the NUL and the letter after it in both strings.
  EXPECT_EQ(asciiUpperCopy(std::string("a\0b", 3)), std::string("A\0B", 3));
}

// One prefix goes first, then leading zeros, but a last zero stays: "0x0" gives "0".
TEST(NormalizeHexDigits, CanonicalFormOfHandles) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"0x00ff", "FF"}, {"0X1a", "1A"}, {"000", "0"},   {"0x", ""},     {"0", "0"},
      {"", ""},         {"1a", "1A"},   {"x12", "X12"}, {"00x1", "X1"}, {"0x0", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeHexDigits(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace kv
