// The character-map reader behind the coverage table generator, on hand-made fonts.
#include "text/tools/font_cmap_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {
namespace {

using Bytes = std::vector<unsigned char>;

// High byte first, as font files store numbers: 0x1234 goes out as 0x12, 0x34. The casts drop
// everything above 16 bits.
void putU16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void putU32(Bytes& out, std::uint32_t v) {
  putU16(out, v >> 16);
  putU16(out, v & 0xFFFF);
}

struct Subtable {
  std::uint16_t platform;
  std::uint16_t encoding;
  Bytes bytes;
};

// A font with a "cmap" and a "maxp" table, nothing else.
Bytes makeFont(std::uint16_t glyphCount, const std::vector<Subtable>& subtables) {
  // Twelve bytes of header and two 16-byte records put maxp at 44, and its six bytes put cmap at
  // 50. A third record would shift both.
  constexpr std::uint32_t kMaxpOffset = 12 + 2 * 16;
  constexpr std::uint32_t kCmapOffset = kMaxpOffset + 6;
  Bytes font;
  putU32(font, 0x00010000);
  putU16(font, 2);
  putU16(font, 0);
  putU16(font, 0);
  putU16(font, 0);
  // The refusal test patches bytes by position, so cmap has to stay the first record, at byte 12,
  // and maxp the second, at byte 28.
  for (const auto& [tag, offset] :
       {std::pair{"cmap", kCmapOffset}, std::pair{"maxp", kMaxpOffset}}) {
    font.insert(font.end(), tag, tag + 4);
    putU32(font, 0);  // checksum
    putU32(font, offset);
    putU32(font, 0);  // length
  }
  putU32(font, 0x00005000);
  putU16(font, glyphCount);
  putU16(font, 0);
  putU16(font, static_cast<std::uint32_t>(subtables.size()));
  // Offsets count from the start of cmap, past its 4-byte header and 8 bytes per record: a lone
  // subtable begins at 12, the first of three at 28.
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (const Subtable& s : subtables) {
    putU16(font, s.platform);
    putU16(font, s.encoding);
    putU32(font, offset);
    offset += static_cast<std::uint32_t>(s.bytes.size());
  }
  for (const Subtable& s : subtables)
    font.insert(font.end(), s.bytes.begin(), s.bytes.end());
  return font;
}

struct Segment {
  std::uint16_t start;
  std::uint16_t end;
  std::uint16_t delta;
  std::uint16_t rangeOffset;
};

// The glyph ids must follow the range offsets directly, because a segment's rangeOffset counts
// bytes from its own entry in that last array.
Bytes format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyphIds) {
  Bytes out;
  putU16(out, 4);
  putU16(out, 0);  // length, not read
  putU16(out, 0);
  putU16(out, static_cast<std::uint32_t>(segments.size() * 2));
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, 0);
  for (const Segment& s : segments)
    putU16(out, s.end);
  putU16(out, 0);
  for (const Segment& s : segments)
    putU16(out, s.start);
  for (const Segment& s : segments)
    putU16(out, s.delta);
  for (const Segment& s : segments)
    putU16(out, s.rangeOffset);
  for (const std::uint16_t g : glyphIds)
    putU16(out, g);
  return out;
}

struct Group {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t glyph;
};

Bytes format12(const std::vector<Group>& groups) {
  Bytes out;
  putU16(out, 12);
  putU16(out, 0);
  putU32(out, 0);  // length, not read
  putU32(out, 0);
  putU32(out, static_cast<std::uint32_t>(groups.size()));
  for (const Group& g : groups) {
    putU32(out, g.first);
    putU32(out, g.last);
    putU32(out, g.glyph);
  }
  return out;
}

