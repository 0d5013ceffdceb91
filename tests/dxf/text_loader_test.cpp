// Loading DXF files as group pairs: line handling, group codes, code pages and limits.
#include "dxf/dxf_text_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "dxf/dxf_group.h"
#include "tests/dxf/binary_dxf_bytes.h"
#include "tests/dxf/dxf_test_files.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::dxfText;
using test::writeFile;

struct LoadResult {
  bool ok = false;
  std::vector<DxfGroup> pairs;
  std::string error;
};

// The directory and its file are gone when this returns, while the pairs live on in the result. It
// therefore uses the loadDxfText call that hands back no text, whose values must hold without the
// file.
LoadResult load(const std::string& bytes) {
  test::TempDir dir;
  LoadResult result;
  result.ok = loadDxfText(writeFile(dir / "a.dxf", bytes), result.pairs, &result.error);
  return result;
}

// An empty codePage leaves the variable out altogether instead of writing an empty one. There is
// no EOF at the end, so callers can append pairs and find them last: the header alone makes 5
// pairs, or 7 with a code page.
std::string legacyHeader(const std::string& version, const std::string& codePage) {
  std::string text = dxfText({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, version}});
  if (!codePage.empty()) text += dxfText({{9, "$DWGCODEPAGE"}, {3, codePage}});
  return text + dxfText({{0, "ENDSEC"}});
}

// legacyHeader's pairs in binary DXF.
test::BinaryDxfBytes binaryLegacyHeader(test::BinaryDxfBytes::Codes codes,
                                        const std::string& version, const std::string& codePage) {
  // The builder is returned instead of its bytes so that a case can add its own groups before it
  // calls file(). As in the text form, no EOF is written.
  test::BinaryDxfBytes binary(codes);
  binary.text(0, "SECTION").text(2, "HEADER").text(9, "$ACADVER").text(1, version);
  if (!codePage.empty()) binary.text(9, "$DWGCODEPAGE").text(3, codePage);
  binary.text(0, "ENDSEC");
  return binary;
}

