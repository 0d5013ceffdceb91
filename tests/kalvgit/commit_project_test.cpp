// Commits: records and blobs on disk, the lock, links, corruption and source snapshots.
#include "kalvgit/commit_project.h"

#include <gtest/gtest.h>

#include "core/hash/sha256.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Runs commits against real temporary repositories and checks both the returned status and what is
// left on disk. Tests write drawings, call commitProject and then read the record, the blobs and
// the branch file directly. Failure tests damage or replace one piece of the store first, and many
// then check that the branch file still names the earlier head. Passing a list of paths as the
// last argument switches commitProject from scanning the project to adding just those drawings to
// the parent's files.
const std::string kEmptyContentDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class CommitProjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(initRepository(root()).ok); }
  const fs::path& root() const { return dir_.path(); }
  fs::path meta() const { return dir_ / ".kalvgit"; }
  // Returns the whole file with its line feed, so expected values end in one too; before the first
  // commit the text is a dash and a line feed.
  std::string branchFile() const { return readFile(meta() / "branches/main"); }
  // Folders met on the way down add nothing, so the count holds regular files at every depth.
  int countFiles(const fs::path& folder) const {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      count += entry.is_regular_file() ? 1 : 0;
    return count;
  }

  kv::test::TempDir dir_;
  kv::test::TempDir dir_outside_;  // targets of links that point out of the project
};

TEST_F(CommitProjectTest, FirstCommitWritesAVerifiableRecordAndBlobs) {
  writeFile(root() / "a.dwg", "");
  Commit commit;
  const Status status = commitProject(root(), "x", true, &commit);
  ASSERT_TRUE(status.ok) << status.message;

  const fs::path record = meta() / "commits" / (commit.id + ".kg");
  const std::string text = readFile(record);
  const std::string expected = "KALGIT2\nid " + commit.id + "\nnonce " + commit.nonce +
                               "\nparent -\nbranch main\nwhen " + std::to_string(commit.when) +
                               "\nmessage 78\nfile 612e647767 " + kEmptyContentDigest + " 0\n";
  EXPECT_EQ(text, expected);
  std::string zeroed = text;
  // The parent of a first commit is a dash, so the first match is the id line. Putting 64 zeros
  // there restores the text that was hashed to make the id.
  zeroed.replace(zeroed.find(commit.id), 64, std::string(64, '0'));
  EXPECT_EQ(sha256Hex(zeroed), commit.id);
  EXPECT_EQ(branchFile(), commit.id + "\n");

  int blobs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(meta() / "objects")) {
    if (!entry.is_regular_file()) continue;
    ++blobs;
    // A blob is named by the digest of its content and lies in a folder named by the first two
    // digits of that digest.
    EXPECT_EQ(sha256FileHex(entry.path()), entry.path().filename().native());
    EXPECT_EQ(entry.path().parent_path().filename().native(),
              entry.path().filename().native().substr(0, 2));
  }
  EXPECT_EQ(blobs, 1);
  // A finished commit must give up its lock and leave no temporary entries, or the next commit
  // would be refused as if another were active.
  EXPECT_FALSE(fs::exists(meta() / "commit.lock"));
  EXPECT_EQ(test::countEntriesContaining(meta(), ".tmp-"), 0);
  EXPECT_EQ(test::countEntriesContaining(meta(), ".new-"), 0);
}

TEST_F(CommitProjectTest, SecondCommitNamesTheFirstAndUnchangedProjectsStillCommit) {
  // Written in reverse order on purpose: the commit must list files sorted by path, with a.dwg
  // first.
  writeFile(root() / "plans/b.dxf", "b");
  writeFile(root() / "a.dwg", "a");
  Commit first, second;
  ASSERT_TRUE(commitProject(root(), "one", true, &first).ok);
  ASSERT_TRUE(commitProject(root(), "two", true, &second).ok);
  EXPECT_EQ(second.parent, first.id);
  // The file lists are equal, yet the ids differ because the id also covers the parent, the
  // message and the nonce.
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(second.files, first.files);
  ASSERT_EQ(first.files.size(), 2u);
  EXPECT_EQ(first.files[0].path, "a.dwg");
  EXPECT_EQ(first.files[1].path, "plans/b.dxf");
  ASSERT_TRUE(loadCommit(root(), first.id));
  ASSERT_TRUE(loadCommit(root(), second.id));
  EXPECT_EQ(branchFile(), second.id + "\n");
}

TEST_F(CommitProjectTest, LeavesOutUntrackedFilesLinksAndLinkedFolders) {
  writeFile(root() / "real.dwg", "r");
  writeFile(root() / "notes.txt", "n");
  writeFile(dir_outside_.path() / "inside.dwg", "o");
  // The link has a drawing's extension and a valid target inside the project, so it is left out
  // for being a link.
  fs::create_symlink(root() / "real.dwg", root() / "a.dwg");
  // inside.dwg would be a trackable drawing if the scan followed this folder link out of the
  // project.
  fs::create_symlink(dir_outside_.path(), root() / "linked");
  Commit commit;
  ASSERT_TRUE(commitProject(root(), "m", true, &commit).ok);
  ASSERT_EQ(commit.files.size(), 1u);
  EXPECT_EQ(commit.files[0].path, "real.dwg");
}

