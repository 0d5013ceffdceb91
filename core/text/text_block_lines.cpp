#include "core/text/text_block_lines.h"

#include <algorithm>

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
  measured.longestLine = std::max(measured.longestLine, current);
  return measured;
}

double estimatedTextWidth(std::string_view text, double height) {
  return kTextCharacterWidth * height *
         static_cast<double>(measureTextBlockLines(text).longestLine);
}

}  // namespace kv
