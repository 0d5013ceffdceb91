/*
 * Checks the UTF-8 helpers on well-formed and broken bytes: validating a whole string, decoding
 * one character at a byte position, and measuring or cutting text in UTF-16 units. The limits are
 * in units while the text is in bytes, so the cases mix characters of one to four bytes, and
 * four-byte ones take two units.
 */
#include "core/encoding/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "abc", true},
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xED\x95\x9C", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"largest", "\xF4\x8F\xBF\xBF", true},
      {"lone C0", "\xC0", false},
      {"overlong two", "\xC1\xBF", false},
      {"overlong three", "\xE0\x9F\xBF", false},
      {"overlong four", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above range", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"truncated", "\xE2\x82", false},
      {"bad continuation", "\xE2\x28\xA1", false},
      {"lone continuation", "\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
  }
}

TEST(Utf8, DecodesOneScalarValueAtAPosition) {
  struct Case {
    const char* name;
    std::string_view bytes;
    // A byte offset, not a character index: 1 in the bytes C3 A9 lands on the continuation byte
    // and fails.
    std::size_t at;
    std::uint32_t codePoint;
    // Bytes used by the character. Failure gives 0, so a loop that advances by it must test for 0
    // or it would never move on.
    std::size_t length;
  };
  const Case cases[] = {
      {"ascii", "ab", 1, 'b', 1},
      {"two bytes", "a\xC3\xA9", 1, 0xE9, 2},
      {"three bytes", "\xED\x95\x9C", 0, 0xD55C, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"continuation", "\xC3\xA9", 1, 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0, 0},
      {"truncated at the end", "a\xF0\x9F", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Decoded decoded = decodeUtf8At(c.bytes, c.at);
    EXPECT_EQ(decoded.length, c.length);
    EXPECT_EQ(decoded.codePoint, c.codePoint);
  }
}

TEST(Utf8, CountsUtf16UnitsWithPairsAboveTheBasicPlane) {
  EXPECT_EQ(utf16UnitCount(""), 0u);
  EXPECT_EQ(utf16UnitCount("ab"), 2u);
  // Six bytes of one, two and three count as three units, one for each character.
  EXPECT_EQ(utf16UnitCount("a\xC3\xA9\xED\x95\x9C"), 3u);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(utf16UnitCount("\xF0\x9F\x98\x80"
                           "b"),
            3u);
}

TEST(Utf8, CutsAtTheLastWholeScalarValueWithinTheUnits) {
  const std::string smile = "\xF0\x9F\x98\x80";  // two units
  struct Case {
    const char* name;
    std::string text;
    std::size_t maxUnits;
    std::string prefix;
  };
  const Case cases[] = {
      {"fits whole", "ab", 2, "ab"},
      {"cut in ASCII", "abc", 2, "ab"},
      {"a pair is never split", "a" + smile, 2, "a"},
      {"a pair that fits", "a" + smile, 3, "a" + smile},
      {"three-byte Hangul counts one", "\xED\x95\x9C\xED\x95\x9C", 1, "\xED\x95\x9C"},
      {"a stray byte counts one",
       "\xFF"
       "ab",
       2,
       "\xFF"
       "a"},
      {"nothing fits", smile, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a limit of 2, an a followed by the pair keeps the a alone and leaves one unit unused. A
    // stray FF byte is kept in the prefix as it is.
    EXPECT_EQ(utf8PrefixWithinUtf16Units(c.text, c.maxUnits), c.prefix);
  }
}

}  // namespace
}  // namespace kv
