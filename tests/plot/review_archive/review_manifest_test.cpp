// Reading the manifest: columns by name, row validation, line ends, and the row a capture
// writes reading back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plot/review_archive/review_manifest.h"
#include "tests/plot/review_archive/review_archive_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Feeds manifest text to the parser and checks the records, the count of invalid rows and the
// count of repeated ids. The header decides where each column is found; rows are then judged one
// by one, and a bad row is counted without stopping the read. Rows made by formatReviewManifestRow
// go back through the same parser, which ties the written form to the read form. The last test
// adds the file layer, where links, folders and oversized files yield no records.
const std::string kHeader = std::string(kReviewManifestHeader) + "\n";
const std::string kGoodRow = "1,2026-12-15T23:35:38Z,site.kvbin,12,0,0,10,5,1280,800,a.png,7\n";

ReviewCaptureRecord sampleRecord() {
  return test::reviewRecord(1, "rev_20261215_233538_cap000001_entity12.png");
}

TEST(ReviewManifestRow, IsWrittenInTheFixedColumnOrderAndReadsBackEqual) {
  const ReviewCaptureRecord record = sampleRecord();
  const std::string row = formatReviewManifestRow(record, true);
  EXPECT_EQ(row,
            "1,2026-12-15T23:35:38Z,\"a,b.kvbin\",12,0.10000000000000001,0,10,5,1280,800,"
            "rev_20261215_233538_cap000001_entity12.png,7\n");
  const ReviewManifest read = parseReviewManifest(kHeader + row);
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0], record);
  EXPECT_TRUE(read.hasGeometryRevision);
  // The flag has to match the header in use. With false, the row ends after the image name and
  // carries no revision.
  EXPECT_EQ(formatReviewManifestRow(record, false).find(",7\n"), std::string::npos);
}

TEST(ReviewManifestRow, AwkwardValuesRoundTrip) {
  ReviewCaptureRecord record = sampleRecord();
  // Negative zero, two subnormal values, the largest finite double and a value that needs all 17
  // digits: the numbers a shorter or rounded text form would change.
  const double awkward[] = {-0.0, 1e-310, 4.9406564584124654e-324, 1.7976931348623157e308,
                            -123456.78901234567};
  for (const double value : awkward) {
    SCOPED_TRACE(value);
    // Both ends get the same value so that the region stays valid for each number; a maximum equal
    // to its minimum is accepted.
    record.min_x = record.max_x = value;
    record.source_drawing = "say \"hi\", <&>";
    // A time before 1970 is written as a plain number, and the parser takes a signed number in
    // this column as well as a time stamp.
    record.utc_time = -5;
    const ReviewManifest read =
        parseReviewManifest(kHeader + formatReviewManifestRow(record, true));
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0], record);
    // -0.0 and 0.0 compare equal, so a lost sign would slip past the record comparison above.
    EXPECT_EQ(std::signbit(read.records[0].min_x), std::signbit(value));
  }
}

// Each case replaces one column of a valid row.
TEST(ReviewManifestRow, ValidityFollowsEachColumnsRule) {
  // Ids and pixel sizes must be plain digits within 64 and 32 bits. Coordinates are looser and
  // accept a leading space or hex form, but they must be finite and have nothing after the number.
  // A time stamp before 1970 is refused although a negative count of seconds passes, and text
  // after its Z is ignored.
  const struct {
    const char* column;
    const char* value;
    bool valid;
  } cases[] = {
      {"capture_id", "0", false},
      {"capture_id", "+1", false},
      {"capture_id", " 1", false},
      {"capture_id", "18446744073709551615", true},
      {"capture_id", "18446744073709551616", false},
      {"utc_time", "1797377738", true},
      {"utc_time", "-1797377738", true},
      {"utc_time", "+1797377738", false},
      {"utc_time", "2026-12-15T23:35:38Z", true},
      {"utc_time", "2026-12-15T23:35:38Zanything", true},
      {"utc_time", "1969-12-31T23:59:59Z", false},
      {"utc_time", "1970-01-01T00:00:00Z", true},
      {"utc_time", "2026-02-30T00:00:00Z", false},
      {"utc_time", "2026-12-15 23:35:38", false},
      {"utc_time", "", false},
      {"entity_id", "0", false},
      {"entity_id", "12a", false},
      {"min_x", " 1e0", true},
      {"min_x", "0x1p3", true},
      {"min_x", "-5", true},
      {"min_x", "1 ", false},
      {"min_x", "nan", false},
      {"min_x", "inf", false},
      {"min_x", "1e400", false},
      {"min_x", "", false},
      {"width_px", "4294967295", true},
      {"width_px", "4294967296", false},
      {"height_px", "-1", false},
      {"max_x", "-1", false},  // below min_x 0
      {"max_y", "-0.5", false},
      {"image", "", false},
      {"source_drawing", "", true},
      {"geometry_revision", "", true},
      {"geometry_revision", "x", false},
  };
  // Same order as the header and as the fields below, because the replacement goes by index.
  const std::vector<std::string> names = {
      "capture_id", "utc_time", "source_drawing", "entity_id", "min_x", "min_y",
      "max_x",      "max_y",    "width_px",       "height_px", "image", "geometry_revision"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = '" + c.value + "'");
    std::vector<std::string> fields = {"1",          "2026-12-15T23:35:38Z",
                                       "site.kvbin", "12",
                                       "0",          "0",
                                       "10",         "5",
                                       "1280",       "800",
                                       "a.png",      "7"};
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == c.column) fields[i] = c.value;
    std::string row;
    // The comma is left out only while the row is still empty. This relies on a non-empty first
    // field: an empty capture_id would lose its comma and shift the other columns.
    for (const std::string& field : fields)
      row += (row.empty() ? "" : ",") + field;
    const ReviewManifest read = parseReviewManifest(kHeader + row + "\n");
    EXPECT_EQ(read.records.size(), c.valid ? 1u : 0u);
    EXPECT_EQ(read.invalidRows, c.valid ? 0u : 1u);
  }
  const ReviewManifest hex =
      parseReviewManifest(kHeader + "1,2026-12-15T23:35:38Z,s,12,0x1p3,0,10,5,1280,800,a.png,7\n");
  ASSERT_EQ(hex.records.size(), 1u);
  // 0x1p3 is 1 times 2 to the power 3, so 8, which still lies below max_x 10.
  EXPECT_EQ(hex.records[0].min_x, 8.0);
}

