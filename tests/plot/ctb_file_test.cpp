// Tests of CTB plot-style files: the written bytes, the reader's rules, refused files and
// tables, and a third-party reader's view of a written file.
#include "plot/plot_styles/ctb_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/plot/pdf_tool_runner.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// These 48 bytes open a CTB file, with the CR at offset 35. The helpers below rely on that length:
// three little-endian 32-bit fields follow at 48 (zero), 52 (body size) and 56 (compressed size),
// and the zlib stream starts at 60.
const std::string kHeader = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Does no bounds check, so four bytes must exist at the offset. The bytes 01 02 00 00 give 0x201.
// Without the unsigned char cast, a byte such as 0xFF could be sign-extended and fill the bits
// above it.
std::uint32_t u32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

void putU32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A CTB file around a body; declaredSize 0 means the body's real size.
std::string ctbBytes(const std::string& body, std::uint32_t declaredSize = 0) {
  // compress2 takes the buffer's capacity in size and leaves the real length there, which is why
  // the string is cut to size afterwards.
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::string compressed(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                      reinterpret_cast<const Bytef*>(body.data()), body.size(), 9),
            Z_OK);
  compressed.resize(size);
  std::string bytes = kHeader;
  putU32(bytes, 0);
  // Since 0 selects the real size, a file that really declares 0 has to be patched at offset 52
  // after it is built.
  putU32(bytes, declaredSize ? declaredSize : static_cast<std::uint32_t>(body.size()));
  putU32(bytes, static_cast<std::uint32_t>(compressed.size()));
  return bytes + compressed;
}

std::string inflateBody(const std::string& file) {
  // The output buffer is exactly the declared size, so a size below the real body fails the Z_OK
  // check. One that is too large is trimmed by the resize and shows when a caller compares the
  // body's length with the field.
  std::string body(u32At(file, 52), '\0');
  uLongf size = body.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &size,
                       reinterpret_cast<const Bytef*>(file.data() + 60), file.size() - 60),
            Z_OK);
  body.resize(size);
  return body;
}

void expectStartsWith(const std::string& text, const std::string& prefix) {
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
}

// A table the failing reads must leave as it is.
PlotStyleTable sentinelTable() {
  // A successful read sets the entries, the name and the flag, so a read that had begun to fill
  // the table before it failed would show in a comparison.
  PlotStyleTable table;
  table.entries[3].screening = 42;
  table.name = "keep.ctb";
  table.enabled = false;
  return table;
}

PlotStyleTable quarterMillimetreTable() {
  PlotStyleTable table;
  for (PlotStyleEntry& entry : table.entries)
    entry.lineweightMm = 0.25;
  table.entries[1].useObjectColor = false;
  table.entries[1].rgb = 0xFF0000;
  return table;
}

