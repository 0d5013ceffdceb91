// Merging one archive into another: new ids and names, recovered copies of unlisted images,
// and the source's files removed once everything arrived.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "plot/review_archive/review_archive.h"
#include "tests/plot/review_archive/review_archive_fixture.h"

namespace kv {
namespace {

using test::addCapture;
using test::folderEntries;
using test::readFileBytes;
using test::reviewRecord;
using test::writeFileBytes;
using test::writeImage;

// Merges a source archive into a destination and checks what each of them holds afterwards. Source
// rows are numbered on from the ids in the destination, and their images arrive under names built
// from the new id, which this helper reproduces for comparison. Images without a row arrive under
// a recovered name and get no row. The source is cleared only at the end, so the tests that stop a
// merge half way also check that its rows are still there.
std::string captureName(std::uint64_t id, std::uint64_t entity = 12) {
  return reviewCaptureImageName(id, entity, test::kReviewCaptureTime);
}

class ReviewMergeTest : public ::testing::Test {
 protected:
  // Rows 1 to 3 in the source (entities 31 to 33), rows up to 5 in the destination.
  void fillBoth() {
    // The entity number is tied to the old id, so a row can still be recognised after the merge
    // has given it a new one.
    for (std::uint64_t id = 1; id <= 3; ++id)
      addCapture(source_, reviewRecord(id, captureName(id, 30 + id), 30 + id));
    // With 4 and 5 in use, the first merged row gets id 6.
    addCapture(destination_, reviewRecord(4, captureName(4)));
    addCapture(destination_, reviewRecord(5, captureName(5)));
  }

  test::TempDir dir_;
  std::filesystem::path source_ = dir_ / "Untitled-1-1";
  std::filesystem::path destination_ = dir_ / "site.reviews";
  std::string reason_;
};

TEST_F(ReviewMergeTest, RowsArriveUnderNewIdsAndTheSourceIsGone) {
  fillBoth();
  // Read before the merge, because the source file is gone afterwards.
  const std::string firstImage = readFileBytes(source_ / captureName(1, 31));
  ASSERT_TRUE(mergeReviewArchive(destination_, source_, &reason_)) << reason_;
  EXPECT_FALSE(std::filesystem::exists(source_));
  const std::vector<ReviewCaptureRecord> rows = loadReviewManifest(destination_, &reason_);
  ASSERT_EQ(rows.size(), 5u);
  for (std::uint64_t id = 6; id <= 8; ++id) {
    SCOPED_TRACE(id);
    // The destination's own rows 4 and 5 stay at indexes 0 and 1, so id 6 is at index 2. Its
    // entity is 6 - 5 + 30 = 31, the first source row.
    const ReviewCaptureRecord& row = rows[id - 4];
    EXPECT_EQ(row.capture_id, id);
    EXPECT_EQ(row.entity_id, id - 5 + 30);
    EXPECT_EQ(row.image, captureName(id, row.entity_id));
    EXPECT_EQ(row.source_drawing, "a,b.kvbin");
    EXPECT_EQ(row.geometry_revision, 7u);
    EXPECT_TRUE(std::filesystem::is_regular_file(destination_ / row.image));
  }
  EXPECT_EQ(readFileBytes(destination_ / captureName(6, 31)), firstImage);
  const ReviewArchiveAudit audit = auditReviewArchive(destination_, &reason_);
  EXPECT_EQ(audit.records, 5u);
  EXPECT_EQ(audit.images, 5u);
  EXPECT_EQ(audit.missingImages + audit.orphanImages, 0u);
}

TEST_F(ReviewMergeTest, UnlistedImagesArriveAsRecoveredCopiesAndForeignFilesStay) {
  fillBoth();
  writeImage(source_, "x.png", "x");
  // Takes the name x.png would get, so the copy has to move on to recovered_1_x.png and leave this
  // file alone.
  writeImage(destination_, "recovered_x.png", "taken");
  // Not an image, so the merge neither copies nor deletes it, and the source folder has to stay
  // because it is not empty.
  writeFileBytes(source_ / "notes.txt", "mine");
  ASSERT_TRUE(mergeReviewArchive(destination_, source_, &reason_)) << reason_;
  EXPECT_EQ(readFileBytes(destination_ / "recovered_1_x.png"), "x");
  EXPECT_EQ(readFileBytes(destination_ / "recovered_x.png"), "taken");
  EXPECT_EQ(folderEntries(source_), std::vector<std::string>{"notes.txt"});
  // Both recovered files count, since copies of unlisted images are given no row.
  EXPECT_EQ(auditReviewArchive(destination_, &reason_).orphanImages, 2u);
}

TEST_F(ReviewMergeTest, RowsWithoutImagesStayBehindAndTakenNamesAreSkipped) {
  fillBoth();
  // Row 2 now has no image to bring along. It uses up no id, so entity 31 gets 7 and entity 33
  // gets 8 directly after it.
  std::filesystem::remove(source_ / captureName(2, 32));
  // The name capture 6 of entity 31 would get is taken by a file without a row.
  writeImage(destination_, captureName(6, 31), "squatter");
  ASSERT_TRUE(mergeReviewArchive(destination_, source_, &reason_)) << reason_;
  const std::vector<ReviewCaptureRecord> rows = loadReviewManifest(destination_, &reason_);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].capture_id, 7u);
  EXPECT_EQ(rows[2].entity_id, 31u);
  EXPECT_EQ(rows[3].capture_id, 8u);
  EXPECT_EQ(rows[3].entity_id, 33u);
  EXPECT_EQ(readFileBytes(destination_ / captureName(6, 31)), "squatter");
}

