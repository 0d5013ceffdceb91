// Glyph lookup through format 4 and 12 cmaps, the glyph registry with its CIDs and widths,
// text encoding, and the three buffers the writer embeds.
#include "plot/pdf/pdf_embedded_font.h"

#include <gtest/gtest.h>

#include "plot/pdf/pdf_glyph_registry.h"
#include "plot/pdf/pdf_text_code_points.h"
#include "plot/pdf/sfnt_font_parser.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/sfnt_builder.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::buildSfnt;
using test::cmapFormat12;
using test::cmapFormat4;
using test::SfntSpec;

// The font's bytes are held in memory, where some tests patch them, so the returned font can
// outlive the temporary file.
PdfEmbeddedFont loadFont(const SfntSpec& spec) {
  test::TempDir dir;
  test::writeBytes(dir / "f.ttf", buildSfnt(spec));
  PdfEmbeddedFont font;
  std::string error;
  EXPECT_TRUE(parseSfntFont(font, dir / "f.ttf", &error)) << error;
  return font;
}

std::string lookupError(const PdfEmbeddedFont& font, std::uint32_t c) {
  std::uint16_t gid = 0, advance = 0;
  // The placeholder comes back unchanged when a lookup fails without setting a message, which
  // tells that case from a wrong message.
  std::string error = "<no message>";
  EXPECT_FALSE(font.lookupGlyph(c, gid, advance, &error));
  return error;
}

TEST(PdfEmbeddedFontLookup, Format4MapsByDeltaOrGlyphArray) {
  SfntSpec spec;
  spec.numGlyphs = 50;
  // Three advances serve 50 glyphs: glyph 1 has 200, and glyphs from 2 upwards share the last
  // value, 300.
  spec.advances = {100, 200, 300};
  // Each segment gives first code, last code, delta and an optional glyph array. Deltas are added
  // modulo 65536: 0x41 + 0xFFC0 is 0x10001, so glyph 1, while 0x70 + 0xFF90 wraps to 0. With an
  // array, the delta is added to the entry found, so 10 + 5 gives 15, but an entry of 0 stays
  // missing.
  spec.cmaps = {{3, 1,
                 cmapFormat4({{0x41, 0x43, 0xFFC0, {}},      // A..C -> 1..3
                              {0x61, 0x63, 5, {10, 0, 40}},  // a -> 15, b unmapped
                              {0x70, 0x70, 0xFF90, {}}})}};  // p -> 0: missing
  const PdfEmbeddedFont font = loadFont(spec);
  struct Case {
    std::uint32_t c;
    std::uint16_t gid, advance;
  };
  for (const Case& c :
       {Case{0x41, 1, 200}, Case{0x43, 3, 300}, Case{0x61, 15, 300}, Case{0x63, 45, 300}}) {
    SCOPED_TRACE(c.c);
    std::uint16_t gid = 0, advance = 0;
    ASSERT_TRUE(font.lookupGlyph(c.c, gid, advance));
    EXPECT_EQ(gid, c.gid);
    EXPECT_EQ(advance, c.advance);
  }
  EXPECT_EQ(lookupError(font, 0x62), "PDF Unicode fallback font lacks glyph U+62");
  EXPECT_EQ(lookupError(font, 0x70), "PDF Unicode fallback font lacks glyph U+70");
  EXPECT_EQ(lookupError(font, 0x5A), "PDF Unicode fallback font lacks glyph U+5A");
  EXPECT_EQ(lookupError(font, 0x1F600), "PDF Unicode fallback font lacks glyph U+1F600");
}

TEST(PdfEmbeddedFontLookup, Format12SearchesGroupsAndChecksGlyphRange) {
  SfntSpec spec;
  spec.numGlyphs = 300;
  // Each group gives first code, last code and the glyph of the first code. So 0x7E maps to 1 +
  // (0x7E - 0x20) = 95. With 300 glyphs the highest id is 299, which puts the last group's glyph
  // 300 out of range.
  spec.cmaps = {{3, 10,
                 cmapFormat12({{0x20, 0x7E, 1},
                               {0xAC00, 0xAC10, 100},
                               {0x1F600, 0x1F601, 200},
                               {0x1F700, 0x1F700, 300}})}};  // beyond numGlyphs
  const PdfEmbeddedFont font = loadFont(spec);
  for (const auto& [c, expected] :
       {std::pair{0x20u, 1}, {0x7Eu, 95}, {0xAC05u, 105}, {0x1F601u, 201}}) {
    SCOPED_TRACE(c);
    std::uint16_t gid = 0, advance = 0;
    ASSERT_TRUE(font.lookupGlyph(c, gid, advance));
    EXPECT_EQ(gid, expected);
    EXPECT_EQ(advance, 500);
  }
  // These probe the codes next to the group edges, where a search is most easily off by one, then
  // the group whose glyph is out of range, and last the highest Unicode code point.
  for (const std::uint32_t c : {0x1Fu, 0x7Fu, 0xABFFu, 0x1F602u, 0x1F700u, 0x10FFFFu}) {
    SCOPED_TRACE(c);
    EXPECT_NE(lookupError(font, c).find("lacks glyph U+"), std::string::npos);
  }
}

