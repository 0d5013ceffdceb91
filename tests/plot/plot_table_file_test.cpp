// Tests of the native plot table (layout, round trip, refused and truncated files) and of the
// HEX report's lines.
#include "plot/plot_styles/plot_table_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

// The line of one ACI in a report (ACI 1 is the second line).
std::string reportLine(const std::string& report, int aci) {
  std::size_t at = 0;
  for (int line = 0; line < aci; ++line)
    at = report.find('\n', at) + 1;
  return report.substr(at, report.find('\n', at) - at);
}

TEST(PlotTableFileTest, WritesTheFixedLayout) {
  test::TempDir dir;
  PlotStyleTable table;
  table.entries[1].useObjectColor = false;
  table.entries[1].rgb = 0xAB123456;  // all 32 bits are kept
  table.entries[1].lineweightMm = 0.25;
  table.entries[1].screening = 80;
  table.entries[1].grayscale = true;
  table.entries[1].dithering = false;
  ASSERT_TRUE(writePlotTableFile(table, dir / "t.kvplot"));
  const std::string bytes = readFileBytes(dir / "t.kvplot");
  // A 16-byte header and 255 records of 22 bytes: 16 + 5610 = 5626. Entry 0 has no record.
  ASSERT_EQ(bytes.size(), 5626u);
  // The explicit length is needed because the literal holds a zero byte, where the plain
  // constructor would stop.
  EXPECT_EQ(bytes.substr(0, 8), std::string("KVPLOT1\0", 8));
  // The version 1 and the record count 255, each as four bytes with the lowest first.
  EXPECT_EQ(bytes.substr(8, 8), std::string("\1\0\0\0\xFF\0\0\0", 8));
  const std::string first = bytes.substr(16, 22);
  // One byte each for use-object-colour, ACI, grayscale and dithering, then the colour with its
  // lowest byte first.
  EXPECT_EQ(first.substr(0, 8), std::string("\0\1\1\0\x56\x34\x12\xAB", 8));
  float lineweight = 0;
  // Copied out with memcpy because the bytes sit in a character buffer, which may not be read
  // through a float pointer.
  std::memcpy(&lineweight, first.data() + 8, 4);
  EXPECT_EQ(lineweight, 0.25f);
  // Five two-byte values: screening 80 (0x50), linetype 31 (0x1F), end style 4, join style 5 and
  // fill style 73 (0x49).
  EXPECT_EQ(first.substr(12, 10), std::string("\x50\0\x1F\0\4\0\5\0\x49\0", 10));
  EXPECT_EQ(static_cast<unsigned char>(bytes[16 + 254 * 22 + 1]), 255u);  // ACI byte of 255
}

TEST(PlotTableFileTest, RoundTripNarrowsLineweightsAndWrapsCodes) {
  test::TempDir dir;
  PlotStyleTable table;
  // 0.13 has no exact float, so it reads back as the nearest one widened to double. The 0.25 of
  // the layout test would hide this.
  table.entries[5].lineweightMm = 0.13;
  // The code is stored in 16 bits and read back signed: 40000 - 65536 = -25536.
  table.entries[5].linetype = 40000;
  table.entries[5].screening = 55;
  table.entries[9].useObjectColor = false;
  table.entries[9].rgb = 0xFF0000;
  ASSERT_TRUE(writePlotTableFile(table, dir / "t.kvplot"));
  PlotStyleTable back;
  std::string reason = "stale";
  ASSERT_TRUE(readPlotTableFile(back, dir / "t.kvplot", &reason));
  EXPECT_EQ(back.entries[5].lineweightMm, 0.12999999523162842);
  EXPECT_EQ(back.entries[5].linetype, -25536);
  EXPECT_EQ(back.entries[5].screening, 55);
  // Whole-entry equality holds here because a lineweight of 0.0 survives the narrowing to float
  // unchanged.
  EXPECT_EQ(back.entries[9], table.entries[9]);
  EXPECT_EQ(back.entries[200], PlotStyleEntry{});
  // The written table had no name and was not enabled. The reader takes the name from the path and
  // switches the table on.
  EXPECT_EQ(back.name, "t.kvplot");
  EXPECT_TRUE(back.enabled);
}

