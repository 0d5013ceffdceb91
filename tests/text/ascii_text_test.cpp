#include "text/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiText, LowerCasesOnlyAsciiLetters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"SkewX", "skewx"},
      {"AZaz@[`{09", "azaz@[`{09"},
      // U+00C4 and U+0130 in UTF-8: the bytes above 127 must come through untouched.
      {"\xC3\x84X\xC4\xB0", "\xC3\x84x\xC4\xB0"},
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::toLowerAscii(c.in), c.out) << c.in;
}

}  // namespace
