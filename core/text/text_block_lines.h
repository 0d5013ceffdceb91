// The rough size of a text block that text boxes are estimated from when no font is at hand.
#pragma once

#include <cstddef>
#include <string_view>

namespace kv {

// Width of one character of an estimated text box, relative to the text height.
inline constexpr double kTextCharacterWidth = 0.62;

struct TextBlockLines {
  std::size_t lines = 1;        // line feeds plus one
  std::size_t longestLine = 0;  // in code points: bytes that are no UTF-8 continuation byte
};

TextBlockLines measureTextBlockLines(std::string_view text);

// The estimated width of the text's longest line at the height, in the same units.
double estimatedTextWidth(std::string_view text, double height);

}  // namespace kv
