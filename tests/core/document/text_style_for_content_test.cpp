// Tests of the UTF-8 check and the text style chosen for new text.
#include <gtest/gtest.h>

#include <string>

#include "core/document/document.h"

namespace kv {
namespace {

// The refused cases sit right beside the accepted ranges. F4 8F BF BF is U+10FFFF, the last code
// point, and F4 90 80 80 would be the next. E0 9F BF spells 7FF, which fits in two bytes, so three
// are overlong.
TEST(TextStyleForContentTest, Utf8ValidityFollowsTheStandard) {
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

// The shx: prefix and the .shx ending are both optional, and an empty name counts as the default.
// Nothing is trimmed, so a trailing space makes a different name.
TEST(TextStyleForContentTest, DefaultShxNamesIgnoreCase) {
  for (const char* name : {"", "txt.shx", "TXT.SHX", "shx:txt.shx", "txt", "SHX:Txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isDefaultShxStyleName(name));
  }
  for (const char* name : {"romans.shx", "txt.shx ", "shx:romans", "ttf:txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isDefaultShxStyleName(name));
  }
}

// The style is replaced when the text has non-ASCII characters and the style is a default one;
// failing either condition, the given style comes back unchanged.
TEST(TextStyleForContentTest, NonAsciiTextInTheDefaultStyleGetsTheShippedFont) {
  const auto korean = resolveTextStyleForContent("\xED\x95\x9C", "TXT.SHX");
  ASSERT_TRUE(korean.has_value());
  EXPECT_EQ(korean->first, "\xED\x95\x9C");
  EXPECT_EQ(korean->second, kDefaultUnicodeTextStyle);

  const auto ascii = resolveTextStyleForContent("plain", "TXT.SHX");
  ASSERT_TRUE(ascii.has_value());
  EXPECT_EQ(ascii->second, "TXT.SHX");

  const auto other = resolveTextStyleForContent("\xC3\xA9", "romans.shx");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->second, "romans.shx");

  // The explicit length keeps the NUL inside the string; built from the bare literal it would end
  // after the a.
  EXPECT_FALSE(resolveTextStyleForContent(std::string("a\0b", 3), "txt.shx").has_value());
  EXPECT_FALSE(resolveTextStyleForContent("\xC0", "txt.shx").has_value());
}

}  // namespace
}  // namespace kv
