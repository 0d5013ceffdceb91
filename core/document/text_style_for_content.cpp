// The UTF-8 check and the text style chosen for new text by its content.
#include "core/document/document.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

namespace kv {

// Walks the text one sequence at a time. The lead byte fixes the length and narrows the range of
// the second byte, so a bad form is refused without computing its value. Empty text passes.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // Since i is below size, the subtraction cannot wrap, and a passing test keeps text[i + k]
    // inside the view.
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xBF;
      if (byte < min || byte > max) return false;
    }
    i += length;
  }
  return true;
}

// Folds only A to Z, so the locale has no say. An empty name counts as the default.
bool isDefaultShxStyleName(std::string_view styleName) {
  std::string folded(styleName);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded.empty() || folded == "txt.shx" || folded == "shx:txt.shx" || folded == "txt" ||
         folded == "shx:txt";
}

std::optional<std::pair<std::string, std::string>> resolveTextStyleForContent(
    std::string text, std::string styleName) {
  // NUL is valid UTF-8, so it needs a test of its own.
  if (!isValidUtf8(text) || text.find('\0') != std::string::npos) return std::nullopt;
  const bool nonAscii = std::any_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // For example, "é" in "TXT.SHX" switches to kDefaultUnicodeTextStyle, while "abc" keeps
  // "TXT.SHX" and "é" in any other style keeps that style.
  if (nonAscii && isDefaultShxStyleName(styleName)) styleName = kDefaultUnicodeTextStyle;
  return std::make_pair(std::move(text), std::move(styleName));
}

}  // namespace kv