TEST(LoadDxfText, RefusesMalformedFilesWithTheirMessage) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // Messages are compared whole, positions included. The binary case needs its length of 37
  // because the literal holds NUL bytes: 22 bytes of title, 2 of code 0, 8 of "SECTION" with its
  // NUL and 2 of code 10 put the value at byte 34, where 3 of the 8 bytes of a double are left.
  // The code page messages also tell how the page was chosen: named, by default, or in place of an
  // unknown one.
  const Case cases[] = {
      {"code without value", "0\nSECTION\n999", "truncated DXF value line"},
      {"code without value after an empty value", "0\nSECTION\n1\n\n999\n",
       "truncated DXF value line"},
      {"letters as group code", "0\nSECTION\nAB\nENTITIES\n", "invalid DXF group code near line 3"},
      {"marker value as group code", "0\nA\n-999999\nB\n", "invalid DXF group code near line 3"},
      {"byte-order mark on a later line",
       "0\nA\n\xEF\xBB\xBF"
       "5\nB\n",
       "invalid DXF group code near line 3"},
      {"empty file", "", "empty DXF"},
      {"binary DXF cut inside a value",
       std::string("AutoCAD Binary DXF\r\n\x1A\0\0\0SECTION\0\x0A\0\1\2\3", 37),
       "truncated binary DXF value of group 10 at byte 34"},
      // Without SUB and NUL the title is only a first line that holds no group code.
      {"binary title alone", "AutoCAD Binary DXF\r\n0\nEOF\n",
       "invalid DXF group code near line 1"},
      {"latin-1 in a UTF-8 version", legacyHeader("AC1024", "") + dxfText({{1, "caf\xE9"}}),
       "invalid DXF text encoding in group 1 for code page 65001"},
      {"latin-1 in a UTF-8 version, binary",
       binaryLegacyHeader(test::BinaryDxfBytes::Codes::kTwoByte, "AC1024", "")
           .text(1, "caf\xE9")
           .file(),
       "invalid DXF text encoding in group 1 for code page 65001"},
      // 0x81 has no character in ANSI_1252, whichever way that page was chosen.
      {"unassigned byte in the named page",
       legacyHeader("AC1018", "ANSI_1252") + dxfText({{1, "plain"}, {3, "\x81"}}),
       "invalid DXF text encoding in group 3 for code page 1252"},
      {"unassigned byte without code page", legacyHeader("AC1009", "") + dxfText({{1, "\x81"}}),
       "invalid DXF text encoding in group 1 for code page 1252 (no $DWGCODEPAGE)"},
      {"unassigned byte in place of an unknown page",
       legacyHeader("AC1018", "UNDEFINED") + dxfText({{1, "\x81"}}),
       "invalid DXF text encoding in group 1 for code page 1252 (in place of $DWGCODEPAGE "
       "UNDEFINED)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadResult result = load(c.bytes);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST(LoadDxfText, ReportsAMissingFile) {
  test::TempDir dir;
  std::vector<DxfGroup> pairs;
  std::string error;
  EXPECT_FALSE(loadDxfText(dir / "missing.dxf", pairs, &error));
  EXPECT_EQ(error, "cannot open canonical DXF");
}

TEST(LoadDxfText, RefusesFilesAboveTheSizeLimit) {
  test::TempDir dir;
  // The content is a complete drawing of 6 bytes, so nothing but the size can make the loader
  // refuse it. The file is then stretched to 2147483649 bytes, one above the limit; the off_t
  // operand keeps the shift from overflowing an int.
  const auto path = writeFile(dir / "big.dxf", "0\nEOF\n");
  // A sparse file: its size is above the limit while it occupies no space.
  ASSERT_EQ(truncate(path.c_str(), (off_t{2} << 30) + 1), 0);
  std::vector<DxfGroup> pairs;
  std::string error;
  EXPECT_FALSE(loadDxfText(path, pairs, &error));
  EXPECT_EQ(error, "canonical DXF exceeds the 2 GiB file size limit");
}

TEST(LoadDxfText, TrimsCodesAndValuesButKeepsTextBlanks) {
  // A byte-order mark is skipped at the start of the file only, and "10abc" reads as code 10.
  // Codes 1, 3 and 1000 hold text, so their blanks stay and just the line end with its CR goes.
  // The 999 comment is kept as a pair, which makes six.
  const LoadResult result =
      load(std::string("\xEF\xBB\xBF") + "  0 \r\nLINE\r\n10abc\n 1.5 \r\n1\n  word  \r\n3\n a\n" +
           "1000\n x \r\n999\n  comment  \r\n");
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.pairs.size(), 6u);
  EXPECT_EQ(result.pairs[0].code, 0);
  EXPECT_EQ(result.pairs[0].value, "LINE");
  EXPECT_EQ(result.pairs[1].code, 10);
  EXPECT_EQ(result.pairs[1].value, "1.5");
  EXPECT_EQ(result.pairs[2].value, "  word  ");
  EXPECT_EQ(result.pairs[3].value, " a");
  EXPECT_EQ(result.pairs[4].code, 1000);
  EXPECT_EQ(result.pairs[4].value, " x ");
  EXPECT_EQ(result.pairs[5].value, "comment");  // other codes are trimmed
}

TEST(LoadDxfText, AcceptsALastLineWithoutLineFeed) {
  // The end of the file closes the last value just as a line feed does. What makes a file
  // truncated is a code with no value line at all.
  const LoadResult result = load("0\nSECTION\n0\nEOF");
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.pairs.size(), 2u);
  EXPECT_EQ(result.pairs[1].value, "EOF");
}

// Writers add blank lines, notes or a cut-off second copy after the end mark, or end a file
// that has no end mark with a blank line; none of it is part of the drawing.
TEST(LoadDxfText, ReadsUpToTheEndMarkAndOverABlankLastLine) {
  // Three pairs, to which each case adds its own: an end mark makes 4, a text value "EOF" followed
  // by the real mark makes 5.
  const std::string drawing = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t pairs;
    const char* lastValue;
  };
  // The notes would be refused as group codes if reading went on past the end mark, and the
  // cut-off copy as truncated. A lone blank line where a code is due is passed over, but after "1"
  // the blank line is that code's value and must stay as an empty string.
  const Case cases[] = {
      {"blank line after the end mark", drawing + "0\nEOF\n\n", 4, "EOF"},
      {"blank lines after the end mark, CR LF", drawing + "  0\r\nEOF\r\n\r\n\r\n", 4, "EOF"},
      {"notes after the end mark", drawing + "0\nEOF\nignore\ninvalid\ndata\nEOF", 4, "EOF"},
      {"a second copy cut short", drawing + "0\nEOF\n0\nSECTION\n2", 4, "EOF"},
      {"no end mark, blank last line", drawing + "\r\n", 3, "ENDSEC"},
      {"no end mark, a last empty value stays", drawing + "1\n\n", 4, ""},
      {"EOF as a text value is no end mark", drawing + "1\nEOF\n0\nEOF\n", 5, "EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadResult result = load(c.bytes);
    ASSERT_TRUE(result.ok) << result.error;
    // Has to stop the test on a mismatch, since back() on an empty vector is undefined.
    ASSERT_EQ(result.pairs.size(), c.pairs);
    EXPECT_EQ(result.pairs.back().value, c.lastValue);
  }
}

