// Tests of the text style chosen for new text.
#include <gtest/gtest.h>

#include <string>

#include "document/document.h"

namespace kv {
namespace {

// An empty name counts as the default style, and so does txt in mixed letter case, with or without
// the shx: prefix or the .shx ending. A trailing space or a ttf: prefix already makes it another
// style.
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

TEST(TextStyleForContentTest, NonAsciiTextInTheDefaultStyleGetsTheShippedFont) {
  const auto korean = resolveTextStyleForContent("\xED\x95\x9C", "TXT.SHX");
  ASSERT_TRUE(korean.has_value());
  EXPECT_EQ(korean->first, "\xED\x95\x9C");
  EXPECT_EQ(korean->second, kDefaultUnicodeTextStyle);

  const auto ascii = resolveTextStyleForContent("plain", "TXT.SHX");
  ASSERT_TRUE(ascii.has_value());
  EXPECT_EQ(ascii->second, "TXT.SHX");

  // A style other than the default is kept even for non-ASCII text.
  const auto other = resolveTextStyleForContent("\xC3\xA9", "romans.shx");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->second, "romans.shx");

  // The length is passed because a bare literal would end at the NUL. Neither an embedded NUL nor
  // malformed UTF-8 yields a result.
  EXPECT_FALSE(resolveTextStyleForContent(std::string("a\0b", 3), "txt.shx").has_value());
  EXPECT_FALSE(resolveTextStyleForContent("\xC0", "txt.shx").has_value());
}

}  // namespace
}  // namespace kv