TEST(PdfEmbeddedFontLookup, StructuralFaultsFailWithoutAMessage) {
  SfntSpec twelve;
  twelve.cmaps = {{3, 10, cmapFormat12({{0x41, 0x41, 1}})}};
  PdfEmbeddedFont font = loadFont(twelve);
  // Offset 15 is the low byte of the big-endian group count. Two groups need 16 + 2 * 12 = 40
  // bytes, but the subtable has 28. The unchanged error text sets a damaged table apart from a
  // glyph that is merely absent.
  font.bytes[font.cmapOffset + 15] = 2;  // two groups in a subtable that holds one
  std::uint16_t gid = 0, advance = 0;
  std::string error = "untouched";
  EXPECT_FALSE(font.lookupGlyph(0x41, gid, advance, &error));
  EXPECT_EQ(error, "untouched");

  PdfEmbeddedFont four = loadFont({});
  four.bytes[four.cmapOffset + 7] = 3;  // odd segCountX2
  EXPECT_FALSE(four.lookupGlyph(0x41, gid, advance, &error));
  // The value 40 means 20 segments, whose four arrays would need 16 + 8 * 20 = 176 bytes.
  four.bytes[four.cmapOffset + 7] = 40;  // arrays beyond the subtable
  EXPECT_FALSE(four.lookupGlyph(0x41, gid, advance, &error));
  EXPECT_EQ(error, "untouched");

  SfntSpec ranged;
  ranged.cmaps = {{3, 1, cmapFormat4({{0x61, 0x61, 0, {7}}})}};
  PdfEmbeddedFont array = loadFont(ranged);
  ASSERT_TRUE(array.lookupGlyph(0x61, gid, advance));
  EXPECT_EQ(gid, 7);
  // idRangeOffset pointing past the subtable.
  const std::size_t rangeOffsetEntry = array.cmapOffset + 16 + 3 * 4;
  // This is the high byte of the first segment's offset, so the glyph array now seems to start at
  // least 0x4000 bytes further on. The same lookup succeeded just before the patch.
  array.bytes[rangeOffsetEntry] = 0x40;
  EXPECT_FALSE(array.lookupGlyph(0x61, gid, advance, &error));
  EXPECT_EQ(error, "untouched");
}

TEST(PdfGlyphRegistry, TrueTypeCidsFollowFirstUseAndCffCidsAreGlyphIds) {
  PdfEmbeddedFont font = loadFont({});  // ' '..'~' -> glyph c - 29
  ASSERT_TRUE(registerPdfTextGlyphs(font, "BA"));
  ASSERT_TRUE(registerPdfTextGlyphs(font, "CAB"));
  ASSERT_EQ(font.glyphs.size(), 3u);
  EXPECT_EQ(font.glyphs.at('B').cid, 1);
  EXPECT_EQ(font.glyphs.at('A').cid, 2);
  EXPECT_EQ(font.glyphs.at('C').cid, 3);
  EXPECT_EQ(font.glyphs.at('C').gid, 'C' - 29);
  // Two big-endian bytes per CID, starting with CID 0: then B is 0x25, A is 0x24 and C is 0x26.
  // The explicit length 8 is needed because the literal contains NULs.
  EXPECT_EQ(font.cidToGidMap(), std::string("\0\0\0\x25\0\x24\0\x26", 8));
  EXPECT_EQ(font.widthArray(), "1 [500] 2 [500] 3 [500] ");

  std::string hex = "old";
  ASSERT_TRUE(font.encodeText("CAB", hex));
  EXPECT_EQ(hex, "000300020001");

  SfntSpec cffSpec;
  cffSpec.version = 0x4F54544F;
  PdfEmbeddedFont cff = loadFont(cffSpec);
  ASSERT_TRUE(registerPdfTextGlyphs(cff, "BA"));
  EXPECT_EQ(cff.glyphs.at('B').cid, 'B' - 29);
  EXPECT_EQ(cff.glyphs.at('A').cid, 'A' - 29);
  EXPECT_EQ(cff.cidToGidMap(), "");
  // Widths are listed by CID, so A (36) precedes B (37) although B was registered first. No
  // CID-to-glyph map is needed, as the two numbers are equal.
  EXPECT_EQ(cff.widthArray(), "36 [500] 37 [500] ");
  ASSERT_TRUE(cff.encodeText("AB", hex));
  EXPECT_EQ(hex, "00240025");
}

