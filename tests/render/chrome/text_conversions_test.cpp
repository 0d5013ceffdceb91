/*
 * Checks how chrome text is converted and what becomes of malformed bytes. Both "wide" and narrow
 * results are compared as UTF-8 byte strings, so valid text must come through unchanged. Lenient
 * conversions put U+FFFD in place of bad sequences, strict ones give an empty string, and script
 * text tries UTF-8 before code page 949.
 */
#include "render/chrome/text_conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::ui {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(TextConversions, WidenAndNarrowKeepValidTextAndReplaceEachBadSequenceOnce) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // The count of replacements matters: the three bytes of an encoded surrogate give one, two stray
  // continuations give two. After a lead byte C3 the 28 is no continuation, so it is kept as "(".
  const Case cases[] = {
      {"empty", "", ""},
      {"valid", "A\xED\x95\x9C", "A\xED\x95\x9C"},
      {"bad continuation", "\xC3\x28", kReplacement + "("},
      {"encoded surrogate", "\xED\xA0\x80", kReplacement},
      {"overlong", "\xC0\x80x", kReplacement + "x"},
      {"stray continuations", "\x80\x80", kReplacement + kReplacement},
      {"truncated at the end", "ab\xE2\x82", "ab" + kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widenUtf8(c.input), c.output);
    EXPECT_EQ(narrowToUtf8(c.input), c.output);
  }
}

TEST(TextConversions, StrictConversionsGiveNothingForBadText) {
  // The empty result is also what empty input gives, so a caller can't tell failure from it by the
  // result alone.
  EXPECT_EQ(utf8ToWideStrict("\xC3\x28"), "");
  EXPECT_EQ(wideToUtf8("\xED\xA0\x80", Utf8Conversion::Strict), "");
  EXPECT_EQ(utf8ToWide("\xC3\x28", Utf8Conversion::Lenient), kReplacement + "(");
  EXPECT_EQ(utf8ToWideStrict("plain"), "plain");
}

TEST(TextConversions, ScriptTextFallsBackToTheKoreanCodePage) {
  const std::string cp949 = "\xC7\xD1\xB1\xDB";  // "한글" in code page 949
  EXPECT_EQ(widenScriptText(cp949), "\xED\x95\x9C\xEA\xB8\x80");
  EXPECT_EQ(widenUtf8(cp949).find("\xED\x95\x9C"), std::string::npos);
  EXPECT_EQ(widenScriptText("\xED\x95\x9C"), "\xED\x95\x9C");  // UTF-8 first
  // Neither UTF-8 nor code page 949 (a lone lead byte at the end): the lenient reading.
  EXPECT_EQ(widenScriptText("a\xC7"), "a" + kReplacement);
  EXPECT_EQ(widenScriptText(""), "");
}

TEST(TextConversions, AsciiOnlyDropsEveryByteFrom128Up) {
  // The literal is split because a hex escape takes in all hex digits that follow, and the E of
  // "ETE" would join \x9C. Byte 7F is 127, just under the limit, and stays.
  EXPECT_EQ(toAsciiOnly("DEL\xED\x95\x9C"
                        "ETE\x7F"),
            "DELETE\x7F");
  EXPECT_EQ(toAsciiOnly("\xC3\xA9"), "");
}

}  // namespace
}  // namespace kv::ui
