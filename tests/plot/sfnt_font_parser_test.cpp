// Font file validation: size and type, sfnt header, table bounds, required tables, metrics,
// the embedding licence and the choice of the Unicode cmap subtable.
#include "plot/pdf/sfnt_font_parser.h"

#include <gtest/gtest.h>

#include "plot/pdf/pdf_embedded_font.h"
#include "tests/plot/pdf_test_files.h"
#include "tests/plot/sfnt_builder.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::buildSfnt;
using test::cmapFormat12;
using test::cmapFormat4;
using test::SfntSpec;

class SfntFontParserTest : public ::testing::Test {
 protected:
  // Parses the bytes from a file; returns the error text, empty on success.
  std::string parse(const std::string& bytes, PdfEmbeddedFont& font) {
    const fs::path path = dir_ / "font.ttf";
    test::writeBytes(path, bytes);
    std::string error;
    if (parseSfntFont(font, path, &error)) return {};
    // Each failure must begin with the path of the file. That is checked here for every caller and
    // cut off, so the tests compare only the reason.
    const std::string prefix = path.string() + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    return error.substr(prefix.size());
  }
  // For tests that need only the reason; the parsed font is dropped on return.
  std::string parse(const std::string& bytes) {
    PdfEmbeddedFont font;
    return parse(bytes, font);
  }

  test::TempDir dir_;
};