TEST(CtbFileTest, WritesTheHeaderAndBodyAndReadsThemBack) {
  test::TempDir dir;
  const PlotStyleTable table = quarterMillimetreTable();
  std::string reason;
  ASSERT_TRUE(writeCtbFile(table, dir / "t.ctb", &reason)) << reason;

  const std::string file = readBytes(dir / "t.ctb");
  ASSERT_GT(file.size(), 62u);
  EXPECT_EQ(file.substr(0, 48), kHeader);
  EXPECT_EQ(u32At(file, 48), 0u);
  EXPECT_EQ(u32At(file, 56), file.size() - 60);
  const std::string body = inflateBody(file);
  EXPECT_EQ(u32At(file, 52), body.size());
  // Index 0 stands for zero width even though no written entry uses it here, and 0.25 takes index
  // 1. The file counts entries from 0, so its "0{" block is table entry 1.
  expectStartsWith(body,
                   "custom_lineweight_table{\n 0=0.000000\n 1=0.250000\n}\nplot_style{\n 0{\n");
  for (const char* expected :
       {"  color=16711680\n", "  mode_color=16711680\n", "  color_policy=1\n", "  screen=100\n",
        "  lineweight=1\n", "  linetype=31\n", "  end_style=4\n", "  join_style=5\n",
        "  fill_style=73\n", " 1{\n  color=-1\n  color_policy=1\n"}) {
    EXPECT_NE(body.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(body.substr(body.size() - 6), " }\n}\n" + std::string(1, '\0'));

  PlotStyleTable back;
  ASSERT_TRUE(readCtbFile(back, dir / "t.ctb", &reason)) << reason;
  PlotStyleTable expected = table;
  // Entry 0 has no place in the file and comes back as the default, though it was given a width.
  // The name comes from the file name, and a table that was read is enabled.
  expected.entries[0] = PlotStyleEntry{};
  expected.name = "t.ctb";
  expected.enabled = true;
  EXPECT_EQ(back, expected);
}

TEST(CtbFileTest, RoundTripRoundsLineweightsAndDropsObjectColourRgb) {
  test::TempDir dir;
  PlotStyleTable table;
  // Widths are written with six decimals, so this becomes the text 0.123457. That text parses to
  // the same double as the literal in the check, which can therefore be exact.
  table.entries[5].lineweightMm = 0.1234567;
  table.entries[6].rgb = 0x123456;  // still the object colour
  table.entries[7] = {false, 0x00FF00, 10.0, 0, true, false, 2, 0, 1, 64};
  ASSERT_TRUE(writeCtbFile(table, dir / "r.ctb"));
  PlotStyleTable back;
  ASSERT_TRUE(readCtbFile(back, dir / "r.ctb"));
  EXPECT_EQ(back.entries[5].lineweightMm, 0.123457);
  // An object-colour entry is written as color=-1, which leaves no room for its rgb, so 0x123456
  // comes back as 0.
  EXPECT_EQ(back.entries[6].rgb, 0u);
  EXPECT_TRUE(back.entries[6].useObjectColor);
  EXPECT_EQ(back.entries[7], table.entries[7]);
}

TEST(CtbFileTest, NumbersTheLineweightsByFirstUseAndListsThemByValue) {
  test::TempDir dir;
  PlotStyleTable zeros;
  ASSERT_TRUE(writeCtbFile(zeros, dir / "z.ctb"));
  std::string body = inflateBody(readBytes(dir / "z.ctb"));
  expectStartsWith(body, "custom_lineweight_table{\n 0=0.000000\n}\n");
  EXPECT_EQ(body.find("lineweight=1"), std::string::npos);

  PlotStyleTable mixed;
  // Entry 1 is visited first, so 0.5 takes index 1 and 0.25 takes index 2. Sorted by width, the
  // rows then read 0, 2, 1. Entries refer to the number in front of a row, not to the row's
  // position.
  mixed.entries[1].lineweightMm = 0.5;
  mixed.entries[2].lineweightMm = 0.25;
  ASSERT_TRUE(writeCtbFile(mixed, dir / "m.ctb"));
  body = inflateBody(readBytes(dir / "m.ctb"));
  expectStartsWith(body, "custom_lineweight_table{\n 0=0.000000\n 2=0.250000\n 1=0.500000\n}\n");
  EXPECT_NE(body.find(" 0{\n  color=-1\n  color_policy=1\n  screen=100\n  lineweight=1\n"),
            std::string::npos);
  EXPECT_NE(body.find(" 1{\n  color=-1\n  color_policy=1\n  screen=100\n  lineweight=2\n"),
            std::string::npos);
}

TEST(CtbFileTest, RefusedFilesLeaveTheTableUntouched) {
  test::TempDir dir;
  const std::string body = "plot_style{\n 0{\n  screen=7\n }\n}\n" + std::string(1, '\0');
  const std::string good = ctbBytes(body);
  std::string badCr = good;
  badCr[35] = '\n';
  // 67108865 is 64 MiB plus one byte. A declared size of 10 gives too small an output buffer for
  // the 33-byte body. The size 0 case overwrites the field because ctbBytes would replace a 0. The
  // broken stream keeps the first two zlib bytes after the fixed 60 and then turns to junk.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"61 bytes", good.substr(0, 61), "CTB is too small"},
      {"changed CR", badCr, "unsupported CTB header"},
      {"size 0", ctbBytes(body, 0).replace(52, 4, std::string(4, '\0')),
       "invalid CTB uncompressed size"},
      {"size 64 MiB + 1", ctbBytes(body, 67108865), "invalid CTB uncompressed size"},
      {"size below the body", ctbBytes(body, 10), "zlib CTB decompression failed"},
      {"broken stream", good.substr(0, 62) + "garbage", "zlib CTB decompression failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir / "bad.ctb", c.bytes);
    PlotStyleTable table = sentinelTable();
    std::string reason;
    EXPECT_FALSE(readCtbFile(table, dir / "bad.ctb", &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(table, sentinelTable());
  }

  PlotStyleTable table = sentinelTable();
  std::string reason;
  EXPECT_FALSE(readCtbFile(table, dir / "missing.ctb", &reason));
  EXPECT_EQ(reason, "cannot open CTB");
  // A sparse file: the size alone must refuse it, before anything is read.
  writeBytes(dir / "huge.ctb", good);
  std::filesystem::resize_file(dir / "huge.ctb", (std::uintmax_t{128} << 20) + 1);
  EXPECT_FALSE(readCtbFile(table, dir / "huge.ctb", &reason));
  EXPECT_EQ(reason, "CTB is too large");
  EXPECT_EQ(table, sentinelTable());

  // The declared size is an upper limit, not an exact length: 4096 is accepted for a 33-byte body.
  writeBytes(dir / "larger.ctb", ctbBytes(body, 4096));
  ASSERT_TRUE(readCtbFile(table, dir / "larger.ctb", &reason)) << reason;
  EXPECT_EQ(table.entries[1].screening, 7);
  // The sentinel held 42 here, so 100 shows that a successful read replaces the whole table
  // instead of merging into it.
  EXPECT_EQ(table.entries[3].screening, 100);
}

// Reads a body and returns the table.
PlotStyleTable readBody(const std::string& body) {
  test::TempDir dir;
  writeBytes(dir / "k.ctb", ctbBytes(body + std::string(1, '\0')));
  PlotStyleTable table;
  std::string reason;
  EXPECT_TRUE(readCtbFile(table, dir / "k.ctb", &reason)) << reason;
  return table;
}

TEST(CtbFileTest, ReaderKeyRules) {
  // Index 0 holds 0.1, not zero, so a lookup at index 0 can be told from a fallback to 0.0. Index
  // 2 is left out, so 3 must be found by its number and not by its row.
  const std::string lineweights = "custom_lineweight_table{\n 0=0.1\n 1=0.25\n 3=0.7\n}\n";
  const struct {
    const char* name;
    std::string entryLines;
    std::function<void(const PlotStyleEntry&)> check;
  } cases[] = {
      {"color -1", "color=-1", [](const PlotStyleEntry& e) { EXPECT_TRUE(e.useObjectColor); }},
      {"color -1006632961", "mode_color=5\ncolor=-1006632961",
       [](const PlotStyleEntry& e) { EXPECT_TRUE(e.useObjectColor); }},
      {"color red", "color=16711680",
       [](const PlotStyleEntry& e) {
         EXPECT_FALSE(e.useObjectColor);
         EXPECT_EQ(e.rgb, 0xFF0000u);
       }},
      {"mode_color after color=-1", "color=-1\nmode_color=255",
       [](const PlotStyleEntry& e) {
         // Lines act in file order, so the later mode_color ends the object colour that color=-1
         // had set. The case that starts with mode_color=5 tests the reverse.
         EXPECT_FALSE(e.useObjectColor);
         EXPECT_EQ(e.rgb, 0x0000FFu);
       }},
      {"color_policy 3", "color_policy=3",
       [](const PlotStyleEntry& e) {
         // The policy is read as bits: 3 is 2 for grayscale plus 1 for dithering.
         EXPECT_TRUE(e.grayscale);
         EXPECT_TRUE(e.dithering);
       }},
      {"color_policy 2", "color_policy=2",
       [](const PlotStyleEntry& e) {
         EXPECT_TRUE(e.grayscale);
         EXPECT_FALSE(e.dithering);
       }},
      {"screen with a remark", "screen=80 (note)",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.screening, 80); }},
      {"screen in one quote", "screen=\"60",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.screening, 60); }},
      {"screen in two quotes falls back", "screen=\"\"60",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.screening, 100); }},
      {"screen not clamped", "screen=250",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.screening, 250); }},
      {"no lineweight line takes index 0", "linetype=4",
       [](const PlotStyleEntry& e) {
         EXPECT_EQ(e.lineweightMm, 0.1);
         EXPECT_EQ(e.linetype, 4);
       }},
      {"lineweight index 3", "lineweight=3",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.lineweightMm, 0.7); }},
      {"lineweight index -1", "lineweight=-1",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.lineweightMm, 0.0); }},
      {"lineweight index past the table", "lineweight=64",
       [](const PlotStyleEntry& e) { EXPECT_EQ(e.lineweightMm, 0.0); }},
      {"styles and unknown keys", "end_style=0\njoin_style=1\nfill_style=66\nfoo=9\ndescription=x",
       [](const PlotStyleEntry& e) {
         EXPECT_EQ(e.endStyle, 0);
         EXPECT_EQ(e.joinStyle, 1);
         EXPECT_EQ(e.fillStyle, 66);
       }},
      {"unparsable numbers fall back", "linetype=x\nend_style=\njoin_style=-\nfill_style=?",
       [](const PlotStyleEntry& e) {
         // A word, an empty value, a lone minus and a question mark hold no number. Each key then
         // takes its own default, not 0.
         EXPECT_EQ(e.linetype, 31);
         EXPECT_EQ(e.endStyle, 4);
         EXPECT_EQ(e.joinStyle, 5);
         EXPECT_EQ(e.fillStyle, 73);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // File entry 9 lands in table entry 10, and its untouched neighbour 11 would reveal an index
    // that is one too high.
    const PlotStyleTable table =
        readBody(lineweights + "plot_style{\n 9{\n" + c.entryLines + "\n }\n}\n");
    c.check(table.entries[10]);
    EXPECT_EQ(table.entries[11], PlotStyleEntry{});
    EXPECT_TRUE(table.enabled);
    EXPECT_EQ(table.name, "k.ctb");
  }
}