TEST(PlotTableFileTest, HeaderChecksAndRecordBytes) {
  test::TempDir dir;
  PlotStyleTable table;
  ASSERT_TRUE(writePlotTableFile(table, dir / "good.kvplot"));
  const std::string good = readFileBytes(dir / "good.kvplot");
  struct Case {
    const char* name;
    std::size_t offset;
    char byte;
    bool accepted;
  };
  // Each case changes one byte of a good file. Offsets 8 and 12 are the lowest bytes of the
  // version and of the record count.
  const Case cases[] = {
      {"any eighth magic byte", 7, 'X', true},
      {"magic", 0, 'k', false},
      {"version 2", 8, 2, false},
      {"count 254", 12, static_cast<char>(254), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    bytes[c.offset] = c.byte;
    writeFileBytes(dir / "case.kvplot", bytes);
    PlotStyleTable read;
    // A mark that differs from the default 100, so a reset made before the refusal would show.
    read.entries[3].screening = 42;
    std::string reason;
    EXPECT_EQ(readPlotTableFile(read, dir / "case.kvplot", &reason), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(reason, "bad Kalvenor plot table");
      EXPECT_EQ(read.entries[3].screening, 42);  // refused before the reset
    }
  }
  // A use-object-colour byte of 2 reads as true; a non-finite lineweight as no width.
  std::string bytes = good;
  // Byte 16 is the first byte of the first record, which belongs to ACI 1. The lineweight lies 8
  // bytes further on.
  bytes[16] = 2;
  const float infinite = std::numeric_limits<float>::infinity();
  std::memcpy(bytes.data() + 16 + 8, &infinite, 4);
  writeFileBytes(dir / "odd.kvplot", bytes);
  PlotStyleTable read;
  ASSERT_TRUE(readPlotTableFile(read, dir / "odd.kvplot"));
  EXPECT_TRUE(read.entries[1].useObjectColor);
  EXPECT_EQ(read.entries[1].lineweightMm, 0.0);
}

TEST(PlotTableFileTest, TruncatedFileKeepsTheRecordsReadAndZerosTheRest) {
  test::TempDir dir;
  PlotStyleTable table;
  // Entry 254 is the last whole record left after the cut, so its value shows that reading went
  // right up to the break.
  table.entries[254].screening = 33;
  ASSERT_TRUE(writePlotTableFile(table, dir / "good.kvplot"));
  // Cuts at 16 + 254 * 22 = 5604 bytes, exactly where the record of ACI 255 would start.
  writeFileBytes(dir / "cut.kvplot", readFileBytes(dir / "good.kvplot").substr(0, 16 + 254 * 22));
  PlotStyleTable read;
  std::string reason;
  EXPECT_FALSE(readPlotTableFile(read, dir / "cut.kvplot", &reason));
  EXPECT_EQ(reason, "truncated plot table");
  EXPECT_EQ(read.entries[254].screening, 33);
  // The missing entry is all zeros, not the default entry: default-true flags, screening and style
  // codes have to be cleared here. The colour, lineweight and grayscale are zero in a default
  // entry already.
  PlotStyleEntry zeros;
  zeros.useObjectColor = false;
  zeros.screening = 0;
  zeros.dithering = false;
  zeros.linetype = zeros.endStyle = zeros.joinStyle = zeros.fillStyle = 0;
  EXPECT_EQ(read.entries[255], zeros);

  // A path that does not exist and a path that is a folder give different reasons, and the second
  // one names the path.
  EXPECT_FALSE(readPlotTableFile(read, dir / "missing.kvplot", &reason));
  EXPECT_EQ(reason, "cannot open plot table");
  EXPECT_FALSE(readPlotTableFile(read, dir.path(), &reason));
  EXPECT_EQ(reason, "not a regular file: " + dir.path().string());
}

TEST(PlotTableFileTest, WriteFailureLeavesTheEarlierFile) {
  test::TempDir dir;
  writeFileBytes(dir / "old.kvplot", "old");
  // The link points to an existing file, so a writer that followed it would overwrite "old".
  std::filesystem::create_symlink(dir / "old.kvplot", dir / "link.kvplot");
  std::string reason;
  EXPECT_FALSE(writePlotTableFile(PlotStyleTable{}, dir / "link.kvplot", &reason));
  EXPECT_EQ(reason, "cannot create plot table");
  // The folder "no" does not exist, and the writer does not create it.
  EXPECT_FALSE(writePlotTableFile(PlotStyleTable{}, dir / "no" / "t.kvplot", &reason));
  EXPECT_EQ(reason, "cannot create plot table");
  EXPECT_EQ(readFileBytes(dir / "old.kvplot"), "old");
}

TEST(PlotTableFileTest, HexReportLines) {
  PlotStyleTable table;
  // Entry 0 is set too, but it has no line in the report.
  for (PlotStyleEntry& entry : table.entries)
    entry.lineweightMm = 0.25;
  table.entries[2].useObjectColor = false;
  table.entries[2].rgb = 0xFFFF0000;  // masked to 24 bits
  table.entries[2].screening = 50;
  table.entries[3].useObjectColor = false;
  table.entries[3].rgb = 0xFF0000;
  table.entries[3].grayscale = true;
  table.entries[3].lineweightMm = 1.0;
  table.entries[4].lineweightMm = 0.0;
  table.entries[5].lineweightMm = 0.13;
  const std::string report = plotStyleHexReport(table);
  EXPECT_EQ(reportLine(report, 0),
            "ACI,RawColorHex,EffectiveColorHex,UseObjectColor,LineweightMm,Screening,Grayscale,"
            "Dithering,Linetype,EndStyle,JoinStyle,FillStyle");
  // An entry that uses the object's colour is reported as white in both columns, not as the red
  // that ACI 1 stands for.
  EXPECT_EQ(reportLine(report, 1), "1,#FFFFFF,#FFFFFF,1,0.25,100,0,1,31,4,5,73");
  EXPECT_EQ(reportLine(report, 2), "2,#FF0000,#FF8080,0,0.25,50,0,1,31,4,5,73");
  // Whole lineweights are written without decimals, 1.0 as "1" and 0.0 as "0".
  EXPECT_EQ(reportLine(report, 3), "3,#FF0000,#4C4C4C,0,1,100,1,1,31,4,5,73");
  EXPECT_EQ(reportLine(report, 4), "4,#FFFFFF,#FFFFFF,1,0,100,0,1,31,4,5,73");
  EXPECT_EQ(reportLine(report, 5), "5,#FFFFFF,#FFFFFF,1,0.13,100,0,1,31,4,5,73");
  EXPECT_EQ(report.find('\r'), std::string::npos);
  // One header and 255 entries, each line ended by a newline, the last one too.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 256);

  test::TempDir dir;
  ASSERT_TRUE(writePlotStyleHexReport(table, dir / "t.kvplot.hex.csv"));
  // The file must match the string byte for byte, so writing may not translate line ends.
  EXPECT_EQ(readFileBytes(dir / "t.kvplot.hex.csv"), report);
  EXPECT_FALSE(writePlotStyleHexReport(table, dir / "no" / "t.csv"));
}

}  // namespace
}  // namespace kv
