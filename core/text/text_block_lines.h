// The rough size of a text block that text boxes are estimated from when no font is at hand.
#pragma once

#include <cstddef>
#include <string_view>

namespace kv {

// A drawing's text height is the height of its capitals, and the program's font draws its
// capitals 0.74 em tall, so a text is laid out at an em of its height over that.
inline constexpr double kCapHeightEms = 0.74;
inline constexpr double kEmsPerTextHeight = 1.0 / kCapHeightEms;

// Width of one character of an estimated text box, relative to the text height: the font's
// average advance, 0.62 em.
inline constexpr double kTextCharacterWidth = 0.62 * kEmsPerTextHeight;

struct TextBlockLines {
  std::size_t lines = 1;        // line feeds plus one
  std::size_t longestLine = 0;  // in code points: bytes that are no UTF-8 continuation byte
};

TextBlockLines measureTextBlockLines(std::string_view text);

// The estimated width of the text's longest line at the height, in the same units.
double estimatedTextWidth(std::string_view text, double height);

// The lines of the text once each of its line feeds' paragraphs is wrapped at boxWidth: words
// move to a new line where they would run past it, a word wider than the box standing alone on
// its line, each character as wide as estimated. A box that is not positive wraps nothing.
std::size_t estimatedLineCount(std::string_view text, double height, double boxWidth);

}  // namespace kv
