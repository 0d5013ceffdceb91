// Tests of the print presets file: the written line, versions, limits, refused lines and the
// exclusive temporary file.
#include "plot/page_setup/print_presets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

const std::string kV3 = "KALVENOR_PRINT_PRESETS_V3\n";
// The default preset under the name "A3 site". Tabs separate the name in hex, the printer in hex
// (empty here) and eight numbers: paper 3, orientation 1, scaleFixed 0, scale denominator 100,
// margin 10, duplex 0, copies 1 and drawing unit 1.
const std::string kSiteLine = "41332073697465\t\t3 1 0 100 10 0 1 1\n";

// A preset line of version 3 for a name of one byte (hex given).
std::string v3Line(const std::string& hexName) {
  // The hex goes in unchecked, so the refusal cases can also pass an odd length, a non-hex digit
  // or nothing at all.
  return hexName + "\t\t3 1 0 100 10 0 1 1\n";
}

// Presets "P000", "P001", ... as a version 3 file.
std::string manyLines(int count) {
  std::string text = kV3;
  for (int i = 0; i < count; ++i) {
    char name[16];
    // 50 is the hex of "P", and each decimal digit is printed as the hex of its ASCII code. For i
    // = 127 the digits 1, 2 and 7 become 31, 32 and 37, so the text is 50313237, the name "P127".
    std::snprintf(name, sizeof name, "50%02X%02X%02X", '0' + i / 100, '0' + i / 10 % 10,
                  '0' + i % 10);
    text += v3Line(name);
  }
  return text;
}

TEST(PrintPresetsTest, WritesTheVersion3Line) {
  test::TempDir dir;
  const auto path = dir / "p" / "print_presets.tsv";
  // The old text must be gone afterwards: a successful call clears the reason.
  std::string reason = "stale";
  ASSERT_TRUE(savePrintPreset(path, "A3 site", PrintPreset{}, &reason));
  EXPECT_EQ(reason, "");
  EXPECT_EQ(readFileBytes(path), kV3 + kSiteLine);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the owner may read and write the file. The folder "p" did not exist before, so saving
  // also has to create it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  PrintPreset inches;
  inches.scaleDenominator = 25.4;
  inches.marginMm = 0.0;
  inches.printer = "Ab";
  inches.drawingUnit = 3;
  inches.copies = 12;
  inches.duplex = 2;
  ASSERT_TRUE(savePrintPreset(path, "b", inches));
  // 25.4 has no exact binary form; its 17 significant digits read back as the same double, which
  // the exact comparison with inches below relies on. The tail "2 12 3" is duplex, copies and
  // drawing unit, in that order.
  EXPECT_EQ(readFileBytes(path), kV3 + kSiteLine + "62\t4162\t3 1 0 25.399999999999999 0 2 12 3\n");
  PrintPresetSet presets;
  ASSERT_TRUE(readPrintPresets(path, presets));
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets.at("b"), inches);
  EXPECT_EQ(presets.at("A3 site"), PrintPreset{});
}

TEST(PrintPresetsTest, OlderVersionsAndCaseOfHex) {
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  // Version 1 has five numbers and no duplex, copies or unit; reading fills in 0, 1 and 1, as the
  // rewritten line below shows. The blank lines are skipped.
  writeFileBytes(path, "KALVENOR_PRINT_PRESETS_V1\n\n6162\t\t2 0 1 50 5\n\n");
  PrintPresetSet presets;
  ASSERT_TRUE(readPrintPresets(path, presets));
  PrintPreset expected;
  expected.paper = 2;
  expected.orientation = 0;
  expected.scaleFixed = 1;
  expected.scaleDenominator = 50;
  expected.marginMm = 5;
  EXPECT_EQ(presets.at("ab"), expected);
  ASSERT_TRUE(writePrintPresets(path, presets));
  EXPECT_EQ(readFileBytes(path), kV3 + "6162\t\t2 0 1 50 5 0 1 1\n");

  // Version 2 adds duplex and copies but no unit, which becomes 1. The line also checks lower-case
  // hex and a last line without a line feed. Writing normalises all of this: the version 3 header,
  // 6A for 6a and 1000000000 for 1e9.
  writeFileBytes(path, "KALVENOR_PRINT_PRESETS_V2\n6a\t6B\t4 0 0 1e9 100 1 999");
  ASSERT_TRUE(readPrintPresets(path, presets));
  EXPECT_EQ(presets.at("j").printer, "k");
  EXPECT_EQ(presets.at("j").drawingUnit, 1);
  EXPECT_EQ(presets.at("j").copies, 999);
  ASSERT_TRUE(writePrintPresets(path, presets));
  EXPECT_EQ(readFileBytes(path), kV3 + "6A\t6B\t4 0 0 1000000000 100 1 999 1\n");
}