TEST_F(SfntFontParserTest, FileSizeAndTypeAreChecked) {
  const std::string good = buildSfnt({});
  // buildSfnt pads glyf until the file has 1024 bytes. Cutting one byte also moves the end of glyf
  // past the file, so the size message below shows that size is tested before table bounds.
  ASSERT_EQ(good.size(), 1024u);
  EXPECT_EQ(parse(good), "");
  EXPECT_EQ(parse(good.substr(0, 1023)), "unsupported font file size/type");

  // The largest size is accepted (the zero tail lies outside every table); one more byte
  // is not.
  const fs::path big = dir_ / "big.ttf";
  test::writeBytes(big, good);
  PdfEmbeddedFont sized;
  std::string sizeError;
  // 48 * 1024 * 1024 bytes.
  fs::resize_file(big, 50'331'648);
  EXPECT_TRUE(parseSfntFont(sized, big, &sizeError)) << sizeError;
  fs::resize_file(big, 50'331'649);
  EXPECT_FALSE(parseSfntFont(sized, big, &sizeError));
  EXPECT_EQ(sizeError, big.string() + ": unsupported font file size/type");

  PdfEmbeddedFont font;
  std::string error;
  test::writeBytes(dir_ / "real.ttf", good);
  // The link leads to a font that would be accepted, so the refusal can only come from the path
  // being a link.
  fs::create_symlink(dir_ / "real.ttf", dir_ / "link.ttf");
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {{dir_ / "link.ttf", "unsupported font file size/type"},
               {dir_ / "absent.ttf", "unsupported font file size/type"},
               {dir_.path(), "unsupported font file size/type"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(parseSfntFont(font, c.path, &error));
    EXPECT_EQ(error, c.path.string() + ": " + c.reason);
  }
}

TEST_F(SfntFontParserTest, OnlyStandaloneSfntHeadersAreAccepted) {
  const std::string notTtc = "requires standalone sfnt (.otf CFF or .ttf TrueType), not TTC";
  std::string collection = buildSfnt({});
  // Only the first four bytes change; the directory and tables stay those of an accepted font.
  collection.replace(0, 4, "ttcf");
  EXPECT_EQ(parse(collection), notTtc);

  // Only the last version makes buildSfnt write a CFF table in place of glyf, and only that one
  // may set isCff.
  for (const std::uint32_t version : {0x00010000u, 0x74727565u, 0x4F54544Fu}) {
    SCOPED_TRACE(version);
    SfntSpec spec;
    spec.version = version;
    PdfEmbeddedFont font;
    EXPECT_EQ(parse(buildSfnt(spec), font), "");
    EXPECT_EQ(font.isCff, version == 0x4F54544Fu);
  }

  std::string noTables = buildSfnt({});
  // Bytes 4 and 5 hold the table count. These edits change what the header claims, while the seven
  // records behind it stay as built.
  test::setU16(noTables, 4, 0);
  EXPECT_EQ(parse(noTables), notTtc);
  std::string tooMany = buildSfnt({});
  test::setU16(tooMany, 4, 97);
  EXPECT_EQ(parse(tooMany), notTtc);
  // 96 records would need 1548 bytes of directory, more than the file holds.
  std::string directoryPastEnd = buildSfnt({});
  test::setU16(directoryPastEnd, 4, 96);
  EXPECT_EQ(parse(directoryPastEnd), notTtc);
}

TEST_F(SfntFontParserTest, TablesMustLieInsideTheFile) {
  test::SfntLayout layout;
  std::string bytes = buildSfnt({}, &layout);
  // Position of the directory record, not of the table. A record is tag, checksum, offset and
  // length, four bytes each, so +8 is the high half of the offset and +12 and +14 are the two
  // halves of the length.
  const std::size_t record = layout.offsetOf("maxp");
  std::string pastEnd = bytes;
  // maxp is built at offset 214, so its offset becomes 65536 + 214 = 65750 in a file of 1024
  // bytes.
  test::setU16(pastEnd, record + 8, 0x0001);  // offset 65536 + ...
  EXPECT_EQ(parse(pastEnd), "invalid TTF table bounds");
  std::string tooLong = bytes;
  // The offset stays inside the file here and only the sum runs past the end: 214 + 1024 = 1238.
  test::setU16(tooLong, record + 12, 0x0000);
  test::setU16(tooLong, record + 14, 0x0400);  // 1024 bytes from its offset
  EXPECT_EQ(parse(tooLong), "invalid TTF table bounds");
}

TEST_F(SfntFontParserTest, RequiredTablesMustBePresentAndLongEnough) {
  const std::string missing = "missing expected CFF/TrueType outlines or metrics tables";
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "cmap", "glyf"}) {
    SCOPED_TRACE(tag);
    SfntSpec spec;
    // The table is dropped before the last remaining one is padded, so the file still has 1024
    // bytes and passes the size check, even without glyf.
    spec.skipTables = {tag};
    EXPECT_EQ(parse(buildSfnt(spec)), missing);
  }
  SfntSpec cffWithGlyf;
  cffWithGlyf.version = 0x4F54544F;
  // A font of this version is built without glyf, so dropping "CFF " leaves it with no outlines at
  // all.
  cffWithGlyf.skipTables = {"CFF "};
  EXPECT_EQ(parse(buildSfnt(cffWithGlyf)), missing);

  SfntSpec noOs2;
  // With no OS/2 table there are no licence bits to read, and the font is accepted.
  noOs2.fsType.reset();
  EXPECT_EQ(parse(buildSfnt(noOs2)), "");

  test::SfntLayout layout;
  std::string shortHead = buildSfnt({}, &layout);
  // +14 is the low half of the length. head is built with 54 bytes, which is accepted, so 53 is
  // one byte short.
  test::setU16(shortHead, layout.offsetOf("head") + 14, 53);
  EXPECT_EQ(parse(shortHead), missing);
}

