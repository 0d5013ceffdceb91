#include "core/text/text_block_lines.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MeasureTextBlockLines, CountsLineFeedsAndCodePointsOfTheLongestLine) {
  const struct {
    const char* text;
    std::size_t lines;
    std::size_t longest;
  } cases[] = {{"", 1, 0},
               {"AB", 1, 2},
               {"AB\nCDE\n", 3, 3},
               // Two-byte and three-byte characters count once each.
               {"\xC3\xA9\xE2\x8C\x80x", 1, 3},
               {"\n\n", 3, 0}};
  for (const auto& c : cases) {
    const TextBlockLines measured = measureTextBlockLines(c.text);
    EXPECT_EQ(measured.lines, c.lines) << c.text;
    EXPECT_EQ(measured.longestLine, c.longest) << c.text;
  }
}

}  // namespace
}  // namespace kv