TEST(PrintPresetsTest, RefusedFilesLeaveTheSetAlone) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // The expected reason shows which check must catch the line: header, field count, hex name, or
  // value range. "v3 without copies" has six numbers, ending at duplex, and "v3 without unit" has
  // seven. 194 hex digits make a name of 97 bytes, one over the limit. Paper 256 would pass as the
  // valid 0 if it were cut to eight bits before the range check. The last case pads the header
  // with line feeds, which are otherwise legal, so only the size can be at fault.
  const Case cases[] = {
      {"empty file", "", "Unknown print preset format"},
      {"CR before LF", "KALVENOR_PRINT_PRESETS_V3\r\n", "Unknown print preset format"},
      {"version 4", "KALVENOR_PRINT_PRESETS_V4\n", "Unknown print preset format"},
      {"no tab", kV3 + "41 3 1 0 100 10 0 1 1\n", "Invalid print preset entry"},
      {"four numbers", kV3 + "41\t\t3 1 0 100\n", "Invalid print preset entry"},
      {"word for a number", kV3 + "41\t\t3 x 0 100 10 0 1 1\n", "Invalid print preset entry"},
      {"v3 without copies", kV3 + "41\t\t3 1 0 100 10 0\n",
       "Invalid duplex or copies in print preset"},
      {"v3 without unit", kV3 + "41\t\t3 1 0 100 10 0 1\n", "Invalid drawing unit in preset"},
      {"v2 with eight", "KALVENOR_PRINT_PRESETS_V2\n41\t\t3 1 0 100 10 0 1 1\n",
       "Print preset trailing data"},
      {"v3 with nine", kV3 + "41\t\t3 1 0 100 10 0 1 1 1\n", "Print preset trailing data"},
      {"odd hex", kV3 + v3Line("414"), "Invalid preset name or UTF-8 payload"},
      {"non-hex", kV3 + v3Line("4G"), "Invalid preset name or UTF-8 payload"},
      {"empty name", kV3 + v3Line(""), "Invalid preset name or UTF-8 payload"},
      {"slash in name", kV3 + v3Line("2F"), "Invalid preset name or UTF-8 payload"},
      {"backslash in name", kV3 + v3Line("5C"), "Invalid preset name or UTF-8 payload"},
      {"control byte", kV3 + v3Line("1F"), "Invalid preset name or UTF-8 payload"},
      {"DEL", kV3 + v3Line("7F"), "Invalid preset name or UTF-8 payload"},
      {"97-byte name", kV3 + v3Line(std::string(194, '4')), "Invalid preset name or UTF-8 payload"},
      {"duplicate", kV3 + v3Line("41") + v3Line("41"), "Invalid or duplicate print preset"},
      {"paper 5", kV3 + "41\t\t5 1 0 100 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"paper 256", kV3 + "41\t\t256 1 0 100 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"orientation 2", kV3 + "41\t\t3 2 0 100 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"scale mode 2", kV3 + "41\t\t3 1 2 100 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"unit 5", kV3 + "41\t\t3 1 0 100 10 0 1 5\n", "Invalid or duplicate print preset"},
      {"duplex 3", kV3 + "41\t\t3 1 0 100 10 3 1 1\n", "Invalid or duplicate print preset"},
      {"duplex -1", kV3 + "41\t\t3 1 0 100 10 -1 1 1\n", "Invalid or duplicate print preset"},
      {"copies 0", kV3 + "41\t\t3 1 0 100 10 0 0 1\n", "Invalid or duplicate print preset"},
      {"copies 1000", kV3 + "41\t\t3 1 0 100 10 0 1000 1\n", "Invalid or duplicate print preset"},
      {"scale 0", kV3 + "41\t\t3 1 0 0 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"scale 2e9", kV3 + "41\t\t3 1 0 2e9 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"scale nan", kV3 + "41\t\t3 1 0 nan 10 0 1 1\n", "Invalid or duplicate print preset"},
      {"margin -1", kV3 + "41\t\t3 1 0 100 -1 0 1 1\n", "Invalid or duplicate print preset"},
      {"margin 100.5", kV3 + "41\t\t3 1 0 100 100.5 0 1 1\n", "Invalid or duplicate print preset"},
      {"printer of 1025 bytes", kV3 + "41\t" + std::string(2050, 'A') + "\t3 1 0 100 10 0 1 1\n",
       "Invalid or duplicate print preset"},
      {"129 lines", manyLines(129), "Too many print presets"},
      {"131073 bytes", kV3 + std::string(131073 - kV3.size(), '\n'),
       "Unsafe or oversized preset file"},
  };
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(path, c.text);
    // The entry must outlive the failed read. In the duplicate case the first line is valid, so a
    // reader that filled the caller's set as it went would leave two entries here.
    PrintPresetSet presets{{"keep", PrintPreset{}}};
    std::string reason;
    EXPECT_FALSE(readPrintPresets(path, presets, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(presets.size(), 1u);
  }
}

