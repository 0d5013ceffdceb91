// Hex: lower-case encoding, strict decoding of lower case or of either, and the digest shape.
#include "core/hash/hex.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Hex, EncodesLowerCaseHighNibbleFirst) {
  // The length is passed explicitly because the third byte is zero and would otherwise end the
  // string.
  EXPECT_EQ(hexEncodeLower(std::string_view("\x0a\xff\x00\x7f", 4)), "0aff007f");
  EXPECT_EQ(hexEncodeLower(std::string_view()), "");
}

TEST(Hex, DecodesOnlyEvenLowerCaseText) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Empty text is valid and decodes to an empty string, which is distinct from the nullopt that
  // marks refused text.
  const Case cases[] = {
      {"0aff", std::string("\x0a\xff", 2)},
      {"", std::string()},
      {"0aFF", std::nullopt},  // upper case
      {"abc", std::nullopt},   // odd length
      {"0g", std::nullopt},
      {" 0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeHex(c.text), c.bytes);
  }
  // The explicit 5 keeps the leading zero byte. The bytes from 0x80 up check that a signed char
  // does not spoil the digits.
  const std::string all(reinterpret_cast<const char*>(u8"\x00\x01\x80\xfe\xff"), 5);
  EXPECT_EQ(decodeHex(hexEncodeLower(all)), all);
}

TEST(Hex, DecodesEitherCaseWhereTheFormatAllowsIt) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Only the letter case is relaxed: "0aFF", which decodeHex refuses, is accepted, while odd
  // lengths and other characters still fail.
  const Case cases[] = {
      {"0aFF", std::string("\x0a\xff", 2)},
      {"Ab01", std::string("\xab\x01", 2)},
      {"", std::string()},
      {"ABC", std::nullopt},  // odd length
      {"0G", std::nullopt},
      {"0 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decodeHexEitherCase(c.text), c.bytes);
  }
}

TEST(Hex, RecognisesSha256Digests) {
  const std::string digest(64, 'e');
  EXPECT_TRUE(isSha256Hex(digest));
  EXPECT_TRUE(isSha256Hex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'e')));
  EXPECT_FALSE(isSha256Hex(std::string(65, 'e')));
  // Upper case is refused, so a digest has just one accepted spelling.
  EXPECT_FALSE(isSha256Hex(std::string(64, 'E')));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'e') + "g"));
}

TEST(Hex16, IsSixteenLowerCaseDigitsZeroPadded) {
  // The fixed width makes text order agree with numeric order.
  EXPECT_EQ(hex16(0), "0000000000000000");
  EXPECT_EQ(hex16(255), "00000000000000ff");
  EXPECT_EQ(hex16(0xFEDCBA9876543210ull), "fedcba9876543210");
  EXPECT_EQ(hex16(~std::uint64_t{0}), "ffffffffffffffff");
}

}  // namespace
}  // namespace kv
