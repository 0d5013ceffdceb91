// The operations on one archive folder: creation, capture ids, appends, the audit and the
// gallery page.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "plot/review_archive/review_archive.h"
#include "tests/plot/review_archive/review_archive_fixture.h"

namespace kv {
namespace {

using test::addCapture;
using test::countOf;
using test::readFileBytes;
using test::reviewRecord;
using test::writeFileBytes;
using test::writeImage;

// Runs the archive operations on a real folder and compares exact results: manifest bytes, gallery
// markup, reason texts and the files left behind. Each ReviewArchiveTest has its own temporary
// folder with the archive one level below it, so files can also be placed beside the archive to
// check that nothing reaches them. The usual path is an image first, then a row that names it,
// then a look through load, audit or the page. The closing test leaves the archive aside and moves
// single files between paths.
const std::string kFirstImage = "rev_20261215_233538_cap000001_entity12.png";

class ReviewArchiveTest : public ::testing::Test {
 protected:
  std::string manifest() const { return readFileBytes(reviewManifestPath(root_)); }
  std::string gallery() const { return readFileBytes(root_ / "index.html"); }

  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // built from this folder.
  test::TempDir dir_;
  std::filesystem::path root_ = dir_ / "site.reviews";
  // Shared by the calls of a test, so a check on it is only as good as the last call that wrote to
  // it.
  std::string reason_;
};

TEST_F(ReviewArchiveTest, FirstCaptureGetsIdOneTheHeaderAndAGalleryOfOne) {
  const std::uint64_t id = nextReviewCaptureId(root_, &reason_);
  EXPECT_EQ(id, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(root_));
  const std::string image = reviewCaptureImageName(id, 12, test::kReviewCaptureTime);
  EXPECT_EQ(image, kFirstImage);
  addCapture(root_, reviewRecord(id, image));
  // The drawing name holds a comma and is therefore quoted. The value 0.1 is written with 17
  // significant digits, enough for the text to read back as the same double, and the closing 7 is
  // the geometry revision.
  EXPECT_EQ(manifest(), std::string(kReviewManifestHeader) +
                            "\n1,2026-12-15T23:35:38Z,\"a,b.kvbin\",12,0.10000000000000001,0,10,5,"
                            "1280,800,rev_20261215_233538_cap000001_entity12.png,7\n");
  EXPECT_EQ(loadReviewManifest(root_, &reason_),
            std::vector<ReviewCaptureRecord>{reviewRecord(1, kFirstImage)});
  EXPECT_EQ(reason_, "");
  EXPECT_NE(gallery().find("1 record(s) \xC2\xB7 1 image(s)</header>"), std::string::npos);
  // Comparing the whole listing also shows that no temporary file is left once the capture is
  // stored.
  EXPECT_EQ(test::folderEntries(root_),
            (std::vector<std::string>{"index.html", "manifest.csv", kFirstImage}));
}

TEST_F(ReviewArchiveTest, NextIdFollowsRowsAndImageNamesUntilTheIdSpaceEnds) {
  // This image has no row, so the 7 in its name alone makes the next id 8. An id is not handed out
  // again while an image still carries it.
  writeImage(root_, "rev_20261215_233538_cap000007_entity12.png");
  EXPECT_EQ(nextReviewCaptureId(root_, &reason_), 8u);
  // other.png carries no id in its name, so 21 can only come from the row with id 20, which
  // outranks the 7 of the first image.
  addCapture(root_, reviewRecord(20, "other.png"));
  EXPECT_EQ(nextReviewCaptureId(root_, &reason_), 21u);
  // One more than the largest 64-bit id would wrap to 0. The call returns 0 with a reason instead,
  // and 0 can stand for failure because a record with id 0 is refused.
  addCapture(root_, reviewRecord(std::numeric_limits<std::uint64_t>::max(), "last.png"));
  EXPECT_EQ(nextReviewCaptureId(root_, &reason_), 0u);
  EXPECT_EQ(reason_, "review capture id space exhausted");
}

TEST_F(ReviewArchiveTest, CreationFailsForAnEmptyRootOrAFileInTheWay) {
  EXPECT_FALSE(createReviewArchive("", &reason_));
  EXPECT_EQ(reason_, "review archive root is empty");
  // A regular file now sits at the archive path. Creating the folder there fails with the system's
  // "File exists", while a path below that file fails with "Not a directory".
  writeFileBytes(root_, "not a folder");
  EXPECT_EQ(nextReviewCaptureId(root_, &reason_), 0u);
  EXPECT_EQ(reason_, "could not create review archive directory: File exists");
  // A failed audit returns a value-initialised result, so zero counts alone do not prove an empty
  // archive; the reason has to be read as well.
  EXPECT_EQ(auditReviewArchive(root_ / "below", &reason_), ReviewArchiveAudit{});
  EXPECT_EQ(reason_, "could not create review archive directory: Not a directory");
}

TEST_F(ReviewArchiveTest, AppendRefusesBadRecordsAndMissingOrEmptyImages) {
  addCapture(root_, reviewRecord(1, "a.png"));
  // Taken after one good capture, so every refused append below can be shown to leave the manifest
  // byte for byte as it was.
  const std::string before = manifest();
  writeImage(root_, "empty.png", "");
  ReviewCaptureRecord reversed = reviewRecord(2, "a.png");
  // Puts max_x below the record's min_x of 0.1, which turns the region inside out.
  reversed.max_x = -1;
  // a.png exists and has content, so the cases that name it can fail only on the id, the entity or
  // the region. The last three have valid numbers and fail on the image, with one reason for
  // missing and another for empty.
  const struct {
    const char* name;
    ReviewCaptureRecord record;
    const char* reason;
  } cases[] = {
      {"id 0", reviewRecord(0, "a.png"), "invalid review capture record"},
      {"entity 0", reviewRecord(2, "a.png", 0), "invalid review capture record"},
      {"reversed region", reversed, "invalid review capture record"},
      {"no image name", reviewRecord(2, ""), "invalid review capture record"},
      {"absent image", reviewRecord(2, "b.png"), "review capture image is missing"},
      {"climbing image", reviewRecord(2, "../x.png"), "review capture image is missing"},
      {"empty image", reviewRecord(2, "empty.png"), "review capture image is empty"},
  };
  // Puts a real file where "../x.png" leads. The refusal then comes from the path leaving the
  // archive, not from the file being absent.
  writeImage(dir_.path(), "x.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(appendReviewCapture(root_, c.record, &reason_));
    EXPECT_EQ(reason_, c.reason);
    EXPECT_EQ(manifest(), before);
  }
}

TEST_F(ReviewArchiveTest, AppendKeepsTheExistingHeaderAndBytes) {
  // A header without geometry_revision, ended by CR LF, and a last row without a line end.
  const std::string elevenColumns =
      "capture_id,utc_time,source_drawing,entity_id,min_x,min_y,max_x,max_y,width_px,height_px,"
      "image\r\n1,1797377738,old,1,0,0,1,1,1,1,old.png";
  // In the first case the append has to supply the missing "\n" before its row and leave out the
  // revision, because the header has no column for it. An empty manifest gets the full header
  // first. With a byte-order mark the header is kept as it stands, and the row still ends in
  // revision 7.
  const struct {
    const char* name;
    std::string existing;
    std::string expected;
  } cases[] = {
      {"eleven columns, CR LF, no final LF", elevenColumns,
       elevenColumns + "\n2,2026-12-15T23:35:38Z,\"a,b.kvbin\",12,0.10000000000000001,0,10,5,"
                       "1280,800,b.png\n"},
      {"empty manifest", "",
       std::string(kReviewManifestHeader) +
           "\n2,2026-12-15T23:35:38Z,\"a,b.kvbin\",12,0.10000000000000001,0,10,5,1280,800,b.png,"
           "7\n"},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(kReviewManifestHeader) + "\n",
       "\xEF\xBB\xBF" + std::string(kReviewManifestHeader) +
           "\n2,2026-12-15T23:35:38Z,\"a,b.kvbin\",12,0.10000000000000001,0,10,5,1280,800,b.png,"
           "7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no folder at all, so neither a manifest nor a gallery from the case
    // before can affect it.
    std::filesystem::remove_all(root_);
    // The image has to be there before the append, which refuses a record whose image is missing.
    writeImage(root_, "b.png");
    writeFileBytes(reviewManifestPath(root_), c.existing);
    ASSERT_TRUE(appendReviewCapture(root_, reviewRecord(2, "b.png"), &reason_)) << reason_;
    EXPECT_EQ(manifest(), c.expected);
  }
  // The eleven-column row reads back with revision 0.
  std::filesystem::remove_all(root_);
  writeImage(root_, "b.png");
  writeFileBytes(reviewManifestPath(root_), elevenColumns);
  ASSERT_TRUE(appendReviewCapture(root_, reviewRecord(2, "b.png"), &reason_));
  const std::vector<ReviewCaptureRecord> rows = loadReviewManifest(root_, &reason_);
  ASSERT_EQ(rows.size(), 2u);
  // The record was passed in with revision 7. The eleven-column header has no place for it, so it
  // is dropped on writing and reads back as 0.
  EXPECT_EQ(rows[1].geometry_revision, 0u);
}

TEST_F(ReviewArchiveTest, AManifestThatCannotBeReadIsNeverReplaced) {
  writeImage(root_, "b.png");
  // The link is made before its target exists, which create_symlink allows. The target then gets a
  // valid header, so the append can fail only because the manifest path is a link.
  std::filesystem::create_symlink(dir_ / "elsewhere.csv", reviewManifestPath(root_));
  writeFileBytes(dir_ / "elsewhere.csv", std::string(kReviewManifestHeader) + "\n");
  EXPECT_FALSE(appendReviewCapture(root_, reviewRecord(2, "b.png"), &reason_));
  EXPECT_EQ(reason_, "could not read review manifest: not a regular file");
  // Both ends are checked: the link was not replaced by a regular file, and the file behind it did
  // not gain a row.
  EXPECT_TRUE(std::filesystem::is_symlink(reviewManifestPath(root_)));
  EXPECT_EQ(readFileBytes(dir_ / "elsewhere.csv"), std::string(kReviewManifestHeader) + "\n");
}

TEST_F(ReviewArchiveTest, LoadWarnsOfInvalidRowsAndReturnsTheValidOnes) {
  addCapture(root_, reviewRecord(1, "a.png"));
  // Adds two rows with id 0 and too few fields, with an empty line between them. The empty line is
  // skipped, so the count is 2 and not 3.
  writeFileBytes(reviewManifestPath(root_), manifest() + "0,x\n\n0,y\n");
  EXPECT_EQ(loadReviewManifest(root_, &reason_).size(), 1u);
  // The reason is set although a valid row was returned. Here it is a warning, and a caller must
  // not take it to mean that nothing was loaded.
  EXPECT_EQ(reason_, "review manifest contains 2 invalid row(s)");
}

TEST_F(ReviewArchiveTest, AuditCountsMissingAndOrphanImagesAndRepairsNothing) {
  addCapture(root_, reviewRecord(1, "rev_20250101_000000_cap000001_entity1.png"));
  addCapture(root_, reviewRecord(2, "gone.png"));
  addCapture(root_, reviewRecord(2, "empty.png"));
  // A row that leaves the folder names no image.
  writeFileBytes(reviewManifestPath(root_),
                 manifest() + formatReviewManifestRow(reviewRecord(3, "../outside.png"), true));
  // The file does exist beside the archive, so the audit counts the row as missing its image
  // because the path leaves the folder.
  writeImage(dir_.path(), "outside.png");
  std::filesystem::remove(root_ / "gone.png");
  writeFileBytes(root_ / "empty.png", "");
  writeImage(root_, "stray.JPG");
  writeImage(root_, "notes.txt");
  std::filesystem::create_directory(root_ / "sub.png");
  const std::string manifestBefore = manifest();
  const ReviewArchiveAudit audit = auditReviewArchive(root_, &reason_);
  EXPECT_EQ(reason_, "");
  // Rows 1, 2, 2 and 3 make four records, and the second 2 is the one duplicate. notes.txt fails
  // on its extension and sub.png is a folder, so neither counts as an image.
  EXPECT_EQ(audit.records, 4u);
  EXPECT_EQ(audit.images, 3u);  // the capture, empty.png and stray.JPG
  EXPECT_EQ(audit.duplicateIds, 1u);
  // The three are gone.png, which was deleted, empty.png, which has no bytes, and ../outside.png.
  // The empty file still has a row, so it counts as an image on disk and as missing but not as an
  // orphan; that leaves stray.JPG as the one orphan.
  EXPECT_EQ(audit.missingImages, 3u);
  EXPECT_EQ(audit.orphanImages, 1u);
  EXPECT_EQ(manifest(), manifestBefore);
  EXPECT_TRUE(std::filesystem::exists(root_ / "empty.png"));
}

TEST_F(ReviewArchiveTest, GalleryShowsNewestFirstThenRecoveredThenMissing) {
  addCapture(root_, reviewRecord(1, "rev_20250101_000000_cap000001_entity1.png"));
  addCapture(root_, reviewRecord(2, "rev_20260101_000000_cap000002_entity1.png"));
  // Its image is deleted after the append, which leaves a row without a file. The markup
  // characters in the drawing name show that the caption is escaped.
  ReviewCaptureRecord lost = reviewRecord(3, "lost.png");
  lost.source_drawing = "<&>.kvbin";
  addCapture(root_, lost);
  std::filesystem::remove(root_ / "lost.png");
  writeImage(root_, "recovered_x.png");
  ASSERT_TRUE(writeReviewGallery(root_, &reason_)) << reason_;
  const std::string page = gallery();
  // The two rows share one utc_time, so that column cannot be what decides their order here.
  const std::size_t newest = page.find("./rev_20260101");
  const std::size_t older = page.find("./rev_20250101");
  const std::size_t recovered = page.find("./recovered_x.png");
  const std::size_t missing = page.find("Missing snapshot for capture #3");
  EXPECT_LT(newest, older);
  EXPECT_LT(older, recovered);
  EXPECT_LT(recovered, missing);
  // Only the last position needs this check. npos is the largest size_t, so if an earlier text
  // were absent, its own less-than comparison would already fail.
  EXPECT_NE(missing, std::string::npos);
  // The counts are independent: three rows including the lost one, and three files, namely two
  // captures and the recovered image.
  EXPECT_NE(page.find("<header><b>Kalvenor Review Archive</b> \xC2\xB7 3 record(s) \xC2\xB7 3 "
                      "image(s)</header>"),
            std::string::npos);
  // The caption shows 0.1 in short form, unlike the 17 digits in the manifest. The literal is
  // split before "800" because a hex escape takes every hex digit that follows it, so "\x97800"
  // would be read as one oversized character.
  EXPECT_NE(page.find("<b>Capture #2</b><div class=\"meta\">2026-12-15T23:35:38Z \xC2\xB7 entity "
                      "12 \xC2\xB7 rev 7<br>a,b.kvbin<br>[0.1, 0] \xE2\x86\x92 [10, 5] \xC2\xB7 "
                      "1280\xC3\x97"
                      "800 px</div>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class=\"orphan\"><b>Unindexed recovered image</b></span><div "
                      "class=\"meta\">recovered_x.png</div>"),
            std::string::npos);
  EXPECT_NE(page.find("lost.png<br>2026-12-15T23:35:38Z \xC2\xB7 entity 12 \xC2\xB7 "
                      "&lt;&amp;&gt;.kvbin</div>"),
            std::string::npos);
  EXPECT_TRUE(page.starts_with("<!doctype html><html><head><meta charset=\"utf-8\">"));
  EXPECT_TRUE(page.ends_with("</main></body></html>"));
  EXPECT_EQ(page.find('\n'), std::string::npos);
}

TEST_F(ReviewArchiveTest, GalleryLinksAreEncodedRelativePaths) {
  // Without encoding, a browser could read this file name as a script address. The leading "./"
  // and the encoded colon make it a plain relative path.
  writeImage(root_, "javascript:alert(1).png");
  writeImage(root_, "a \"b\"&'c'.png");
  ASSERT_TRUE(writeReviewGallery(root_, &reason_));
  const std::string page = gallery();
  // The path stands twice on the page, in double quotes each time. A raw quote in a name would end
  // the attribute early, which is why it becomes %22.
  EXPECT_EQ(countOf(page, "\"./javascript%3Aalert%281%29.png\""), 2u);
  EXPECT_EQ(countOf(page, "\"./a%20%22b%22%26%27c%27.png\""), 2u);
  EXPECT_EQ(countOf(page, "href=\"javascript"), 0u);
  // The visible caption uses HTML escapes instead of percent encoding, so the reader sees the real
  // file name.
  EXPECT_NE(page.find("a &quot;b&quot;&amp;&#39;c&#39;.png</div>"), std::string::npos);
}

TEST_F(ReviewArchiveTest, AWarningRowMarksTheBannerAndLeavesImagesUnindexed) {
  writeImage(root_, kFirstImage);
  // The header lacks entity_id, so no row can be used and the whole manifest counts as one invalid
  // row. The image then has no record and becomes an orphan, even though its name carries id 1.
  writeFileBytes(reviewManifestPath(root_),
                 "capture_id,utc_time,source_drawing,min_x,min_y,max_x,max_y,width_px,height_px,"
                 "image\n1,1797377738,s,0,0,1,1,1,1," +
                     kFirstImage + "\n");
  // The audit also writes the page, so it has to run before gallery() is read below.
  const ReviewArchiveAudit audit = auditReviewArchive(root_, &reason_);
  EXPECT_EQ(audit.invalidRows, 1u);
  EXPECT_EQ(audit.orphanImages, 1u);
  EXPECT_NE(gallery().find("0 record(s) \xC2\xB7 1 image(s) \xC2\xB7 manifest warnings</header>"),
            std::string::npos);
  EXPECT_NE(gallery().find("Unindexed recovered image"), std::string::npos);
}

TEST_F(ReviewArchiveTest, TemporaryFilesNeverWriteThroughAPlantedLink) {
  writeImage(root_, "a.png");
  writeFileBytes(dir_ / "victim.txt", "keep me");
  // Both temporary names lead to victim.txt, so opening either one without removing the link first
  // would overwrite that file.
  std::filesystem::create_symlink(dir_ / "victim.txt", root_ / "index.html.tmp");
  std::filesystem::create_symlink(dir_ / "victim.txt", root_ / "manifest.csv.tmp");
  ASSERT_TRUE(appendReviewCapture(root_, reviewRecord(1, "a.png"), &reason_)) << reason_;
  EXPECT_EQ(readFileBytes(dir_ / "victim.txt"), "keep me");
  // exists() follows links and victim.txt is still there, so a false result means that the link
  // itself is gone.
  EXPECT_FALSE(std::filesystem::exists(root_ / "index.html.tmp"));
  EXPECT_FALSE(std::filesystem::is_symlink(root_ / "manifest.csv.tmp"));
  EXPECT_EQ(loadReviewManifest(root_, &reason_).size(), 1u);
}

TEST_F(ReviewArchiveTest, AGalleryThatCannotBeWrittenLeavesTheRowInPlace) {
  writeImage(root_, "a.png");
  // A folder with content at the temporary name can be neither opened for writing nor deleted by a
  // plain remove, so the page cannot be written.
  std::filesystem::create_directories(root_ / "index.html.tmp" / "inside");
  // The row is stored before the gallery is written. False therefore does not mean that the
  // capture was lost, as the load below shows.
  EXPECT_FALSE(appendReviewCapture(root_, reviewRecord(1, "a.png"), &reason_));
  EXPECT_EQ(reason_, "could not write review gallery");
  EXPECT_EQ(loadReviewManifest(root_, &reason_).size(), 1u);
  // Clears the earlier failure text, so the last check can pass only if the audit reports the
  // failure itself.
  reason_.clear();
  auditReviewArchive(root_, &reason_);
  EXPECT_EQ(reason_, "could not write review gallery");
}

TEST(ReviewPromote, ReplacesTheTargetAndKeepsTheOnlyCopyWhenBothMovesFail) {
  test::TempDir dir;
  writeFileBytes(dir / "t.tmp", "new");
  writeFileBytes(dir / "t", "old");
  std::string reason;
  ASSERT_TRUE(promoteReviewFile(dir / "t.tmp", dir / "t", &reason));
  EXPECT_EQ(readFileBytes(dir / "t"), "new");
  // A folder with content in the way cannot be removed: the temporary file goes.
  writeFileBytes(dir / "u.tmp", "new");
  // The inner folder matters, since an empty one could simply be removed to make room. Here the
  // old target stays in place, so dropping the new file does not leave the path without content.
  std::filesystem::create_directories(dir / "u" / "x");
  EXPECT_FALSE(promoteReviewFile(dir / "u.tmp", dir / "u", &reason));
  EXPECT_EQ(reason, "could not promote review archive file: Is a directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "u.tmp"));
  // A target in a folder that does not exist: the temporary file holds the only copy.
  writeFileBytes(dir / "v.tmp", "new");
  // No target exists in this case, so deleting the temporary file would lose the data. The caller
  // gets false and still finds the content under the temporary name.
  EXPECT_FALSE(promoteReviewFile(dir / "v.tmp", dir / "no" / "v", &reason));
  EXPECT_EQ(reason, "could not promote review archive file: No such file or directory");
  EXPECT_TRUE(std::filesystem::exists(dir / "v.tmp"));
}

}  // namespace
}  // namespace kv