TEST(CtbFileTest, ReaderSectionRules) {
  // An entry numbered 255, -1 or not a number opens nothing; its brace ends the section.
  for (const char* header : {"255{", "-1{", "x{"}) {
    SCOPED_TRACE(header);
    const PlotStyleTable table = readBody(std::string("plot_style{\n 0{\n  screen=1\n }\n ") +
                                          header + "\n  screen=2\n }\n 2{\n  screen=3\n }\n}\n");
    EXPECT_EQ(table.entries[1].screening, 1);
    // The brace after screen=2 closes plot_style, so the "2{" block lies outside the section and
    // table entry 3 keeps its default. Number 255 would mean table entry 256, past the last one,
    // and -1 would mean entry 0, which the file does not carry.
    EXPECT_EQ(table.entries[3].screening, 100);
    for (const PlotStyleEntry& entry : table.entries)
      EXPECT_NE(entry.screening, 2);
  }
  // An entry still open at the end is dropped; CR LF lines and tabs are trimmed.
  PlotStyleTable table = readBody("plot_style{\r\n\t0{\r\n\tscreen=5\r\n }\r\n 1{\n  screen=6\n");
  EXPECT_EQ(table.entries[1].screening, 5);
  EXPECT_EQ(table.entries[2], PlotStyleEntry{});
  // Lineweight lines: far, negative and non-numeric indexes are skipped; a non-finite value
  // plots as no width rather than an endless pen.
  table = readBody(
      "custom_lineweight_table{\n 2000000000=9\n -1=9\n x=9\n 70=inf\n 71=nan\n 72=0.35 (mm)\n"
      "}\nplot_style{\n 0{\n lineweight=70\n }\n 1{\n lineweight=71\n }\n 2{\n lineweight=72\n }\n"
      " 3{\n lineweight=0\n }\n}\n");
  EXPECT_EQ(table.entries[1].lineweightMm, 0.0);
  EXPECT_EQ(table.entries[2].lineweightMm, 0.0);
  // The " (mm)" remark is cut off before the number is parsed. Index 0, used by the next entry, is
  // not listed in this file and so gives zero width.
  EXPECT_EQ(table.entries[3].lineweightMm, 0.35);
  EXPECT_EQ(table.entries[4].lineweightMm, 0.0);
}

