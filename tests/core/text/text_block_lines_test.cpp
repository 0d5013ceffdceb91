/*
 * Checks two measures of a text block: measureTextBlockLines counts lines and the code points of
 * the longest one, and estimatedLineCount adds the breaks made by wrapping words at a box width.
 * Without a finite, non-zero box width, line feeds alone make lines.
 */
#include "core/text/text_block_lines.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

// Lines are line feeds plus one, so "AB\nCDE\n" has three, the last one empty, and even an empty
// text has one.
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

// Height 1: a character is kTextCharacterWidth wide, so a box of ten characters' width holds ten.
TEST(EstimatedLineCount, WrapsEachParagraphAtTheBox) {
  const double ten = 10 * kTextCharacterWidth;
  // The blank between words takes up width: "aaaa bbbbb" is 4 + 1 + 5 = 10 characters and fits,
  // while one more b makes 11 and wraps. "aa bb cc" takes 8, and " dd" would make 11, so six such
  // words need two lines.
  const struct {
    const char* name;
    const char* text;
    double boxWidth;
    std::size_t lines;
  } cases[] = {
      {"no box: line feeds only", "aaaa bbbb cccc\nd", 0.0, 2},
      {"box not finite", "aaaa bbbb cccc", std::numeric_limits<double>::infinity(), 1},
      {"fits exactly", "aaaa bbbbb", ten, 1},
      {"the next word moves down", "aaaa bbbbbb", ten, 2},
      {"several words a line", "aa bb cc dd ee ff", ten, 2},
      {"a long word stands alone, unbroken", "abcdefghijklmnopqrstuvwxy", ten, 1},
      {"after a long word the rest starts a line", "abcdefghijkl mn", ten, 2},
      {"before a long word the line ends", "mn abcdefghijkl", ten, 2},
      {"each paragraph wraps on its own", "aaaa bbbbbb\ncc", ten, 3},
      {"runs of blanks separate once", "aaaa     bbbbb", ten, 1},
      {"an empty paragraph is a line", "a\n\nb", ten, 3},
      {"empty text", "", ten, 1},
      {"a box narrower than a character holds a word a line", "abc d", 0.1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(estimatedLineCount(c.text, 1.0, c.boxWidth), c.lines);
  }
}

}  // namespace
}  // namespace kv
