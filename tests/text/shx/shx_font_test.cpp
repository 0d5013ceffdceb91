/*
 * Parses SHX files built in memory and checks what the font then holds, or that the file is
 * refused. Valid files come from buildShx; damaged ones are made by overwriting or cutting bytes
 * at offsets counted from the 0x1A that ends the header, or by writing big font index entries by
 * hand. The offsets therefore depend on the layout the builder writes and must change with it.
 * Several tests reuse one Font for many files, which relies on parse dropping the earlier state.
 */
#include "text/shx/shx_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/text/shx/shx_font_builder.h"

namespace kv::shx::vector_text {
namespace {

using test::buildShx;
using test::putU16;
using test::putU32;
using test::ShapeSpec;
using test::ShxKind;

// Listed in descending order of code, so a parser that kept file order would fail the sorting
// checks.
const std::vector<ShapeSpec> kTwoShapes = {{66, "B", {0x14, 0x00}}, {65, "A", {0x10, 0x00}}};

TEST(ShxFontTest, ReadsEachKindSortedByCode) {
  struct Case {
    ShxKind kind;
    bool isShapeFile;
    bool isBigfont;
  };
  for (const Case c : {Case{ShxKind::shapes, true, false}, Case{ShxKind::bigfont, false, true},
                       Case{ShxKind::unifont, false, false}}) {
    Font font;
    ASSERT_TRUE(font.parse(buildShx(c.kind, kTwoShapes)));
    EXPECT_EQ(font.isShapeFile, c.isShapeFile);
    EXPECT_EQ(font.isBigfont, c.isBigfont);
    ASSERT_EQ(font.shapes.size(), 2u);
    EXPECT_EQ(font.shapes[0].code, 65u);
    EXPECT_EQ(font.shapes[0].bytes, (std::vector<std::uint8_t>{0x10, 0x00}));
    EXPECT_EQ(font.shapes[1].code, 66u);
    EXPECT_TRUE(font.hasShape(66));
    EXPECT_FALSE(font.hasShape(67));
  }
}

TEST(ShxFontTest, FileSizeAndHeaderBoundsRefuse) {
  Font font;
  std::vector<std::uint8_t> file = buildShx(ShxKind::shapes, {{65, "A", {0x00}}});
  // 24 header bytes, 6 of counts, 4 of index and a 3-byte body make 37.
  ASSERT_EQ(file.size(), 37u);
  // 29 bytes leave the header whole but cut off the high byte of the shape count.
  file.resize(29);
  EXPECT_FALSE(font.parse(file));
  file = buildShx(ShxKind::shapes, kTwoShapes);
  // The zeros after the last definition are ignored, so the size limit alone decides: the exact
  // maximum passes and one byte more fails.
  file.resize(kMaxShxFileBytes, 0);
  EXPECT_TRUE(font.parse(file));
  file.push_back(0);
  EXPECT_FALSE(font.parse(file));

  struct HeaderCase {
    std::string header;
    bool ok;
  };
  const std::vector<HeaderCase> headers = {
      {"AutoCAD-86 shapes 1.0", true},
      {"AutoCAD-85 shapes 1.0", false},
      {"AutoCAD-86", false},  // no kind
      {"AutoCAD-86 fonts 1.0", false},
      {"AutoCAD-86 shapes" + std::string(46, ' '), true},   // 0x1A at offset 63
      {"AutoCAD-86 shapes" + std::string(47, ' '), false},  // 0x1A at offset 64
  };
  for (const HeaderCase& c : headers) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(font.parse(buildShx(ShxKind::shapes, kTwoShapes, c.header)), c.ok);
  }
}

TEST(ShxFontTest, ShapesWinOverUnifontInTheHeader) {
  Font font;
  // "unifont" comes first in the text and the body is laid out as a shape file, so neither word
  // order nor the other kind may win.
  ASSERT_TRUE(font.parse(buildShx(ShxKind::shapes, kTwoShapes, "AutoCAD-86 unifont shapes")));
  EXPECT_TRUE(font.isShapeFile);
}

TEST(ShxFontTest, ShapeFileDefinitionsWithoutNameEndAreSkipped) {
  std::vector<ShapeSpec> shapes = {{65, "A", {0x10, 0x00}}, {66, "B", {0x14, 0x00}}, kTwoShapes[0]};
  shapes[0].withNameTerminator = false;
  // The body becomes 41 10 20. Its index length of 3 still counts, which is how the two
  // definitions after it are found.
  shapes[0].bytes = {0x10, 0x20};  // no 0 anywhere
  // The copy of "B" gets its own code, so the file holds no duplicate of 66.
  shapes[2].code = 67;
  Font font;
  ASSERT_TRUE(font.parse(buildShx(ShxKind::shapes, shapes)));
  ASSERT_EQ(font.shapes.size(), 2u);
  EXPECT_EQ(font.shapes[0].code, 66u);
  EXPECT_EQ(font.shapes[0].bytes, (std::vector<std::uint8_t>{0x14, 0x00}));
  EXPECT_EQ(font.shapes[1].code, 67u);

  // Only definitions without their 0: nothing read, so the file is refused.
  EXPECT_FALSE(font.parse(buildShx(ShxKind::shapes, {shapes[0]})));
}

// Offset of the 0x1A that ends the header.
std::size_t markerOf(const std::vector<std::uint8_t>& file) {
  // The first 0x1A is the right one because the header text has none; later bytes could hold the
  // same value.
  return static_cast<std::size_t>(std::find(file.begin(), file.end(), 0x1A) - file.begin());
}

TEST(ShxFontTest, DamagedIndexesRefuseTheFile) {
  Font font;
  // Shape file: an index entry of length 0.
  std::vector<std::uint8_t> file = buildShx(ShxKind::shapes, kTwoShapes);
  std::size_t p = markerOf(file);
  std::vector<std::uint8_t> zeroLength = file;
  // The first index entry starts at p + 7 with a 2-byte code, so its length is the two bytes at p
  // + 9.
  zeroLength[p + 7 + 2] = 0;
  zeroLength[p + 7 + 3] = 0;
  EXPECT_FALSE(font.parse(zeroLength));
  // Shape file: a definition running past the end.
  std::vector<std::uint8_t> truncated = file;
  truncated.pop_back();
  EXPECT_FALSE(font.parse(truncated));
  // Shape file: more index entries than the file holds.
  std::vector<std::uint8_t> bigCount = file;
  // The count goes from 2 to 255, which would need 1,020 bytes of index in a 46-byte file.
  bigCount[p + 5] = 0xFF;
  EXPECT_FALSE(font.parse(bigCount));

  // Big font: header length 7, 256 and 257 escape ranges.
  std::vector<std::uint8_t> big = buildShx(ShxKind::bigfont, kTwoShapes);
  p = markerOf(big);
  big[p + 1] = 7;
  EXPECT_FALSE(font.parse(big));
  // 256 ranges are the most accepted; the builder moves the body offsets along, so the range count
  // is all that differs from the refused 257.
  EXPECT_TRUE(font.parse(buildShx(ShxKind::bigfont, kTwoShapes, {}, 256)));
  EXPECT_FALSE(font.parse(buildShx(ShxKind::bigfont, kTwoShapes, {}, 257)));

  // Unicode font: a record with body length 0, and a record running past the end.
  std::vector<std::uint8_t> uni = buildShx(ShxKind::unifont, kTwoShapes);
  p = markerOf(uni);
  std::vector<std::uint8_t> uniZero = uni;
  // Clearing the low byte is enough: the length was 4, so its high byte is already 0.
  uniZero[p + 3 + 2] = 0;
  EXPECT_FALSE(font.parse(uniZero));
  uni.pop_back();
  EXPECT_FALSE(font.parse(uni));
}

// A big font with hand-made index entries: (code, length, offset) after a 0-range header.
std::vector<std::uint8_t> bigfontWithEntries(
    const std::vector<std::array<std::uint32_t, 3>>& entries,
    const std::vector<std::uint8_t>& tail) {
  // Lengths and offsets are written unchecked, which lets a test point an entry at any place, even
  // outside the file.
  std::vector<std::uint8_t> out = test::headerOf(ShxKind::bigfont);
  putU16(out, 8);
  putU16(out, static_cast<std::uint32_t>(entries.size()));
  putU16(out, 0);
  for (const auto& e : entries) {
    putU16(out, e[0]);
    putU16(out, e[1]);
    putU32(out, e[2]);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(ShxFontTest, BigfontEntriesAreCheckedOneByOne) {
  // Header 25 bytes, 6 bytes of counts, two entries of 8: the tail starts at 47.
  const std::vector<std::uint8_t> tail = {'A', 0, 0x10, 0x00, 'N', 'O', 'Z', 'E', 'R', 'O'};
  Font font;
  // The entry of length 0 is skipped before its offset matters, so 9999 does no harm in a 57-byte
  // file.
  ASSERT_TRUE(font.parse(bigfontWithEntries({{65, 4, 47}, {66, 0, 9999}}, tail)));
  ASSERT_EQ(font.shapes.size(), 1u);
  EXPECT_EQ(font.shapes[0].bytes, (std::vector<std::uint8_t>{0x10, 0x00}));
  // Bytes 51 to 56 are "NOZERO", which ends exactly at the end of the file. Unlike in a shape
  // file, a missing 0 here refuses everything.
  EXPECT_FALSE(font.parse(bigfontWithEntries({{65, 4, 47}, {66, 6, 51}}, tail)));  // no 0
  EXPECT_FALSE(font.parse(bigfontWithEntries({{65, 4, 47}, {66, 6, 53}}, tail)));  // past the end
  // In 32 bits 0xFFFFFFFF + 4 wraps to 3, which would look like a valid end; the bounds check must
  // not be fooled by that.
  EXPECT_FALSE(font.parse(bigfontWithEntries({{65, 4, 0xFFFFFFFF}}, tail)));
}

TEST(ShxFontTest, MetricsComeFromShapeZero) {
  struct Case {
    std::string what;
    std::vector<ShapeSpec> shapes;
    double above;
    double below;
  };
  // A first byte of 0 keeps both defaults, so the 5 after it is not used as below. 0xC8 must read
  // as 200, not as a negative number, and a missing second byte means 0.
  const std::vector<Case> cases = {
      {"no shape 0", kTwoShapes, 10.0, 0.0},
      {"shape 0 starting with 0", {{0, "info", {0x00, 0x05}}, kTwoShapes[0]}, 10.0, 0.0},
      {"above and below", {{0, "info", {0x06, 0x02, 0x02, 0x00}}, kTwoShapes[0]}, 6.0, 2.0},
      {"above only", {{0, "info", {0xC8}}, kTwoShapes[0]}, 200.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Font font;
    ASSERT_TRUE(font.parse(buildShx(ShxKind::unifont, c.shapes)));
    EXPECT_EQ(font.above, c.above);
    EXPECT_EQ(font.below, c.below);
  }
}

TEST(ShxFontTest, ParseStartsAfresh) {
  Font font;
  // This font sets the big font flag, the metrics 8 and 3, and the shapes 0 and 66. The next file
  // has no shape 0, so any value left over would show.
  ASSERT_TRUE(font.parse(buildShx(ShxKind::bigfont, {{0, "info", {0x08, 0x03}}, kTwoShapes[0]})));
  ASSERT_TRUE(font.parse(buildShx(ShxKind::shapes, {kTwoShapes[1]})));
  EXPECT_TRUE(font.isShapeFile);
  EXPECT_FALSE(font.isBigfont);
  EXPECT_EQ(font.above, 10.0);
  EXPECT_EQ(font.below, 0.0);
  ASSERT_EQ(font.shapes.size(), 1u);
  EXPECT_EQ(font.shapes[0].code, 65u);
}

}  // namespace
}  // namespace kv::shx::vector_text
