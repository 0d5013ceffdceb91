// Reads which code points a TrueType or OpenType font has glyphs for, from its character map.
#pragma once

#include <span>
#include <vector>

#include "text/display_font_coverage.h"

namespace kv {

// Font files larger than this are not display fonts; refuse them rather than read them whole.
inline constexpr std::size_t kMaxFontFileBytes = 256u << 20;

// The covered code points as sorted, merged inclusive ranges. A code point counts when the
// font's Unicode character map (format 12 preferred, else format 4) sends it to a glyph other
// than glyph 0 and below the glyph count of the "maxp" table. Control characters (U+0000-U+001F,
// U+007F-U+009F) are left out: fonts map them to empty placeholder glyphs, not to anything a text
// run could show. Throws std::runtime_error on a font it cannot read.
std::vector<CodePointRange> readFontCoverage(std::span<const unsigned char> font);

}  // namespace kv