TEST(ReviewManifestHeader, ColumnsAreFoundByNameInAnyOrder) {
  // Unknown columns are ignored, and of two columns with the same name the first one counts, so
  // the id is 3 and not 99. The second row stops after 11 of 13 fields.
  const ReviewManifest read = parseReviewManifest(
      "image,extra,height_px,width_px,max_y,max_x,min_y,min_x,entity_id,source_drawing,"
      "utc_time,capture_id,capture_id\n"
      "b.png,ignored,800,1280,5,10,0,0,12,site.kvbin,1797377738,3,99\n"
      "c.png,ignored,800,1280,5,10,0,0,12,site.kvbin,1797377738\n");
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].capture_id, 3u);
  EXPECT_EQ(read.records[0].image, "b.png");
  EXPECT_FALSE(read.hasGeometryRevision);
  EXPECT_EQ(read.records[0].geometry_revision, 0u);
  EXPECT_EQ(read.invalidRows, 1u);  // the short row's capture_id is empty
}

TEST(ReviewManifestHeader, AMissingRequiredColumnOrAByteOrderMarkGivesOneInvalidRow) {
  // Two rows follow this header, yet the count is 1: without a required column the manifest is
  // refused as a whole, not row by row.
  const ReviewManifest noEntity = parseReviewManifest(
      "capture_id,utc_time,source_drawing,min_x,min_y,max_x,max_y,width_px,height_px,image\n" +
      kGoodRow + kGoodRow);
  EXPECT_TRUE(noEntity.records.empty());
  EXPECT_EQ(noEntity.invalidRows, 1u);
  // The mark becomes part of the first column name, so capture_id is not found and the same rule
  // applies.
  const ReviewManifest bom = parseReviewManifest("\xEF\xBB\xBF" + kHeader + kGoodRow);
  EXPECT_TRUE(bom.records.empty());
  EXPECT_EQ(bom.invalidRows, 1u);
}

TEST(ReviewManifestLines, CrLfReadsAsLfAndEmptyLinesAreSkipped) {
  // The second row ends in an empty geometry_revision, which is valid and does not make the row
  // too short.
  const std::string lf = kHeader + kGoodRow + "2,1797377738,s,12,0,0,1,1,1,1,b.png,\n";
  std::string crlf;
  for (const char c : lf)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The extra line ends at the close of both texts would show up as invalid rows if empty lines
  // were not skipped.
  const ReviewManifest fromLf = parseReviewManifest(lf + "\n");
  const ReviewManifest fromCrLf = parseReviewManifest(crlf + "\r\n\r\n");
  ASSERT_EQ(fromLf.records.size(), 2u);
  EXPECT_EQ(fromCrLf.records, fromLf.records);
  EXPECT_EQ(fromLf.invalidRows, 0u);
  EXPECT_EQ(fromCrLf.invalidRows, 0u);
  EXPECT_TRUE(parseReviewManifest("").records.empty());
  EXPECT_EQ(parseReviewManifest("").invalidRows, 0u);
}

TEST(ReviewManifestLines, RowsSharingAnIdAreBothKeptAndCounted) {
  const ReviewManifest read = parseReviewManifest(kHeader + kGoodRow + kGoodRow + kGoodRow);
  EXPECT_EQ(read.records.size(), 3u);
  // Each row after the first with the same id counts once, so three equal rows give 2.
  EXPECT_EQ(read.duplicateIds, 2u);
}

TEST(ReviewManifestFile, UnreadableLinkedOrOversizedFilesNeverFail) {
  test::TempDir dir;
  EXPECT_EQ(readReviewManifest(dir / "missing.csv").records.size(), 0u);
  test::writeFileBytes(dir / "manifest.csv", kHeader + kGoodRow);
  EXPECT_EQ(readReviewManifest(dir / "manifest.csv").records.size(), 1u);
  std::filesystem::create_symlink(dir / "manifest.csv", dir / "link.csv");
  // The link leads to the file that was just read successfully, so the empty result comes from the
  // link itself.
  EXPECT_EQ(readReviewManifest(dir / "link.csv").records.size(), 0u);
  std::filesystem::create_directory(dir / "folder.csv");
  EXPECT_EQ(readReviewManifest(dir / "folder.csv").invalidRows, 0u);
  // Growing the file keeps the good row at its start. That it yields no record shows that the size
  // limit is applied to the whole file, and the refusal counts as one invalid row.
  std::filesystem::resize_file(dir / "manifest.csv", kMaxReviewManifestBytes + 1);
  const ReviewManifest oversized = readReviewManifest(dir / "manifest.csv");
  EXPECT_TRUE(oversized.records.empty());
  EXPECT_EQ(oversized.invalidRows, 1u);
}

}  // namespace
}  // namespace kv