// The counterparts of the refused cases, each right at its limit: 192 hex digits are a 96-byte
// name, 128 presets fit, and so do 131072 bytes.
TEST(PrintPresetsTest, AcceptedEdgesOfTheRanges) {
  const struct {
    const char* name;
    std::string text;
    std::size_t count;
  } cases[] = {
      {"header only", kV3, 0},
      {"header without LF", "KALVENOR_PRINT_PRESETS_V3", 0},
      {"empty lines only", kV3 + "\n\n\n", 0},
      {"96-byte name", kV3 + v3Line(std::string(192, '4')), 1},
      {"UTF-8 name", kV3 + v3Line("C3A9"), 1},
      {"scale 1e9, margins 0 and 100",
       kV3 + "41\t\t3 1 0 1e9 0 0 1 1\n" + "42\t\t3 1 0 1e9 100 0 1 1\n", 2},
      {"128 lines", manyLines(128), 128},
      {"131072 bytes", kV3 + std::string(131072 - kV3.size(), '\n'), 0},
  };
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(path, c.text);
    // The count must come from the file alone, so a successful read has to replace the old entry
    // and not merge with it.
    PrintPresetSet presets{{"old", PrintPreset{}}};
    std::string reason = "stale";
    EXPECT_TRUE(readPrintPresets(path, presets, &reason));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(presets.size(), c.count);
  }
}

TEST(PrintPresetsTest, UnsafePaths) {
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  writeFileBytes(dir / "real.tsv", kV3);
  // The link leads to a valid presets file, so the refusal can only come from the link itself.
  std::filesystem::create_symlink(dir / "real.tsv", path);
  PrintPresetSet presets;
  std::string reason;
  EXPECT_FALSE(readPrintPresets(path, presets, &reason));
  EXPECT_EQ(reason, "Unsafe or oversized preset file");
  // Saving reads the existing file first and so reports the reader's reason, while
  // writePrintPresets() below reports its own.
  EXPECT_FALSE(savePrintPreset(path, "x", PrintPreset{}, &reason));
  EXPECT_EQ(reason, "Unsafe or oversized preset file");
  EXPECT_FALSE(writePrintPresets(path, presets, &reason));
  EXPECT_EQ(reason, "Symlinked preset destination");
  EXPECT_EQ(readFileBytes(dir / "real.tsv"), kV3);

  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(readPrintPresets(dir / "folder", presets, &reason));
  EXPECT_EQ(reason, "Unsafe or oversized preset file");

  std::filesystem::create_directory(dir / "target");
  // Here the file name is ordinary but its folder is a link; that is refused too, and nothing may
  // appear in the real folder behind it.
  std::filesystem::create_directory_symlink(dir / "target", dir / "linked");
  EXPECT_FALSE(writePrintPresets(dir / "linked" / "p.tsv", presets, &reason));
  EXPECT_EQ(reason, "Symlinked preset destination");
  EXPECT_FALSE(std::filesystem::exists(dir / "target" / "p.tsv"));

  EXPECT_FALSE(writePrintPresets({}, presets, &reason));
  EXPECT_EQ(reason, "Cannot create print preset folder");
  // A regular file stands where a folder is needed, so creating "sub" below it has to fail.
  writeFileBytes(dir / "plain", "");
  EXPECT_FALSE(writePrintPresets(dir / "plain" / "sub" / "p.tsv", presets, &reason));
  EXPECT_EQ(reason, "Cannot create print preset folder");
}

TEST(PrintPresetsTest, MissingFileSaveAndDelete) {
  test::TempDir dir;
  const auto path = dir / "a" / "b" / "print_presets.tsv";
  PrintPresetSet presets{{"old", PrintPreset{}}};
  std::string reason = "stale";
  // A missing file is no error: it reads as an empty set and drops the entries the caller had.
  // Deleting from it therefore fails with "not found" and not with a read error.
  ASSERT_TRUE(readPrintPresets(path, presets, &reason));
  EXPECT_TRUE(presets.empty());
  EXPECT_EQ(reason, "");
  EXPECT_FALSE(deletePrintPreset(path, "x", &reason));
  EXPECT_EQ(reason, "Print preset not found");

  ASSERT_TRUE(savePrintPreset(path, "x", PrintPreset{}));
  // All nine fields differ from the defaults, so one that was lost on the way to the file and back
  // would break the comparison below.
  PrintPreset changed;
  changed.paper = 0;
  changed.orientation = 0;
  changed.scaleFixed = 1;
  changed.scaleDenominator = 20;
  changed.marginMm = 3;
  changed.drawingUnit = 2;
  changed.printer = "P";
  changed.duplex = 1;
  changed.copies = 4;
  ASSERT_TRUE(savePrintPreset(path, "x", changed));
  ASSERT_TRUE(readPrintPresets(path, presets));
  // Saving under an existing name replaces the preset, so one entry remains.
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets.at("x"), changed);

  EXPECT_FALSE(savePrintPreset(path, "a/b", PrintPreset{}, &reason));
  EXPECT_EQ(reason, "Invalid print preset");
  PrintPreset badCopies;
  badCopies.copies = 0;
  EXPECT_FALSE(savePrintPreset(path, "y", badCopies, &reason));
  EXPECT_EQ(reason, "Invalid print preset");

  ASSERT_TRUE(deletePrintPreset(path, "x"));
  // Deleting the last preset leaves a file with the header alone; the file itself stays.
  EXPECT_EQ(readFileBytes(path), kV3);
}

