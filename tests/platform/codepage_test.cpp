// Strict code-page conversion: exact characters in both directions, errors instead of guesses.
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

TEST(CodePage, DecodesAndEncodesEveryListedCodePage) {
  struct Case {
    std::uint32_t codePage;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {437, "\x82", "\xC3\xA9"},          // e acute
      {850, "\x9D", "\xC3\x98"},          // O stroke
      {866, "\x80", "\xD0\x90"},          // Cyrillic A
      {874, "\xA1", "\xE0\xB8\x81"},      // Thai ko kai
      {932, "\x82\xA0", "\xE3\x81\x82"},  // hiragana a
      {936, "\xC4\xE3", "\xE4\xBD\xA0"},  // ni
      {949, "\xB0\xA1", "\xEA\xB0\x80"},  // ga
      {950, "\xA4\xA4", "\xE4\xB8\xAD"},  // zhong
      {1250, "\x8A", "\xC5\xA0"},         // S caron
      {1251, "\xC0", "\xD0\x90"},         // Cyrillic A
      {1252, "\xE9", "\xC3\xA9"},         // e acute
      {1253, "\xC1", "\xCE\x91"},         // Alpha
      {1254, "\xF0", "\xC4\x9F"},         // g breve
      {1255, "\xE0", "\xD7\x90"},         // alef
      {1256, "\xC7", "\xD8\xA7"},         // alef
      {1257, "\xC0", "\xC4\x84"},         // A ogonek
      {1258, "\xE0", "\xC3\xA0"},         // a grave
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_TRUE(isConvertibleCodePage(c.codePage));
    std::string decoded;
    ASSERT_TRUE(decodeCodePage(c.bytes, c.codePage, decoded));
    EXPECT_EQ(decoded, c.utf8);
    std::string encoded;
    ASSERT_TRUE(encodeCodePage(c.utf8, c.codePage, encoded));
    EXPECT_EQ(encoded, c.bytes);
  }
}

TEST(CodePage, RefusesWhatHasNoExactCounterpart) {
  std::string out = "kept";
  // A lone Shift-JIS lead byte is an incomplete character.
  EXPECT_FALSE(decodeCodePage("\x82", 932, out));
  // 0x81 is unassigned in code page 1252.
  EXPECT_FALSE(decodeCodePage("a\x81", 1252, out));
  // A Cyrillic letter has no Western European byte; no look-alike is substituted.
  EXPECT_FALSE(encodeCodePage("\xD0\x90", 1252, out));
  // Bytes that are not UTF-8 cannot be encoded.
  EXPECT_FALSE(encodeCodePage("\xE9", 1252, out));
  // Unknown code pages, UTF-8 included, are not for this converter.
  EXPECT_FALSE(decodeCodePage("a", 1200, out));
  EXPECT_FALSE(isConvertibleCodePage(65001));
  EXPECT_EQ(out, "kept");
}

TEST(CodePage, ConvertsLongValuesAndEmptyInput) {
  const std::string bytes(10000, '\xE9');
  std::string decoded;
  ASSERT_TRUE(decodeCodePage(bytes, 1252, decoded));
  EXPECT_EQ(decoded.size(), 20000u);
  std::string empty = "x";
  ASSERT_TRUE(decodeCodePage("", 1252, empty));
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace kv::platform