TEST(PdfGlyphRegistry, WidthsAreRoundedToThousandthsOfAnEm) {
  SfntSpec spec;
  spec.unitsPerEm = 2048;
  spec.numGlyphs = 10;
  // Glyph 0 takes the first value, so A has 1229: 1229 * 1000 / 2048 is 600.1, giving 600. B's
  // 1026 gives 500.98, which truncation would turn into 500, and C's 1 gives 0.49, so 0.
  spec.advances = {0, 1229, 1026, 1};
  spec.cmaps = {{3, 1, cmapFormat4({{0x41, 0x43, 0xFFC0, {}}})}};
  PdfEmbeddedFont font = loadFont(spec);
  ASSERT_TRUE(registerPdfTextGlyphs(font, "ABC"));
  EXPECT_EQ(font.glyphs.at('A').width, 600);
  EXPECT_EQ(font.glyphs.at('B').width, 501);
  EXPECT_EQ(font.glyphs.at('C').width, 0);
  EXPECT_EQ(font.widthArray(), "1 [600] 2 [501] 3 [0] ");
}

TEST(PdfGlyphRegistry, LineControlsAreSkippedAndCannotBeEncoded) {
  PdfEmbeddedFont font = loadFont({});
  ASSERT_TRUE(registerPdfTextGlyphs(font, "A\tB\r\nC"));
  EXPECT_EQ(font.glyphs.size(), 3u);
  std::string hex = "old";
  std::string error;
  EXPECT_FALSE(font.encodeText("A\tB\r\nC", hex, &error));
  EXPECT_EQ(error, "Text was not registered in PDF embedded font");
  EXPECT_EQ(hex, "old");
  // The font has a glyph for Z, but encoding does not register it. Text must go through
  // registerPdfTextGlyphs first.
  EXPECT_FALSE(font.encodeText("AZ", hex, &error));
  EXPECT_EQ(error, "Text was not registered in PDF embedded font");
}

TEST(PdfGlyphRegistry, MalformedTextAndMissingGlyphsAreRefused) {
  PdfEmbeddedFont font = loadFont({});
  std::string error;
  std::string hex = "old";
  EXPECT_FALSE(registerPdfTextGlyphs(font, "A\xC3", &error));
  EXPECT_EQ(error, "Invalid UTF-8 print text");
  EXPECT_FALSE(font.encodeText("A\xC3", hex, &error));
  EXPECT_EQ(error, "Invalid UTF-8");
  EXPECT_EQ(hex, "old");
  // The whole text is decoded before anything is registered, so even the valid A in front of the
  // cut-off sequence leaves no entry.
  EXPECT_TRUE(font.glyphs.empty());

  // Entries before the missing glyph stay registered.
  EXPECT_FALSE(registerPdfTextGlyphs(font,
                                     "AB\xC3\xA9"
                                     "C",
                                     &error));
  // A and B were registered before the lookup of U+E9 failed, and C was never reached, hence two
  // entries.
  EXPECT_EQ(error, "PDF Unicode fallback font lacks glyph U+E9");
  EXPECT_EQ(font.glyphs.size(), 2u);

  EXPECT_TRUE(registerPdfTextGlyphs(font, std::string(32768, 'x')));
  EXPECT_FALSE(registerPdfTextGlyphs(font, std::string(32769, 'x'), &error));
  EXPECT_EQ(error, "Invalid UTF-8 print text");
}

TEST(PdfGlyphRegistry, Holds65534CodePointsAndNoMore) {
  SfntSpec spec;
  spec.numGlyphs = 65535;
  // The first group gives 65534 code points the glyphs 1 to 65534. U+30000 also has a glyph, so
  // when it is refused below, the cause is the full registry and not an absent glyph.
  spec.cmaps = {{3, 10, cmapFormat12({{0x10000, 0x10000 + 65533, 1}, {0x30000, 0x30000, 1}})}};
  PdfEmbeddedFont font = loadFont(spec);
  std::string text;
  for (std::uint32_t c = 0x10000; c < 0x10000 + 65534; ++c) {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
    // One call takes at most 32768 bytes, which is 8192 four-byte characters. Seven full batches
    // leave 8190 characters for the call after the loop.
    if (text.size() == 32768) {
      ASSERT_TRUE(registerPdfTextGlyphs(font, text));
      text.clear();
    }
  }
  ASSERT_TRUE(registerPdfTextGlyphs(font, text));
  EXPECT_EQ(font.glyphs.size(), 65534u);
  EXPECT_EQ(font.glyphs.at(0x10000 + 65533).cid, 65534);
  EXPECT_TRUE(registerPdfTextGlyphs(font, "\xF0\x90\x80\x80"));  // already registered
  std::string error;
  EXPECT_FALSE(registerPdfTextGlyphs(font, "\xF0\xB0\x80\x80", &error));  // U+30000
  EXPECT_EQ(error, "Too many distinct Unicode glyphs in one PDF");
  // The map also has a slot for CID 0, which no character gets, so there are 65535 slots of two
  // bytes.
  EXPECT_EQ(font.cidToGidMap().size(), 2u * 65535);
}

