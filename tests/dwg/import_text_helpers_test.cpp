// JSON escaping and the text forms of paths.
#include "dwg/import_text_helpers.h"

#include <gtest/gtest.h>

#include <system_error>

namespace kv {
namespace {

TEST(JsonEscape, EscapesFiveCharactersAndCopiesEverythingElse) {
  EXPECT_EQ(jsonEscape("a\tb\nc\rd\"e\\f"), "a\\tb\\nc\\rd\\\"e\\\\f");
  // The zero byte is added as a string of its own, because a string built from a plain literal
  // would end there.
  const std::string controls = std::string("\f\x01\x1F", 3) + std::string(1, '\0') + "\xC3\xA9";
  EXPECT_EQ(jsonEscape(controls), controls);
  EXPECT_EQ(jsonEscape(""), "");
}

TEST(PathText, GivesUtf8AndQuotesIt) {
  EXPECT_EQ(pathToUtf8("/drawings/caf\xC3\xA9.dxf"), "/drawings/caf\xC3\xA9.dxf");
  EXPECT_EQ(quotePathArgument("/a b/c.dwg"), "\"/a b/c.dwg\"");
}

TEST(PathText, RefusesPathsThatAreNotTextOrCannotBeQuoted) {
  // In UTF-8 the byte E9 opens a three-byte sequence, but a dot follows it, so the path is not
  // valid text.
  EXPECT_THROW(pathToUtf8("/drawings/caf\xE9.dxf"), std::system_error);
  EXPECT_THROW(quotePathArgument("/drawings/caf\xE9.dxf"), std::system_error);
  // A quote inside the path would end the quoted argument early, so it is refused rather than
  // escaped.
  EXPECT_THROW(quotePathArgument("/a\"b.dwg"), std::system_error);
}

}  // namespace
}  // namespace kv
