/*
 * Estimates text extents from character counts alone, giving each character the same width. Both
 * counters skip UTF-8 continuation bytes, so a multi-byte character counts once. One measures the
 * lines as they stand, the other wraps words into a box first.
 */
#include "core/text/text_block_lines.h"

#include <algorithm>
#include <cmath>

namespace kv {

TextBlockLines measureTextBlockLines(std::string_view text) {
  TextBlockLines measured;
  std::size_t current = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x0A) {
      ++measured.lines;
      measured.longestLine = std::max(measured.longestLine, current);
      current = 0;
    } else if ((byte & 0xC0) != 0x80) {
      ++current;
    }
  }
  // The last line has no line feed to close it: "ab\nabcd" reaches its longest line, 4, only here.
  measured.longestLine = std::max(measured.longestLine, current);
  return measured;
}

double estimatedTextWidth(std::string_view text, double height) {
  return kTextCharacterWidth * height *
         static_cast<double>(measureTextBlockLines(text).longestLine);
}

std::size_t estimatedLineCount(std::string_view text, double height, double boxWidth) {
  const double room = boxWidth / (kTextCharacterWidth * height);  // characters on a line
  if (!(room > 0.0) || !std::isfinite(room)) return measureTextBlockLines(text).lines;
  // A box narrower than one character still holds one per line.
  const double characters = std::max(1.0, std::floor(room));
  std::size_t lines = 0;
  double used = 0.0;  // characters on the current line
  double word = 0.0;  // characters of the word being read
  bool blank = true;  // nothing on the current line yet
  // Greedy wrapping, where lines counts only the finished ones. With room for 5, "ab cd ef" fills
  // 2 + 1 + 2, then "ef" opens a second line.
  const auto placeWord = [&] {
    // Repeated spaces bring no word, so they count as one.
    if (word == 0.0) return;
    if (!blank && used + 1.0 + word <= characters) {
      used += 1.0 + word;
    } else {
      if (!blank) ++lines;
      used = word;
      blank = false;
    }
    word = 0.0;
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x0A || byte == ' ') {
      placeWord();
      if (byte == 0x0A) {
        ++lines;
        used = 0.0;
        blank = true;
      }
    } else if ((byte & 0xC0) != 0x80) {
      ++word;
    }
  }
  placeWord();
  return lines + 1;
}

}  // namespace kv
