// Reads which code points a TrueType or OpenType font has glyphs for, from its character map.
#include "text/tools/font_cmap_reader.h"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace kv {
namespace {

// The highest Unicode scalar value; character maps may claim more, which is refused.
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// Big-endian reads with a bounds check before every access.
class FontCursor {
 public:
  // Holds only a view, so the font bytes must outlive the cursor.
  explicit FontCursor(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::uint32_t u16(std::size_t offset) const { return read(offset, 2); }
  std::uint32_t u32(std::size_t offset) const { return read(offset, 4); }

 private:
  std::uint32_t read(std::size_t offset, std::size_t width) const {
    // Written as a subtraction after the offset test so that a huge offset taken from the font
    // can't wrap offset + width round to a small number.
    if (offset > bytes_.size() || bytes_.size() - offset < width) {
      throw std::runtime_error("font file is truncated at offset " + std::to_string(offset));
    }
    std::uint32_t value = 0;
    // The most significant byte comes first: 01 02 gives 0x0102.
    for (std::size_t i = 0; i < width; ++i)
      value = (value << 8) | bytes_[offset + i];
    return value;
  }

  std::span<const unsigned char> bytes_;
};

// Packs four characters in the order u32 reads them, so "OTTO" equals 0x4F54544F. Going through
// uint8_t stops a negative char from spreading its sign bits over the other bytes.
std::uint32_t tagValue(const char (&tag)[5]) {
  return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16) |
         (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
}

// Offset of the table with the given tag; throws when the font has none.
std::size_t findTable(const FontCursor& font, const char (&tag)[5]) {
  const std::uint32_t version = font.u32(0);
  if (version != 0x00010000 && version != tagValue("OTTO") && version != tagValue("true")) {
    throw std::runtime_error("not a single-face TrueType or OpenType font");
  }
  const std::uint32_t tables = font.u16(4);
  for (std::uint32_t i = 0; i < tables; ++i) {
    // Table records follow the 12-byte font header and take 16 bytes each; the table's offset from
    // the start of the file sits 8 bytes in.
    const std::size_t record = 12 + std::size_t{i} * 16;
    if (font.u32(record) == tagValue(tag)) return font.u32(record + 8);
  }
  throw std::runtime_error(std::string("font has no ") + tag + " table");
}

// The subtable that maps all of Unicode if there is one, else the one for the basic plane.
std::size_t findUnicodeSubtable(const FontCursor& font, std::size_t cmap) {
  const std::uint32_t count = font.u16(cmap + 2);
  std::size_t basic = 0;
  bool haveBasic = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t record = cmap + 4 + std::size_t{i} * 8;
    const std::uint32_t platform = font.u16(record);
    const std::uint32_t encoding = font.u16(record + 2);
    // Subtable offsets count from the start of the cmap table, not from the start of the file.
    const std::size_t subtable = cmap + font.u32(record + 4);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    const std::uint32_t format = font.u16(subtable);
    // Format 12 wins at once, even after a format 4 table was noted. Among format 4 tables the
    // first is kept, and Unicode records in other formats are passed over.
    if (format == 12) return subtable;
    if (format == 4 && !haveBasic) {
      basic = subtable;
      haveBasic = true;
    }
  }
  if (!haveBasic) throw std::runtime_error("font has no Unicode character map");
  return basic;
}

bool isControl(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void addCovered(std::set<std::uint32_t>& out, std::uint32_t cp, std::uint64_t glyph,
                std::uint32_t glyphCount) {
  // Glyph 0 is the font's "missing glyph", so a mapping to it means no coverage.
  if (glyph != 0 && glyph < glyphCount && !isControl(cp)) out.insert(cp);
}

// Format 4 keeps four parallel arrays of 16-bit values, one element per segment. The header stores
// twice the segment count, hence the division.
void readFormat4(const FontCursor& font, std::size_t sub, std::uint32_t glyphCount,
                 std::set<std::uint32_t>& out) {
  const std::size_t segments = font.u16(sub + 6) / 2;
  const std::size_t ends = sub + 14;
  const std::size_t starts = ends + segments * 2 + 2;  // after the reserved pad
  const std::size_t deltas = starts + segments * 2;
  const std::size_t rangeOffsets = deltas + segments * 2;
  for (std::size_t s = 0; s < segments; ++s) {
    const std::uint32_t end = font.u16(ends + s * 2);
    const std::uint32_t start = font.u16(starts + s * 2);
    const std::uint32_t delta = font.u16(deltas + s * 2);
    const std::uint32_t rangeOffset = font.u16(rangeOffsets + s * 2);
    // 0xFFFF ends the last segment and is never a character.
    for (std::uint32_t cp = start; cp <= end && cp != 0xFFFF; ++cp) {
      std::uint32_t glyph = 0;
      if (rangeOffset == 0) {
        // Glyph arithmetic is modulo 65536, which lets delta act as a negative number: 0x41 +
        // 0xFFC3 = 0x10004, masked to glyph 4.
        glyph = (cp + delta) & 0xFFFF;
      } else {
        // The offset counts from the position of the segment's own range-offset entry.
        glyph = font.u16(rangeOffsets + s * 2 + rangeOffset + (cp - start) * 2);
        // A 0 in the glyph array already means "missing"; adding delta would turn it into a real
        // glyph number.
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      addCovered(out, cp, glyph, glyphCount);
    }
  }
}

// Each 12-byte group maps a run of code points to consecutive glyphs, counted up from the group's
// first glyph.
void readFormat12(const FontCursor& font, std::size_t sub, std::uint32_t glyphCount,
                  std::set<std::uint32_t>& out) {
  const std::uint32_t groups = font.u32(sub + 12);
  for (std::uint32_t g = 0; g < groups; ++g) {
    const std::size_t group = sub + 16 + std::size_t{g} * 12;
    const std::uint32_t first = font.u32(group);
    const std::uint32_t last = font.u32(group + 4);
    const std::uint32_t glyph = font.u32(group + 8);
    // The upper limit also ensures that cp <= last eventually fails; with last at 0xFFFFFFFF the
    // 32-bit counter would wrap and never stop.
    if (first > last || last > kMaxCodePoint) {
      throw std::runtime_error("character map group out of order or beyond Unicode");
    }
    for (std::uint32_t cp = first; cp <= last; ++cp) {
      // The sum is 64-bit so that it can't wrap: from glyph 0xFFFFFFFE, the fourth code point
      // would otherwise land on glyph 1 and count as covered.
      addCovered(out, cp, std::uint64_t{glyph} + (cp - first), glyphCount);
    }
  }
}

}  // namespace

// Needs the "maxp" and "cmap" tables; a missing one throws. The points pass through a set, so
// overlapping or unsorted segments and groups still come out ordered and without duplicates.
std::vector<CodePointRange> readFontCoverage(std::span<const unsigned char> bytes) {
  if (bytes.size() > kMaxFontFileBytes) throw std::runtime_error("font file is too large");
  const FontCursor font(bytes);
  const std::uint32_t glyphCount = font.u16(findTable(font, "maxp") + 4);
  const std::size_t sub = findUnicodeSubtable(font, findTable(font, "cmap"));
  std::set<std::uint32_t> points;
  if (font.u16(sub) == 12) {
    readFormat12(font, sub, glyphCount, points);
  } else {
    readFormat4(font, sub, glyphCount, points);
  }
  std::vector<CodePointRange> ranges;
  for (const std::uint32_t cp : points) {
    // Extends the current range when cp follows directly: 41, 42, 44 become {41, 42} and {44, 44}.
    if (!ranges.empty() && ranges.back().last + 1 == cp) {
      ranges.back().last = cp;
    } else {
      ranges.push_back({cp, cp});
    }
  }
  return ranges;
}

}  // namespace kv