TEST_F(ReviewMergeTest, IntoItselfOrFromNowhereChangesNothing) {
  fillBoth();
  const std::vector<std::string> before = folderEntries(destination_);
  EXPECT_TRUE(mergeReviewArchive(destination_, destination_, &reason_));
  // The same folder spelled differently, so comparing the path texts would not be enough. Merging
  // an archive into itself would otherwise end with its own files being removed.
  EXPECT_TRUE(mergeReviewArchive(destination_, destination_ / ".", &reason_));
  EXPECT_TRUE(mergeReviewArchive(destination_, dir_ / "absent", &reason_));
  // An empty source path means there is nothing to merge and counts as success, unlike an empty
  // root when an archive is created.
  EXPECT_TRUE(mergeReviewArchive(destination_, "", &reason_));
  EXPECT_EQ(folderEntries(destination_), before);
  EXPECT_EQ(loadReviewManifest(destination_, &reason_).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

TEST_F(ReviewMergeTest, AGalleryFailureKeepsRowsAndImagesPairedAndTheSource) {
  fillBoth();
  // Blocks the temporary page file with a folder that has content, so the merge fails at the
  // gallery after rows and images have arrived.
  std::filesystem::create_directories(destination_ / "index.html.tmp" / "inside");
  EXPECT_FALSE(mergeReviewArchive(destination_, source_, &reason_));
  EXPECT_EQ(reason_, "could not write review gallery");
  // The block has to go before the audit, which writes the page too and would fail in the same
  // way.
  std::filesystem::remove_all(destination_ / "index.html.tmp");
  const ReviewArchiveAudit audit = auditReviewArchive(destination_, &reason_);
  EXPECT_EQ(audit.records, 5u);
  EXPECT_EQ(audit.missingImages, 0u);
  EXPECT_EQ(audit.orphanImages, 0u);
  // After this failure both archives list the three captures, so false does not mean that the
  // destination is unchanged.
  EXPECT_EQ(loadReviewManifest(source_, &reason_).size(), 3u);
}

TEST_F(ReviewMergeTest, AnUnreadableSourceOrExhaustedIdsStopTheMerge) {
  writeImage(source_, "a.png");
  // The header has only one of the required columns, so the manifest counts as one invalid row.
  // The merge stops there, since removing a source whose rows could not be read would lose them.
  writeFileBytes(reviewManifestPath(source_), "capture_id\n1\n");
  EXPECT_FALSE(mergeReviewArchive(destination_, source_, &reason_));
  EXPECT_EQ(reason_,
            "could not read source review archive: review manifest contains 1 invalid "
            "row(s)");
  EXPECT_TRUE(std::filesystem::exists(source_ / "a.png"));

  // Without a manifest the source can be read again, and the captures added next start a new one
  // with the full header.
  std::filesystem::remove(reviewManifestPath(source_));
  addCapture(source_, reviewRecord(1, "b.png"));
  addCapture(source_, reviewRecord(2, "c.png"));
  // Leaves exactly one free id, the largest 64-bit value. b.png takes it and c.png finds none.
  addCapture(destination_, reviewRecord(std::numeric_limits<std::uint64_t>::max() - 1, "d.png"));
  EXPECT_FALSE(mergeReviewArchive(destination_, source_, &reason_));
  EXPECT_EQ(reason_, "review capture id space exhausted during merge");
  // The first row took the last id; the source stays whole.
  EXPECT_EQ(loadReviewManifest(destination_, &reason_).size(), 2u);
  EXPECT_EQ(loadReviewManifest(source_, &reason_).size(), 2u);
  // The page already lists the row that arrived, so it matches the manifest even though the merge
  // failed.
  EXPECT_NE(readFileBytes(destination_ / "index.html").find("2 record(s)"), std::string::npos);
}

TEST_F(ReviewMergeTest, LinksInTheSourceAreNeitherCopiedNorFollowedWhenRemoved) {
  writeFileBytes(dir_ / "secret.png", "secret");
  std::filesystem::create_directories(source_);
  // The target is a real file with an image name, so only the check for links keeps its content
  // out of the destination.
  std::filesystem::create_symlink(dir_ / "secret.png", source_ / "link.png");
  ASSERT_TRUE(mergeReviewArchive(destination_, source_, &reason_)) << reason_;
  EXPECT_FALSE(std::filesystem::exists(destination_ / "recovered_link.png"));
  EXPECT_EQ(readFileBytes(dir_ / "secret.png"), "secret");
  // The link is left in the source, and the merge still reports success.
  EXPECT_TRUE(std::filesystem::is_symlink(source_ / "link.png"));
}

}  // namespace
}  // namespace kv