// Controls, a glyph-array segment with a hole, glyphs past the glyph count and the end marker.
Bytes basicPlaneFont() {
  // The first delta maps 0x10..0x22 to glyphs 1..19, of which only the code points from 0x20 on
  // are expected back. The array gives 0x41..0x43 the glyphs 5, 0 and 6, where 0 means no glyph.
  // 0xE0 and 0xE1 map to 200 and 201, beyond the count of 100, and 0xFFFF plus 1 wraps to 0.
  const std::vector<Segment> segments = {
      {0x0010, 0x0022, static_cast<std::uint16_t>(-0x0F), 0},
      {0x0041, 0x0043, 0, 6},  // glyph array starts 6 bytes after this segment's entry
      {0x00E0, 0x00E1, static_cast<std::uint16_t>(200 - 0xE0), 0},
      {0xFFFF, 0xFFFF, 1, 0},
  };
  return makeFont(100, {{3, 1, format4(segments, {5, 0, 6})}});
}

void expectRanges(const std::vector<CodePointRange>& got, const std::vector<CodePointRange>& want) {
  // A size mismatch leaves this helper before the loop can index past the end of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first, want[i].first);
    EXPECT_EQ(got[i].last, want[i].last);
  }
}

std::string errorOf(const Bytes& font) {
  try {
    readFontCoverage(font);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(ReadFontCoverage, BasicPlaneMapKeepsOnlyRealGlyphs) {
  expectRanges(readFontCoverage(basicPlaneFont()), {{0x20, 0x22}, {0x41, 0x41}, {0x43, 0x43}});
}

TEST(ReadFontCoverage, FullUnicodeMapWinsAndAdjacentRangesMerge) {
  // A 0x30 in the result would betray a 16-bit map, since it maps to glyph 49, just under the
  // count of 50. Glyph 0 drops 0x41, and 0x42..0x43 joins 0x44 although glyphs 4 and 9 are not
  // consecutive.
  const Bytes font = makeFont(
      50, {{1, 0, format4({{0x30, 0x39, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})},
           {3, 1, format4({{0x30, 0x39, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})},
           {3, 10,
            format12({{0x41, 0x41, 0}, {0x42, 0x43, 3}, {0x44, 0x44, 9}, {0x1F600, 0x1F602, 1}})}});
  expectRanges(readFontCoverage(font), {{0x42, 0x44}, {0x1F600, 0x1F602}});
}

TEST(ReadFontCoverage, RefusesFontsItCannotRead) {
  Bytes truncated = basicPlaneFont();
  // Cuts off the last glyph id, the one for 0x43, so the failing read starts exactly at the new
  // end.
  truncated.resize(truncated.size() - 2);
  Bytes collection = basicPlaneFont();
  collection[0] = 't';
  collection[1] = 't';
  collection[2] = 'c';
  collection[3] = 'f';
  Bytes noCmap = basicPlaneFont();
  noCmap[12] = 'x';
  Bytes farTable = basicPlaneFont();
  farTable[12 + 16 + 8] = 0xFF;  // maxp offset 0xFF00002C
  // The far table's reason names the patched offset 4278190124 plus 4, where maxp holds its glyph
  // count. Platform 0 encoding 4 counts as a Unicode map, so its groups get checked: 0x110000 is
  // one past the last code point, and 0x42..0x41 runs backwards.
  const struct {
    const char* name;
    Bytes font;
    std::string reason;
  } cases[] = {
      {"empty", {}, "font file is truncated at offset 0"},
      {"collection", collection, "not a single-face TrueType or OpenType font"},
      {"no cmap", noCmap, "font has no cmap table"},
      {"table past the end", farTable, "font file is truncated at offset 4278190128"},
      {"mac roman only", makeFont(10, {{1, 0, format4({{0xFFFF, 0xFFFF, 1, 0}}, {})}}),
       "font has no Unicode character map"},
      {"glyph array cut", truncated,
       "font file is truncated at offset " + std::to_string(truncated.size())},
      {"group beyond Unicode", makeFont(10, {{0, 4, format12({{0x10FFFF, 0x110000, 1}})}}),
       "character map group out of order or beyond Unicode"},
      {"group out of order", makeFont(10, {{0, 4, format12({{0x42, 0x41, 1}})}}),
       "character map group out of order or beyond Unicode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c.font), c.reason);
  }
}

}  // namespace
}  // namespace kv
