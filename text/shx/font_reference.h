// Font references of text styles ("shx:txt.shx", "romans", "arial.ttf|b1"), the SHX file name
// they stand for, big-font character codes and strict UTF-8 decoding of the text to draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shx {

enum class FontReferenceKind : std::uint8_t { unspecified = 0, shx = 1, trueType = 2 };

struct FontReference {
  std::string_view name;  // after any "shx:"/"ttf:" prefix, before the first '|', untrimmed
  FontReferenceKind kind = FontReferenceKind::unspecified;
};

FontReference parseFontReference(std::string_view reference);

// The lower-case SHX file name a reference stands for, or empty when it names none.
std::string normalizeShxFontName(std::string_view reference);

// The two-byte code of a character in the big font of that name (932, 936, 949 or 950 by file
// name), lead byte high; 0 when the font is not a known big font or the character has no code.
// Characters below 128 are their own code.
std::uint16_t bigfontCodeFor(std::uint32_t codePoint, std::string_view fontName);

// The code points of well-formed UTF-8; empty for any malformed text.
std::vector<std::uint32_t> utf8ToCodePoints(std::string_view text);

}  // namespace kv::shx
