// History listing, file-list comparison, project status and the history audit.
#include "kalvgit/history.h"

#include <gtest/gtest.h>

#include <thread>

#include "kalvgit/commit_project.h"
#include "kalvgit/internal/commit_cache.h"
#include "kalvgit/internal/record_stamp.h"
#include "kalvgit/internal/verified_index.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Gives every test its own temporary repository and the steps the index tests rely on. A listing
// writes settled records into the store's index file, and forgetVerifiedCommits then drops what
// this process remembers, so the next listing has only the disk to go by. The usual order is
// therefore commit, wait for the record to settle, list, forget, change something on disk, list
// again.
class HistoryTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs against a store that
  // was not set up.
  void SetUp() override { ASSERT_TRUE(initRepository(root()).ok); }
  const fs::path& root() const { return dir_.path(); }
  fs::path indexFile() const { return metadataDir(root()) / internal::kVerifiedIndexFileName; }
  // The caller supplies the buffer, so the raw index text outlives this call together with the
  // entries read from it. A parse failure is only recorded with EXPECT, because ASSERT macros need
  // a function that returns void.
  std::unordered_map<std::string, internal::IndexedRecord> indexEntries(std::string& bytes) const {
    bytes = readFile(indexFile());
    std::unordered_map<std::string, internal::IndexedRecord> entries;
    EXPECT_TRUE(internal::readVerifiedIndex(bytes, entries));
    return entries;
  }
  std::vector<std::string> listedIds() const {
    std::vector<std::string> ids;
    for (const SharedCommit& commit : listHistory(root(), 10))
      ids.push_back(commit->id);
    return ids;
  }
  // Waits out the tick of the file clock in which the record was written: only then may a
  // listing index it.
  void waitForRecordToSettle(const Commit& made) const {
    const fs::path record = commitRecordPath(root(), made.id);
    // The stamp is dereferenced unchecked, so the record must exist. The loop has no time limit
    // and ends once the file clock has moved past the stamp.
    while (!internal::isSettledStamp(*internal::stampRecordFile(record)))
      std::this_thread::yield();
  }
  // Three commits, listed once so that the store's index holds them; newest first.
  std::vector<Commit> threeIndexedCommits() {
    // Each commit is inserted at the front, so made[0] is "three", made[1] is "two" and made[2] is
    // "one", the order in which listHistory returns them.
    std::vector<Commit> made;
    for (const char* message : {"one", "two", "three"}) {
      writeFile(root() / "a.dwg", message);
      made.insert(made.begin(), commit(message));
    }
    // The newest record was written last, so once its tick has passed, those of the two older
    // records have passed too.
    waitForRecordToSettle(made.front());
    // This call does more than check the count: it is the listing that writes the three entries
    // into the index.
    EXPECT_EQ(listHistory(root(), 10).size(), 3u);
    return made;
  }
  Commit commit(const std::string& message) {
    Commit made;
    const Status status = commitProject(root(), message, true, &made);
    EXPECT_TRUE(status.ok) << status.message;
    return made;
  }

  kv::test::TempDir dir_;
};

TEST_F(HistoryTest, ListsNewestFirstUpToTheLimitAndStopsAtAMissingRecord) {
  EXPECT_TRUE(listHistory(root(), 10).empty());
  writeFile(root() / "a.dwg", "1");
  const Commit first = commit("one");
  writeFile(root() / "a.dwg", "2");
  const Commit second = commit("two");
  // No file is written between "two" and "three", so this commit holds the same content as its
  // parent and still becomes a history entry of its own.
  const Commit third = commit("three");

  const std::vector<SharedCommit> newest = listHistory(root(), 2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0]->id, third.id);
  EXPECT_EQ(newest[1]->id, second.id);
  EXPECT_EQ(listHistory(root(), 10).size(), 3u);

  // Without the oldest record the walk from the head yields "three" and "two" and then ends. The
  // listing comes back shorter, with no error.
  fs::remove(commitRecordPath(root(), first.id));
  const std::vector<SharedCommit> cut = listHistory(root(), 10);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1]->id, second.id);
}

TEST_F(HistoryTest, ANewProcessReadsTheHistoryFromTheStoresIndex) {
  const std::vector<Commit> made = threeIndexedCommits();
  std::string bytes;
  const auto entries = indexEntries(bytes);
  ASSERT_EQ(entries.size(), 3u);
  for (const Commit& c : made) {
    ASSERT_TRUE(entries.contains(c.id));
    // The stored stamp must equal the one the file has now, since an entry counts only while the
    // two agree.
    EXPECT_EQ(entries.at(c.id).stamp, internal::stampRecordFile(commitRecordPath(root(), c.id)));
  }
  // Clears the memory of this process, which puts the listing below in the position of a newly
  // started one.
  internal::forgetVerifiedCommits();
  EXPECT_EQ(listedIds(), (std::vector<std::string>{made[0].id, made[1].id, made[2].id}));
  // A commit made since is verified from its record and joins the index.
  writeFile(root() / "a.dwg", "four");
  const Commit fourth = commit("four");
  // Without this wait the next listing could find the record still in its writing tick and leave
  // it out of the index, and the last check would fail.
  waitForRecordToSettle(fourth);
  EXPECT_EQ(listHistory(root(), 10).size(), 4u);
  EXPECT_TRUE(indexEntries(bytes).contains(fourth.id));
}