TEST(CtbFileTest, RefusedTablesLeaveAnEarlierFileAlone) {
  test::TempDir dir;
  PlotStyleTable table;
  // This is the largest width allowed, on the last entry. The entries before it have zero width,
  // so 10.0 is the first to need a number and gets index 1.
  table.entries[255].lineweightMm = 10.0;
  std::string reason;
  ASSERT_TRUE(writeCtbFile(table, dir / "old.ctb", &reason)) << reason;
  EXPECT_NE(inflateBody(readBytes(dir / "old.ctb")).find(" 1=10.000000\n"), std::string::npos);
  const std::string before = readBytes(dir / "old.ctb");

  // The value 10.0001 is just over the limit. NaN compares false with both ends of a range, so a
  // test for "below 0 or above 10" would let it through; that is why it has its own case.
  const struct {
    std::size_t aci;
    double lineweight;
    int screening;
    const char* reason;
  } cases[] = {
      {255, 10.0001, 100, "invalid CTB lineweight"},
      {1, -0.1, 100, "invalid CTB lineweight"},
      {9, std::nan(""), 100, "invalid CTB lineweight"},
      {9, std::numeric_limits<double>::infinity(), 100, "invalid CTB lineweight"},
      {200, 0.5, 101, "invalid CTB screening"},
      {1, 0.5, -1, "invalid CTB screening"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    PlotStyleTable bad;
    bad.entries[c.aci].lineweightMm = c.lineweight;
    bad.entries[c.aci].screening = c.screening;
    // The refused table is aimed at a path that already holds a good file, so truncating it before
    // the values are checked would show in the byte comparison.
    EXPECT_FALSE(writeCtbFile(bad, dir / "old.ctb", &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(readBytes(dir / "old.ctb"), before);
  }
  // Entry 0 is not written, so its values are never checked.
  PlotStyleTable entryZero;
  entryZero.entries[0].lineweightMm = -5.0;
  EXPECT_TRUE(writeCtbFile(entryZero, dir / "zero.ctb", &reason)) << reason;
  // Just old.ctb and zero.ctb may remain; a temporary file left behind by one of these writes
  // would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(CtbFileTest, TextHelpers) {
  EXPECT_EQ(trimWhitespace(" \t\v\f\r\nab c\r\n "), "ab c");
  EXPECT_EQ(trimWhitespace(" \t "), "");
  EXPECT_EQ(ctbValueText("screen"), "");
  // The text is split at the first "=", so the second one stays in the value. The value is then
  // cut at the first " (" and loses its leading quote, which leaves a=b.
  EXPECT_EQ(ctbValueText("name= \"a=b (x) (y)\" "), "a=b");
  // One leading quote is removed, and a closing quote is kept.
  EXPECT_EQ(ctbValueText("k=\"\"v\""), "\"v\"");
  EXPECT_EQ(ctbValueText("k= 80(note)"), "80(note)");

  // Parsing skips leading whitespace, takes at most one sign and stops at the first character that
  // is not a digit, so "-42x" gives -42 and "1.9" gives 1. Leading zeros do not mean octal. A
  // value one past either 64-bit limit takes the fallback and is not clamped.
  const struct {
    const char* text;
    std::int64_t expected;
  } integers[] = {
      {" \t-42x", -42},
      {"+7", 7},
      {"0012", 12},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", -99},
      {"-9223372036854775809", -99},
      {"", -99},
      {"-", -99},
      {"x1", -99},
      {"+-1", -99},
      {"1.9", 1},
  };
  for (const auto& c : integers)
    EXPECT_EQ(parseIntegerOr(c.text, -99), c.expected) << c.text;

  EXPECT_EQ(parseRealOr(" 0.25mm", -1.0), 0.25);
  EXPECT_EQ(parseRealOr("1e-3", -1.0), 0.001);
  // The comma ends the number after the 0, so the result is 0.0 and not the fallback.
  EXPECT_EQ(parseRealOr("0,5", -1.0), 0.0);
  EXPECT_EQ(parseRealOr("mm", -1.0), -1.0);
  EXPECT_EQ(parseRealOr("", -1.0), -1.0);
}

TEST(CtbFileTest, EzdxfReadsTheWrittenFile) {
  if (!std::filesystem::exists("/usr/bin/python3")) KV_SKIP_WITHOUT_PEER() << "no /usr/bin/python3";
  test::TempDir dir;
  ASSERT_TRUE(writeCtbFile(quarterMillimetreTable(), dir / "t.ctb"));
  // Exit code 3 marks a failed import, so an absent package can be told from a real failure.
  // Printing sets reduces 255 entries to their distinct values, so one element means they agree.
  // The path arrives as argv[1] and needs no quoting inside the script.
  const std::string script =
      "import sys\n"
      "try:\n"
      "    from ezdxf.addons import acadctb\n"
      "except ImportError:\n"
      "    sys.exit(3)\n"
      "ctb = acadctb.load(sys.argv[1])\n"
      "print(ctb[1].color)\n"
      "print(sorted({ctb[i].lineweight for i in range(1, 256)}))\n"
      "print(sorted({ctb.get_lineweight(i) for i in range(1, 256)}))\n";
  const test::ToolResult result =
      test::runTool({"/usr/bin/python3", "-c", script, (dir / "t.ctb").string()}, 60);
  ASSERT_TRUE(result.started);
  // This has to come before the check for exit code 0, which would report an absent package as a
  // failed test.
  if (result.exitCode == 3) KV_SKIP_WITHOUT_PEER() << "ezdxf does not import";
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "(255, 0, 0)\n[1]\n[0.25]\n");
}

}  // namespace
}  // namespace kv