TEST_F(SfntFontParserTest, MetricsAreChecked) {
  struct Case {
    const char* name;
    void (*change)(SfntSpec&);
    bool accepted;
  };
  // The size of advances becomes numberOfHMetrics. With no advances buildSfnt still writes a
  // four-byte hmtx, so that case is refused for its count of 0 and not for a missing table.
  const Case cases[] = {
      {"unitsPerEm 16", [](SfntSpec& s) { s.unitsPerEm = 16; }, true},
      {"unitsPerEm 15", [](SfntSpec& s) { s.unitsPerEm = 15; }, false},
      {"no horizontal metrics", [](SfntSpec& s) { s.advances.clear(); }, false},
      {"no glyphs", [](SfntSpec& s) { s.numGlyphs = 0; }, false},
      {"more metrics than glyphs",
       [](SfntSpec& s) {
         // Two metrics for one glyph; the accepted case below sits on the limit with two for two.
         s.numGlyphs = 1, s.advances = {1, 2};
       },
       false},
      {"metrics for every glyph",
       [](SfntSpec& s) {
         s.numGlyphs = 2, s.advances = {1, 2};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SfntSpec spec;
    // Applied to a fresh default spec, so a case differs from an accepted font only by its own
    // change.
    c.change(spec);
    EXPECT_EQ(parse(buildSfnt(spec)), c.accepted ? "" : "invalid TTF metrics");
  }
  test::SfntLayout layout;
  SfntSpec two;
  two.advances = {1, 2};
  std::string shortHmtx = buildSfnt(two, &layout);
  // Each metric takes 4 bytes, an advance and a zero word, so two need 8 and a recorded length of
  // 7 is one short.
  test::setU16(shortHmtx, layout.offsetOf("hmtx") + 14, 7);
  EXPECT_EQ(parse(shortHmtx), "invalid TTF metrics");
}

TEST_F(SfntFontParserTest, EmbeddingLicenceBitsRefuseTheFont) {
  // Either 0x0002 or 0x0200 refuses the font, whatever other bits are set: 0x020C is 0x0200 with
  // the accepted 0x0008 and 0x0004, and 0x000A is 0x0002 with 0x0008.
  const std::pair<std::uint16_t, bool> cases[] = {{0x0000, true},  {0x0004, true},  {0x0008, true},
                                                  {0x0002, false}, {0x0200, false}, {0x020C, false},
                                                  {0x000A, false}};
  for (const auto& [fsType, accepted] : cases) {
    SCOPED_TRACE(fsType);
    SfntSpec spec;
    spec.fsType = fsType;
    EXPECT_EQ(parse(buildSfnt(spec)),
              accepted ? "" : "TTF embedding license forbids this PDF output");
  }
}

TEST_F(SfntFontParserTest, ChoosesTheUnicodeCmapSubtable) {
  // f4 and f4b are equally long, 32 bytes each, so only cmapOffset can tell which of the two was
  // chosen.
  const std::string f4 = cmapFormat4({{0x41, 0x41, 1, {}}});
  const std::string f4b = cmapFormat4({{0x42, 0x42, 1, {}}});
  const std::string f12 = cmapFormat12({{0x41, 0x41, 5}});
  struct Case {
    const char* name;
    std::vector<test::CmapEncoding> cmaps;
    int format;  // 0: refused
    int chosen;  // index of the chosen subtable
  };
  // Format 12 counts under (3,10) or (0,4) and then wins over format 4, for (3,10) in either
  // order. Under (3,1) only format 4 counts, and platform 1 does not count.
  const Case cases[] = {
      {"format 4 then (3,10) format 12", {{3, 1, f4}, {3, 10, f12}}, 12, 1},
      {"(3,10) format 12 then format 4", {{3, 10, f12}, {3, 1, f4}}, 12, 0},
      {"(0,4) format 12", {{3, 1, f4}, {0, 4, f12}}, 12, 1},
      {"two format 4: the later", {{3, 1, f4}, {0, 3, f4b}}, 4, 1},
      {"(3,1) format 12 ignored", {{3, 1, f12}}, 0, 0},
      {"(3,1) format 12 beside format 4", {{3, 1, f12}, {3, 1, f4}}, 4, 1},
      {"Macintosh format 4 ignored", {{1, 0, f4}}, 0, 0},
      {"no subtables", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SfntSpec spec;
    spec.cmaps = c.cmaps;
    PdfEmbeddedFont font;
    test::SfntLayout layout;
    const std::string bytes = buildSfnt(spec, &layout);
    const std::string error = parse(bytes, font);
    if (c.format == 0) {
      EXPECT_EQ(error, "no Unicode TTF cmap format 4/12");
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(font.cmapFormat, c.format);
    // Subtables are packed in order behind a 4-byte header and one 8-byte record each. For the
    // second of two subtables, with f4 first, that is 4 + 16 + 32 = 52 bytes into the cmap.
    std::size_t expected = 4 + 8 * c.cmaps.size();
    for (int i = 0; i < c.chosen; ++i)
      expected += c.cmaps[i].subtable.size();
    // Low half of the table's offset in the directory record; the high half is zero in files this
    // small. The casts matter where char is signed: with seven tables cmap lies at 224, and its
    // byte 0xE0 would otherwise become negative.
    const std::size_t cmapAt = static_cast<unsigned char>(bytes[layout.offsetOf("cmap") + 10])
                                   << 8 |
                               static_cast<unsigned char>(bytes[layout.offsetOf("cmap") + 11]);
    // cmapOffset counts from the start of the file, not from the start of the cmap table.
    EXPECT_EQ(font.cmapOffset, cmapAt + expected);
    EXPECT_EQ(font.cmapLength, c.cmaps[c.chosen].subtable.size());
  }
}

TEST_F(SfntFontParserTest, BrokenCmapDirectoriesAndSubtablesAreRefusedOrSkipped) {
  test::SfntLayout layout;
  std::string bytes = buildSfnt({}, &layout);
  // Start of the cmap table, 224 here. Its 44 bytes are a 4-byte header with the subtable count at
  // +2, one 8-byte record at +4 and the 32-byte subtable at +12.
  const std::size_t cmap = static_cast<unsigned char>(bytes[layout.offsetOf("cmap") + 10]) << 8 |
                           static_cast<unsigned char>(bytes[layout.offsetOf("cmap") + 11]);
  std::string tooMany = bytes;
  test::setU16(tooMany, cmap + 2, 257);
  EXPECT_EQ(parse(tooMany), "invalid cmap");
  std::string pastCmap = bytes;
  test::setU16(pastCmap, cmap + 2, 200);  // 200 records do not fit the cmap table
  EXPECT_EQ(parse(pastCmap), "invalid cmap");
  std::string offsetOutside = bytes;
  // +8 is the high half of the record's offset, which turns 12 into 0x7FFF000C. Such a subtable is
  // passed over and not reported as an invalid cmap, so the message is that none is left.
  test::setU16(offsetOutside, cmap + 8, 0x7FFF);  // the only subtable lies beyond the cmap
  EXPECT_EQ(parse(offsetOutside), "no Unicode TTF cmap format 4/12");
  std::string lengthOutside = bytes;
  test::setU16(lengthOutside, cmap + 12 + 2, 0x7FFF);  // format 4 length beyond the cmap
  EXPECT_EQ(parse(lengthOutside), "no Unicode TTF cmap format 4/12");
}

TEST_F(SfntFontParserTest, SuccessStoresMetricsAndClearsTheRegistry) {
  SfntSpec spec;
  spec.unitsPerEm = 2048;
  spec.ascender = 1802;
  spec.descender = -494;
  spec.numGlyphs = 7;
  spec.advances = {100, 200, 300};
  PdfEmbeddedFont font;
  // Put in beforehand, so that the empty map checked below shows the parser cleared it.
  font.glyphs[0x41] = {1, 2, 3};
  ASSERT_EQ(parse(buildSfnt(spec), font), "");
  // Stored in thousandths of the em and cut towards zero: 1802 * 1000 / 2048 = 879.9 gives 879,
  // and -494 * 1000 / 2048 = -241.2 gives -241.
  EXPECT_EQ(font.ascent, 879);
  EXPECT_EQ(font.descent, -241);
  EXPECT_EQ(font.capHeight, 755);
  EXPECT_EQ(font.unitsPerEm, 2048);
  EXPECT_EQ(font.numGlyphs, 7);
  EXPECT_EQ(font.numberOfHMetrics, 3);
  EXPECT_EQ(font.bytes.size(), 1024u);
  EXPECT_TRUE(font.glyphs.empty());

  // A later failure empties the file and the CFF flag only.
  font.isCff = true;
  font.glyphs[0x41] = {1, 2, 3};
  // This call parses into a font of its own. The next one passes the used font, and the checks
  // after it are about what a failure leaves behind there.
  EXPECT_EQ(parse("tiny"), "unsupported font file size/type");
  EXPECT_EQ(parse(std::string("tiny"), font), "unsupported font file size/type");
  EXPECT_TRUE(font.bytes.empty());
  EXPECT_FALSE(font.isCff);
  EXPECT_EQ(font.ascent, 879);
  EXPECT_EQ(font.glyphs.size(), 1u);

  SfntSpec flat;
  // The cap height must come out as 1, not 0, for an ascender of 0. The same font object is filled
  // again after its failed parse.
  flat.ascender = 0;
  ASSERT_EQ(parse(buildSfnt(flat), font), "");
  EXPECT_EQ(font.capHeight, 1);
}

}  // namespace
}  // namespace kv