TEST_F(CommitProjectTest, RefusesBadMessagesAndUnsavedDrawings) {
  writeFile(root() / "a.dwg", "a");
  struct Case {
    std::string message;
    bool allSaved;
    const char* failure;  // empty for success
  };
  // The limit is inclusive: 4096 bytes pass and 4097 do not. The message with a NUL is built with
  // an explicit length of 3, since a plain literal would end at the NUL and become a valid "a".
  const Case cases[] = {
      {"m", false, "Save all modified drawings before committing the drawing set"},
      {"", true, "Commit message required (up to 4096 bytes)"},
      {std::string(4097, 'm'), true, "Commit message required (up to 4096 bytes)"},
      {std::string("a\0b", 3), true, "Commit message required (up to 4096 bytes)"},
      {std::string(4096, 'm'), true, ""},
  };
  for (const Case& c : cases) {
    // Traces the length instead of the text, as some messages are thousands of bytes long or hold
    // a NUL.
    SCOPED_TRACE(c.message.size());
    const Status status = commitProject(root(), c.message, c.allSaved, nullptr);
    EXPECT_EQ(status.message, c.failure);
  }
}

TEST_F(CommitProjectTest, AnExistingLockFolderBlocksAndStays) {
  writeFile(root() / "a.dwg", "a");
  // The lock is a folder. A refused commit must not remove it, because it belongs to whoever
  // created it.
  fs::create_directory(meta() / "commit.lock");
  const Status status = commitProject(root(), "m", true, nullptr);
  EXPECT_EQ(status.message, "Another KalvGit commit is active; retry after it finishes");
  EXPECT_TRUE(fs::is_directory(meta() / "commit.lock"));
  EXPECT_EQ(branchFile(), "-\n");
}

TEST_F(CommitProjectTest, AlteredBlobIsReportedAndTheBranchStays) {
  writeFile(root() / "a.dwg", "content");
  Commit first;
  ASSERT_TRUE(commitProject(root(), "one", true, &first).ok);
  const fs::path blob = blobPath(root(), first.files[0].sha256);
  std::string bytes = readFile(blob);
  // Flipping one bit keeps the file's size, so the change can be found only by reading the
  // content. The working drawing is untouched, so the second commit arrives at this same blob.
  bytes[0] ^= 1;
  writeFile(blob, bytes);

  const Status status = commitProject(root(), "two", true, nullptr);
  EXPECT_EQ(status.message, "Content store corruption detected");
  EXPECT_EQ(branchFile(), first.id + "\n");
  // The failed commit must release the lock it took itself, unlike one it found in place.
  EXPECT_FALSE(fs::exists(meta() / "commit.lock"));
}

TEST_F(CommitProjectTest, RefusesALinkedShardFolder) {
  writeFile(root() / "a.dwg", "content");
  // The shard's name is known before any commit, since it comes from the digest of the bytes in
  // a.dwg. The link can therefore be in place before the blob is stored.
  const std::string digest = sha256Hex(std::string_view("content"));
  fs::create_symlink(dir_outside_.path(), meta() / "objects" / digest.substr(0, 2));
  EXPECT_EQ(commitProject(root(), "m", true, nullptr).message,
            "Symlinked snapshot shard not permitted");
  // The refusal has to come before the blob is written, or bytes would land outside the project
  // through the link.
  EXPECT_TRUE(fs::is_empty(dir_outside_.path()));
}

TEST_F(CommitProjectTest, RefusesAnUnverifiableParent) {
  writeFile(root() / "a.dwg", "a");
  Commit first;
  ASSERT_TRUE(commitProject(root(), "one", true, &first).ok);
  const fs::path record = meta() / "commits" / (first.id + ".kg");
  std::string text = readFile(record);
  // 6f6e65 is "one" in hex and 6f6e66 is "onf". The record still has valid form, but its content
  // no longer matches its id.
  text.replace(text.find("message 6f6e65"), 14, "message 6f6e66");
  writeFile(record, text);
  EXPECT_EQ(commitProject(root(), "two", true, nullptr).message,
            "Parent commit cannot be verified");
}

