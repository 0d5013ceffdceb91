// Which code points each of the program's two display fonts has a glyph for.
#pragma once

#include <cstdint>
#include <span>

namespace kv {

// An inclusive range of code points.
struct CodePointRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// Both tables are generated from the shipped font files by text/tools/font_coverage_gen and are
// sorted ascending and non-overlapping.
// NanumGothic (fonts-nanum), the primary display font: 3472 ranges, 17,634 code points from
// U+0020 to U+FFE6. Its largest ranges are U+AC00-U+D7A3 (Hangul syllables), U+F900-U+FA0B,
// U+0020-U+007E, U+3131-U+318E and U+FF01-U+FF5E; besides Latin, Greek, Cyrillic, jamo and kana
// it holds about 4,900 ideographs.
// osifont (fonts-osifont), the drafting font: 268 ranges, 857 code points from U+0020 to U+FF0C.
// It begins U+0020-U+007E, U+00A0-U+00A4, U+00A7, U+00A9, U+00AB, U+00AE, U+00B0-U+00B7 and
// holds among others U+2300 (diameter sign), U+2205, U+2220, U+2260-U+2261, U+2264-U+2265, the
// combining marks U+0301-U+0302 and U+0304 ..., some kana and ideographs and the private-use
// point U+F6C3. U+00B0 and U+00B1 lie in both tables; U+2300, U+2205 and U+0301 in the osifont
// table alone.
extern const std::span<const CodePointRange> nanumGothicCoverage;
extern const std::span<const CodePointRange> osifontCoverage;

// Bisection for the first range whose last is not below codePoint.
inline bool coverageContains(std::span<const CodePointRange> table, std::uint32_t codePoint) {
  std::size_t low = 0;
  std::size_t high = table.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (table[mid].last < codePoint) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < table.size() && table[low].first <= codePoint;
}

}  // namespace kv
