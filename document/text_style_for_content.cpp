// The text style chosen for new text by its content.
#include "document/document.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "core/encoding/utf8.h"

namespace kv {

bool isDefaultShxStyleName(std::string_view styleName) {
  std::string folded(styleName);
  // Folds ASCII letters only, independent of the locale, so "TXT.SHX" matches too. An empty name
  // counts as the default.
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded.empty() || folded == "txt.shx" || folded == "shx:txt.shx" || folded == "txt" ||
         folded == "shx:txt";
}

std::optional<std::pair<std::string, std::string>> resolveTextStyleForContent(
    std::string text, std::string styleName) {
  // Text that is not valid UTF-8 or holds a null character is refused outright.
  if (!isValidUtf8(text) || text.find('\0') != std::string::npos) return std::nullopt;
  const bool nonAscii = std::any_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // Only the default style is swapped: "Ø50" in "txt" gets the Unicode style, while "50" or any
  // other named style keeps its own.
  if (nonAscii && isDefaultShxStyleName(styleName)) styleName = kDefaultUnicodeTextStyle;
  return std::make_pair(std::move(text), std::move(styleName));
}

}  // namespace kv