TEST_F(CommitProjectTest, SourceSnapshotAddsOneDrawingAndReusesAnUnchangedHead) {
  writeFile(root() / "other.dwg", "o");
  writeFile(root() / "src/plan.dwg", "v1");
  Commit base;
  // Only other.dwg is listed, so src/plan.dwg stays out of the commit although it is on disk.
  ASSERT_TRUE(commitProject(root(), "base", true, &base, {"other.dwg"}).ok);
  ASSERT_EQ(base.files.size(), 1u);

  Commit snapshot;
  // The listed path uses a backslash, which is taken as a separator and recorded as src/plan.dwg.
  ASSERT_TRUE(
      commitProject(root(), "Import source src/plan.dwg", true, &snapshot, {"src\\plan.dwg"}).ok);
  ASSERT_EQ(snapshot.files.size(), 2u);
  EXPECT_EQ(snapshot.files[1].path, "src/plan.dwg");
  EXPECT_EQ(snapshot.parent, base.id);
  const auto blob = findCommitFile(root(), snapshot.id, "src/plan.dwg");
  ASSERT_TRUE(blob);
  EXPECT_EQ(readFile(*blob), "v1");

  // Files of the parent that are not listed keep their entries even when changed on disk.
  writeFile(root() / "other.dwg", "changed");
  // Counted before the repeated request, to show that reusing the head writes no second record.
  const int records = countFiles(meta() / "commits");
  Commit again;
  ASSERT_TRUE(
      commitProject(root(), "Import source src/plan.dwg", true, &again, {"src/plan.dwg"}).ok);
  // The listed drawing still matches the head, so the head itself is returned, even though the
  // message is not empty and other.dwg has changed on disk.
  EXPECT_EQ(again.id, snapshot.id);
  EXPECT_EQ(countFiles(meta() / "commits"), records);
  EXPECT_EQ(branchFile(), snapshot.id + "\n");

  std::string bytes = readFile(*blob);
  bytes[0] ^= 1;
  writeFile(*blob, bytes);
  // The stored blob is checked before the head is reused. The same request that succeeded above
  // now fails, although the working file is intact.
  EXPECT_EQ(commitProject(root(), "again", true, nullptr, {"src/plan.dwg"}).message,
            "Source snapshot blob is corrupt");
}

TEST_F(CommitProjectTest, SourceSnapshotRefusesOtherExtensionsAndLinkedDrawings) {
  writeFile(root() / "readme.txt", "t");
  writeFile(dir_outside_.path() / "A.dwg", "x");
  // A.dwg is an ordinary file; the link is the folder above it, so each part of the path matters
  // and not just the last.
  fs::create_symlink(dir_outside_.path(), root() / "plans");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr, {"readme.txt"}).message,
            "Unsupported source snapshot extension");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr, {"plans/A.dwg"}).message,
            "Symlinked drawing is not permitted");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr, {"missing.dwg"}).message,
            "Drawing missing or not a regular file");
  EXPECT_EQ(branchFile(), "-\n");
}

// A parent entry whose blob went missing is staged again from the working file; the staged
// bytes must still hash to the recorded digest, or nothing is published.
TEST_F(CommitProjectTest, RestagingAMissingParentBlobChecksTheStagedBytes) {
  writeFile(root() / "other.dwg", "o");
  writeFile(root() / "plan.dwg", "p");
  Commit base;
  ASSERT_TRUE(commitProject(root(), "base", true, &base, {"other.dwg"}).ok);
  // The new request lists only plan.dwg, so other.dwg is carried over from the parent and its
  // missing blob has to be made again.
  fs::remove(blobPath(root(), base.files[0].sha256));

  writeFile(root() / "other.dwg", "edited");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr, {"plan.dwg"}).message,
            "Drawing modified while committing; nothing published");
  // With the working file gone as well, there is nothing to stage from, which gives a different
  // failure from changed bytes.
  fs::remove(root() / "other.dwg");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr, {"plan.dwg"}).message,
            "Failed to stage drawing blob");

  EXPECT_EQ(branchFile(), base.id + "\n");
  EXPECT_EQ(test::countEntriesContaining(meta(), ".tmp-"), 0);
  EXPECT_FALSE(fs::exists(meta() / "commit.lock"));
}

// On Linux a backslash is an ordinary name byte; recorded as '/' it would name another file.
TEST_F(CommitProjectTest, RefusesAFileNameHoldingABackslash) {
  // The literal holds one backslash as part of a scanned file name. In a path listed by the caller
  // the same byte is accepted as a separator.
  writeFile(root() / "a\\b.dwg", "x");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr).message, "Unsafe drawing path");
}

TEST_F(CommitProjectTest, NeedsARepository) {
  kv::test::TempDir bare;
  writeFile(bare / "a.dwg", "a");
  EXPECT_EQ(commitProject(bare.path(), "m", true, nullptr).message, "Repository unavailable");
  // The repository exists this time, but its branch file holds neither a commit id nor a dash.
  writeFile(meta() / "branches/main", "nonsense\n");
  EXPECT_EQ(commitProject(root(), "m", true, nullptr).message, "Branch unavailable");
}

}  // namespace
}  // namespace kv::kalvgit