// The index stands for a record only while its file keeps the stamp it had when it was
// verified: a record changed since, even to the same size, is read and verified again.
TEST_F(HistoryTest, ARecordChangedAfterItWasIndexedIsVerifiedAgain) {
  const std::vector<Commit> made = threeIndexedCommits();
  internal::forgetVerifiedCommits();
  const fs::path record = commitRecordPath(root(), made[1].id);
  std::string text = readFile(record);
  // The searched text is nine characters long, line end and space included, so adding 9 gives the
  // first character of the message value.
  const std::size_t message = text.find("\nmessage ") + 9;
  // A '7' becomes '6' and anything else becomes '7', so the byte is certain to change while the
  // record keeps its size.
  text[message] = text[message] == '7' ? '6' : '7';
  writeFile(record, text);
  // The changed record is the middle one. The walk stops there, so the intact oldest commit is not
  // listed either.
  EXPECT_EQ(listedIds(), std::vector<std::string>{made[0].id});
}

// A forged entry, filed under a record's id with the stamp of a bad record put in its place,
// is checked against that id and stands for nothing: the bad record is verified and refused.
TEST_F(HistoryTest, AForgedIndexEntryMakesNoBadRecordPass) {
  const std::vector<Commit> made = threeIndexedCommits();
  internal::forgetVerifiedCommits();
  Commit bad = made[1];
  // The id is kept while the message changes, so the record's content no longer matches the id it
  // is filed under.
  bad.message = "forged";
  const fs::path record = commitRecordPath(root(), bad.id);
  writeFile(record, serializeCommit(bad));
  std::string bytes;
  auto entries = indexEntries(bytes);
  std::string forged = internal::startVerifiedIndex();
  // The other two entries are carried over unchanged, so the forged one is the only difference
  // from the index the store wrote.
  for (const auto& [id, entry] : entries) {
    if (id != bad.id) internal::appendIndexEntry(forged, id, entry);
  }
  // The stamp is taken after the bad record was written, so it matches the file. Comparing stamps
  // would accept this entry, which leaves the check against the id to refuse it.
  internal::appendIndexEntry(forged, bad, *internal::stampRecordFile(record));
  writeFile(indexFile(), forged);
  EXPECT_EQ(listedIds(), std::vector<std::string>{made[0].id});
}

TEST_F(HistoryTest, AnUnreadableIndexCostsOnlyTheReadingAndIsWrittenAgain) {
  const std::vector<Commit> made = threeIndexedCommits();
  // The records themselves stay intact, so all three commits can still be verified from them once
  // the index cannot be read.
  writeFile(indexFile(), "not an index");
  internal::forgetVerifiedCommits();
  EXPECT_EQ(listedIds(), (std::vector<std::string>{made[0].id, made[1].id, made[2].id}));
  std::string bytes;
  // The listing above has replaced the unreadable text with a full index. All three can be indexed
  // at once because their records had settled earlier.
  EXPECT_EQ(indexEntries(bytes).size(), 3u);
}

TEST(DiffCommits, GivesRemovedAndModifiedOfTheFirstThenAddedOfTheSecond) {
  const std::string d1(64, '1'), d2(64, '2'), d3(64, '3'), d4(64, '4');
  Commit first, second;
  first.files = {{"a", d1, 1}, {"b", d2, 1}};
  second.files = {{"b", d3, 1}, {"c", d4, 1}};
  // "a" is only in the first commit, "b" is in both with d2 against d3, and "c" is only in the
  // second. The order matters to the comparison: the first commit's files come first, then the
  // added ones.
  const std::vector<FileChange> expected = {
      {"a", ChangeKind::Removed}, {"b", ChangeKind::Modified}, {"c", ChangeKind::Added}};
  EXPECT_EQ(diffCommits(first, second), expected);
  EXPECT_TRUE(diffCommits(first, first).empty());
  // Sizes are not compared: only the digest makes a change.
  Commit resized = first;
  resized.files[0].size = 99;
  EXPECT_TRUE(diffCommits(first, resized).empty());
}