TEST(PdfGlyphRegistry, ToUnicodeCMapHasTheFixedFrameAndBlocksOfAHundred) {
  const std::string header =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /KalvenorUnicode def\n"
      "/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  const std::string ending = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  SfntSpec spec;
  spec.numGlyphs = 400;
  spec.cmaps = {{3, 10, cmapFormat12({{0x100, 0x100 + 248, 1}, {0x1F600, 0x1F600, 300}})}};
  PdfEmbeddedFont font = loadFont(spec);
  EXPECT_EQ(writeToUnicodeCMap(font), header + ending);

  ASSERT_TRUE(registerPdfTextGlyphs(font, "\xF0\x9F\x98\x80\xC4\x80"));  // U+1F600 U+0100
  // Lines follow the code point, not the CID, so U+0100 comes first although it was registered
  // second. U+1F600 is written as its UTF-16 surrogate pair: 0xF600 above 0x10000 splits into D83D
  // and DE00.
  EXPECT_EQ(writeToUnicodeCMap(font),
            header + "2 beginbfchar\n<0002> <0100>\n<0001> <D83DDE00>\nendbfchar\n" + ending);

  std::string text;
  for (std::uint32_t c = 0x100; c <= 0x100 + 248; ++c) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  ASSERT_TRUE(registerPdfTextGlyphs(font, text));
  ASSERT_EQ(font.glyphs.size(), 250u);
  const std::string cmap = writeToUnicodeCMap(font);
  // The 249 two-byte characters and U+1F600 make 250 entries, so the blocks hold 100, 100 and 50.
  EXPECT_EQ(test::countOccurrences(cmap, "beginbfchar"), 3u);
  const std::size_t first = cmap.find("100 beginbfchar\n");
  const std::size_t second = cmap.find("100 beginbfchar\n", first + 1);
  const std::size_t third = cmap.find("50 beginbfchar\n");
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // Needed in addition to the order checks: npos is the largest value, so a third block that was
  // not found would still pass as later than the second.
  EXPECT_NE(third, std::string::npos);
  EXPECT_EQ(test::countOccurrences(cmap, "endbfchar\n"), 3u);
  EXPECT_NE(cmap.find("<0001> <D83DDE00>\nendbfchar\n" + ending), std::string::npos);
}

TEST(PdfTextCodePoints, DecodesStrictUtf8Only) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<std::uint32_t>> points;
  };
  // The overlong forms spell 0x7F, 0x7FF and 0xFFFF, each the highest value that fits in one byte
  // fewer. The surrogate case is U+DC00 and F4 90 80 80 is U+110000. Empty text yields an empty
  // list, which is different from the nullopt of refused text.
  const Case cases[] = {
      {"empty", "", std::vector<std::uint32_t>{}},
      {"mixed", "A\xC3\xA9\xEA\xB0\x80\xF0\x9F\x98\x80",
       std::vector<std::uint32_t>{0x41, 0xE9, 0xAC00, 0x1F600}},
      {"lone continuation", "\x80", std::nullopt},
      {"overlong two-byte", "\xC1\xBF", std::nullopt},
      {"overlong three-byte", "\xE0\x9F\xBF", std::nullopt},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", std::nullopt},
      {"surrogate", "\xED\xB0\x80", std::nullopt},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"F8 lead", "\xF8\x88\x80\x80\x80", std::nullopt},
      {"cut off", "\xE2\x82", std::nullopt},
      {"bad continuation", "\xE2\x82\x41", std::nullopt},
      {"32769 bytes", std::string(32769, 'a'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodePdfTextCodePoints(c.text), c.points);
  }
  EXPECT_EQ(hex4Upper(0), "0000");
  EXPECT_EQ(hex4Upper(0xAB), "00AB");
  EXPECT_EQ(hex4Upper(0xFFFF), "FFFF");
  // Four digits is a minimum width, so a larger value keeps its fifth digit.
  EXPECT_EQ(hex4Upper(0x1F600), "1F600");
}

}  // namespace
}  // namespace kv