TEST(PrintPresetsTest, LimitOfPresets) {
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  // The file is exactly full. A new name would be the 129th and must leave the bytes as they were.
  writeFileBytes(path, manyLines(128));
  const std::string before = readFileBytes(path);
  std::string reason;
  EXPECT_FALSE(savePrintPreset(path, "new", PrintPreset{}, &reason));
  EXPECT_EQ(reason, "Print preset limit exceeded");
  EXPECT_EQ(readFileBytes(path), before);
  // Replacing one of the 128 is allowed.
  EXPECT_TRUE(savePrintPreset(path, "P127", PrintPreset{}, &reason));
}

TEST(PrintPresetsTest, InvalidPayloadRemovesOnlyItsOwnTemporaryFile) {
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  writeFileBytes(path, kV3);
  PrintPreset bad;
  // One over the largest margin of 100.
  bad.marginMm = 101;
  std::string reason;
  // writePrintPresets() checks the payload itself, with its own reason; savePrintPreset() refuses
  // a bad preset as "Invalid print preset".
  EXPECT_FALSE(writePrintPresets(path, {{"x", bad}}, &reason));
  EXPECT_EQ(reason, "Invalid preset payload");
  EXPECT_FALSE(writePrintPresets(path, {{"", PrintPreset{}}}, &reason));
  EXPECT_EQ(reason, "Invalid preset payload");
  // The temporary file is the destination's name with ".partial" added. It must not stay behind
  // after a failure, or it would block the next edit, as the next test shows.
  EXPECT_FALSE(std::filesystem::exists(dir / "print_presets.tsv.partial"));
  EXPECT_EQ(readFileBytes(path), kV3);
}

TEST(PrintPresetsTest, LeftoverTemporaryFileBlocksEditsAndSurvives) {
  test::TempDir dir;
  const auto path = dir / "print_presets.tsv";
  ASSERT_TRUE(savePrintPreset(path, "x", PrintPreset{}));
  const std::string before = readFileBytes(path);
  // The contents are unlike anything the writer produces, so the test can tell if the file was
  // overwritten or removed.
  writeFileBytes(dir / "print_presets.tsv.partial", "someone else's");
  std::string reason;
  EXPECT_FALSE(savePrintPreset(path, "y", PrintPreset{}, &reason));
  EXPECT_EQ(reason, "Preset temporary file already exists");
  // Deleting rewrites the whole file through the same temporary name, so it is blocked as well.
  EXPECT_FALSE(deletePrintPreset(path, "x", &reason));
  EXPECT_EQ(reason, "Preset temporary file already exists");
  EXPECT_EQ(readFileBytes(dir / "print_presets.tsv.partial"), "someone else's");
  EXPECT_EQ(readFileBytes(path), before);

  // A dangling link planted under the name is never followed.
  std::filesystem::remove(dir / "print_presets.tsv.partial");
  // The link's target does not exist, so an existence check that follows links would find nothing,
  // and an ordinary open for writing would create "elsewhere".
  std::filesystem::create_symlink(dir / "elsewhere", dir / "print_presets.tsv.partial");
  EXPECT_FALSE(savePrintPreset(path, "y", PrintPreset{}, &reason));
  EXPECT_EQ(reason, "Preset temporary file already exists");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(PrintPresetsTest, FileLocationFollowsTheUserDataFolder) {
  test::ScopedVariable dataHome("XDG_DATA_HOME", "/data");
  EXPECT_EQ(printPresetFilePath(), std::filesystem::path("/data/kalvenor/print_presets.tsv"));
  // With neither variable to build on, the location is an empty path, which writePrintPresets()
  // refuses, as UnsafePaths checks. The variables are restored in reverse order, so the inner
  // XDG_DATA_HOME goes before the outer one.
  test::ScopedVariable noDataHome("XDG_DATA_HOME", nullptr);
  test::ScopedVariable noHome("HOME", nullptr);
  EXPECT_EQ(printPresetFilePath(), std::filesystem::path());
}

}  // namespace
}  // namespace kv