TEST_F(HistoryTest, StatusComparesSavedTrackedFilesWithTheHeadCommit) {
  writeFile(root() / "a.dwg", "a");
  writeFile(root() / "plans/b.dxf", "b");
  StatusReport report;
  ASSERT_TRUE(projectStatus(root(), report).ok);
  EXPECT_EQ(report.branch, "main");
  EXPECT_EQ(report.head, "");
  // With no commit yet the head is empty text, and both tracked files count as added.
  EXPECT_EQ(report.changes, (std::vector<FileChange>{{"a.dwg", ChangeKind::Added},
                                                     {"plans/b.dxf", ChangeKind::Added}}));

  const Commit head = commit("m");
  ASSERT_TRUE(projectStatus(root(), report).ok);
  EXPECT_EQ(report.head, head.id);
  EXPECT_TRUE(report.changes.empty());

  fs::remove(root() / "plans/b.dxf");
  writeFile(root() / "a.dwg", "changed");
  writeFile(root() / "c.kvbin", "c");
  writeFile(root() / "notes.txt", "not tracked");
  ASSERT_TRUE(projectStatus(root(), report).ok);
  // The two files of the head commit come first in its order, and the new file follows although
  // "c.kvbin" sorts before "plans/b.dxf". The text file is missing because its extension is not
  // tracked.
  EXPECT_EQ(report.changes, (std::vector<FileChange>{{"a.dwg", ChangeKind::Modified},
                                                     {"plans/b.dxf", ChangeKind::Removed},
                                                     {"c.kvbin", ChangeKind::Added}}));
}

TEST_F(HistoryTest, StatusReportsATamperedHeadAndLeavesTheReportEmpty) {
  writeFile(root() / "a.dwg", "a");
  const Commit head = commit("m");
  // Only a first line is left of the record, so the branch still names the commit but its record
  // cannot be verified.
  writeFile(commitRecordPath(root(), head.id), "KALGIT2\n");
  StatusReport report;
  // A leftover value shows that a failing call clears the report, so a caller never sees an old
  // branch beside an error.
  report.branch = "stale";
  const Status status = projectStatus(root(), report);
  EXPECT_EQ(status.message, "Head commit missing or tampered");
  EXPECT_TRUE(report.branch.empty());
  EXPECT_TRUE(report.changes.empty());
}

TEST_F(HistoryTest, AuditCountsCommitsEntriesAndDistinctBlobs) {
  AuditCounts counts;
  ASSERT_TRUE(auditHistory(root(), counts).ok);
  EXPECT_EQ(counts.commits, 0u);
  writeFile(root() / "a.dwg", "shared");
  commit("one");
  commit("two");
  const Status status = auditHistory(root(), counts);
  ASSERT_TRUE(status.ok) << status.message;
  // Two commits with one file each give two entries. Both entries have the digest of "shared", so
  // they count as one blob.
  EXPECT_EQ(counts.commits, 2u);
  EXPECT_EQ(counts.fileEntries, 2u);
  EXPECT_EQ(counts.blobs, 1u);
}

TEST_F(HistoryTest, AuditNamesTheFileOfAMissizedOrCorruptedBlob) {
  struct Case {
    std::string blobContent;
    std::string failure;
  };
  const Case cases[] = {
      {"shorter", "Missing/unsafe snapshot blob: a.dwg"},
      {"other bytes!", "Corrupted snapshot blob: a.dwg"},  // same size as "content here"
  };
  // Each case builds its own repository, so the damage of one cannot reach the next. "shorter" has
  // 7 bytes against the 12 recorded and fails on size, while "other bytes!" also has 12 and fails
  // only on its digest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    kv::test::TempDir dir;
    ASSERT_TRUE(initRepository(dir.path()).ok);
    writeFile(dir / "a.dwg", "content here");
    Commit made;
    ASSERT_TRUE(commitProject(dir.path(), "m", true, &made).ok);
    writeFile(blobPath(dir.path(), made.files[0].sha256), c.blobContent);
    AuditCounts counts;
    EXPECT_EQ(auditHistory(dir.path(), counts).message, c.failure);
    // A blob that fails its check is not counted.
    EXPECT_EQ(counts.blobs, 0u);
  }
}

TEST_F(HistoryTest, AuditNamesAMissingAncestor) {
  writeFile(root() / "a.dwg", "a");
  const Commit first = commit("one");
  commit("two");
  fs::remove(commitRecordPath(root(), first.id));
  AuditCounts counts;
  EXPECT_EQ(auditHistory(root(), counts).message,
            "Missing or tampered ancestor commit: " + first.id);
  // The head was verified and counted before the audit reached its missing parent, so the count
  // tells how far it came.
  EXPECT_EQ(counts.commits, 1u);
}

}  // namespace
}  // namespace kv::kalvgit