TEST(LoadDxfText, ConvertsLegacyCodePagesAndKeepsUtf8) {
  {
    SCOPED_TRACE("AC1018 with ANSI_1252");
    // In ANSI_1252 the byte E9 is U+00E9, which UTF-8 writes as C3 A9. The same byte under code 10
    // shows that only text codes are converted.
    const LoadResult result =
        load(legacyHeader("AC1018", "ANSI_1252") + dxfText({{1, "caf\xE9"}, {10, "\xE9"}}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.pairs.end()[-2].value, "caf\xC3\xA9");
    EXPECT_EQ(result.pairs.end()[-1].value, "\xE9");  // not a text code: left as read
  }
  {
    SCOPED_TRACE("AC1024 ignores $DWGCODEPAGE");
    // The text is valid UTF-8 already. Were the header's page followed for this version, it would
    // be converted a second time or bring in a page the reader lacks.
    const LoadResult result =
        load(legacyHeader("AC1024", "ANSI_1200") + dxfText({{1, "caf\xC3\xA9"}}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.pairs.back().value, "caf\xC3\xA9");
  }
  // Text of ASCII bytes reads the same in every code page, even in one this reader does not know.
  for (const char* codePage : {"", "UNDEFINED", "dos850", "MAC-ROMAN"}) {
    SCOPED_TRACE(std::string("ASCII needs no code page: ") + codePage);
    // The empty entry leaves the variable out of the header, and the others name pages in forms
    // that must not make the load fail while no byte above 7F needs them.
    const LoadResult result = load(legacyHeader("AC1015", codePage) + dxfText({{1, "plain"}}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.pairs.back().value, "plain");
  }
}

// The DXF reference's default code page is ANSI_1252: a drawing older than AC1021 that names
// none, or one this reader does not know, is read in it, the latter with a warning naming the
// page it named.
TEST(LoadDxfText, ReadsTextWithoutAKnownCodePageAsAnsi1252) {
  const std::string unknownWarning =
      "DXF $DWGCODEPAGE UNDEFINED names no code page this reader knows; its text was read as "
      "ANSI_1252";
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;  // the last value, as UTF-8
    std::string warning;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: "\xD845"
  // would be one escape, not D8 and then "45". The byte D8 becomes C3 98 and B0 becomes C2 B0. An
  // unknown page brings a warning only when some text needed it, so the ASCII case expects none.
  const Case cases[] = {
      {"R12 without code page",
       legacyHeader("AC1009", "") + dxfText({{1,
                                              "\xD8"
                                              "45,6"}}),
       "\xC3\x98"
       "45,6",
       ""},
      {"no header at all", dxfText({{0, "TEXT"}, {1, "caf\xE9"}}), "caf\xC3\xA9", ""},
      // Not a version of six characters, so not one written in UTF-8.
      {"seven-character version", legacyHeader("AC1021X", "") + dxfText({{1, "\xE9"}}), "\xC3\xA9",
       ""},
      {"unknown code page", legacyHeader("AC1018", "UNDEFINED") + dxfText({{1, "77\xB0"}}),
       "77\xC2\xB0", unknownWarning},
      {"unknown code page, ASCII text only",
       legacyHeader("AC1018", "UNDEFINED") + dxfText({{1, "plain"}}), "plain", ""},
      {"a page the converter lacks", legacyHeader("AC1015", "ANSI_1200") + dxfText({{1, "\xE9"}}),
       "\xC3\xA9",
       "DXF $DWGCODEPAGE ANSI_1200 names no code page this reader knows; its text was read as "
       "ANSI_1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::vector<DxfGroup> pairs;
    // The pairs may point into these bytes, so the pointer has to be held for as long as the
    // values are read.
    std::shared_ptr<const platform::FileBytes> text;
    std::string error;
    // Filled beforehand so that the cases without a warning prove the loader clears the string and
    // does not merely leave it alone.
    std::string warning = "stale";
    ASSERT_TRUE(loadDxfText(writeFile(dir / "a.dxf", c.bytes), pairs, text, &error, 1, &warning))
        << error;
    EXPECT_EQ(pairs.back().value, c.text);
    EXPECT_EQ(warning, c.warning);
  }
}

// A binary file's strings go through the code-page pass as an ASCII file's do; every value,
// numbers included, lies in the text the loader hands back.
TEST(LoadDxfText, ReadsBinaryTextInTheCodePageOfItsHeader) {
  using Codes = test::BinaryDxfBytes::Codes;
  // Every case ends with a text of code 1 and a real of code 10, in that order; the checks below
  // count back from the end and rely on it. The R12 case has one-byte group codes, the later
  // versions two-byte ones.
  const struct {
    const char* name;
    std::string bytes;
    const char* text;  // the value of group 1, as UTF-8
  } cases[] = {
      {"R12 in ANSI_1252",
       binaryLegacyHeader(Codes::kOneByte, "AC1009", "ANSI_1252")
           .text(1, "caf\xE9")
           .real(10, 1.5)
           .file(),
       "caf\xC3\xA9"},
      {"R2000 without code page",
       binaryLegacyHeader(Codes::kTwoByte, "AC1015", "").text(1, "\xD8").real(10, 1.5).file(),
       "\xC3\x98"},
      {"AC1024 in UTF-8",
       binaryLegacyHeader(Codes::kTwoByte, "AC1024", "ANSI_1252")
           .text(1, "caf\xC3\xA9")
           .real(10, 1.5)
           .file(),
       "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::vector<DxfGroup> pairs;
    std::shared_ptr<const platform::FileBytes> text;
    std::string error;
    ASSERT_TRUE(loadDxfText(writeFile(dir / "a.dxf", c.bytes), pairs, text, &error)) << error;
    ASSERT_GE(pairs.size(), 2u);
    EXPECT_EQ(pairs.end()[-2].code, 1);
    EXPECT_EQ(pairs.end()[-2].value, c.text);
    EXPECT_EQ(pairs.back().code, 10);
    // The file holds this number as the 8 bytes of a double, so its text cannot be borrowed from
    // the file and has to be written by the loader.
    EXPECT_EQ(pairs.back().value, "1.5");
    const std::string_view held = text->view();
    // The value must start inside the text handed back, which keeps it valid for as long as the
    // caller holds that text.
    EXPECT_TRUE(pairs.back().value.view().data() >= held.data() &&
                pairs.back().value.view().data() < held.data() + held.size());
    // The call without a text argument must give the same string, here read after the file has
    // been removed.
    const LoadResult owned = load(c.bytes);
    ASSERT_TRUE(owned.ok) << owned.error;
    EXPECT_EQ(owned.pairs.end()[-2].value, c.text);
  }
}

TEST(GroupDxfRecords, CutsPairsAtCodeZero) {
  // The 5 comes before any code 0 and belongs to no record. The record with the empty type is
  // dropped together with its group, so "lost" must not end up in LINE. That leaves two records of
  // the three started.
  std::vector<DxfGroup> pairs = {{5, "dropped"}, {0, "line"}, {8, "A"},     {10, "1"},
                                 {0, ""},        {8, "lost"}, {0, "Point"}, {10, "2"}};
  const std::vector<DxfRecord> records = groupDxfRecords(pairs, 0, pairs.size());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].type, "LINE");
  ASSERT_EQ(records[0].groups.size(), 2u);
  EXPECT_EQ(findDxfGroup(records[0].groups, 8), "A");
  // A missing code gives nullopt, which callers can tell from a group whose value is empty.
  EXPECT_EQ(findDxfGroup(records[0].groups, 62), std::nullopt);
  EXPECT_EQ(records[1].type, "POINT");
  EXPECT_EQ(findDxfGroup(records[1].groups, 10), "2");
}

}  // namespace
}  // namespace kv
