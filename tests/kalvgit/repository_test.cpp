// Initialising and opening a repository; HEAD, branches, commits and blobs read back.
#include "kalvgit/repository.h"

#include <gtest/gtest.h>

#include <chrono>

#include "kalvgit/commit_project.h"
#include "kalvgit/repository_layout.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

TEST(InitRepository, WritesTheLayoutOnceAndChangesNothingTheSecondTime) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  const fs::path meta = dir / ".kalvgit";
  for (const char* folder : {"objects", "commits", "branches", "deliveries"})
    EXPECT_TRUE(fs::is_directory(meta / folder)) << folder;
  EXPECT_EQ(readFile(meta / "KALVGIT"), "KALVGIT1\n");
  EXPECT_EQ(readFile(meta / "HEAD"), "main\n");
  // A dash stands for a branch that has no commit yet.
  EXPECT_EQ(readFile(meta / "branches/main"), "-\n");
  // Taken before the second call, so that the comparison below shows HEAD was not rewritten, even
  // with the same content.
  const auto stamp = fs::last_write_time(meta / "HEAD");

  ASSERT_TRUE(initRepository(dir.path()).ok);
  EXPECT_EQ(readFile(meta / "HEAD"), "main\n");
  EXPECT_EQ(fs::last_write_time(meta / "HEAD"), stamp);
  // No temporary file from a write may stay behind in the metadata folder.
  EXPECT_EQ(test::countEntriesContaining(meta, ".new-"), 0);
  EXPECT_TRUE(openRepository(dir.path()).ok);
}

// Every case has its own subfolder, so each message comes from one fault alone. Links are refused
// at three depths: the project folder itself, its metadata folder and a store folder inside that.
TEST(InitRepository, RefusesBadRootsLinksAndAForeignMarker) {
  kv::test::TempDir dir;
  EXPECT_EQ(initRepository(dir / "missing").message, "Choose an existing project folder");
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "linkroot");
  EXPECT_EQ(initRepository(dir / "linkroot").message, "Choose an existing project folder");

  fs::create_directories(dir / "a");
  fs::create_symlink(dir / "real", dir / "a/.kalvgit");
  EXPECT_EQ(initRepository(dir / "a").message, "Symlinked KalvGit storage is forbidden");

  fs::create_directories(dir / "b/.kalvgit");
  fs::create_symlink(dir / "real", dir / "b/.kalvgit/commits");
  EXPECT_EQ(initRepository(dir / "b").message, "Symlinked KalvGit storage directory is forbidden");

  // The marker lacks its line end. An existing marker with other bytes is refused, not
  // overwritten.
  writeFile(dir / "c/.kalvgit/KALVGIT", "KALVGIT1");
  EXPECT_EQ(initRepository(dir / "c").message, "Existing repository marker is invalid");

  // A regular file holds the name the object folder needs, so creating that folder must fail.
  writeFile(dir / "d/.kalvgit/objects", "a file in the way");
  EXPECT_EQ(initRepository(dir / "d").message, "Cannot create object store");
}

TEST(OpenRepository, NamesWhatIsMissing) {
  kv::test::TempDir dir;
  EXPECT_EQ(openRepository(dir / "missing").message, "Invalid repository root");
  EXPECT_EQ(openRepository(dir.path()).message, "No initialized KalvGit repository");
  ASSERT_TRUE(initRepository(dir.path()).ok);
  // The file goes first because fs::remove deletes a folder only when it is empty.
  fs::remove(dir / ".kalvgit/branches/main");
  fs::remove(dir / ".kalvgit/branches");
  // The marker is still valid, so it is the missing folder that opening reports.
  EXPECT_EQ(openRepository(dir.path()).message, "Unsafe KalvGit directory");
}

TEST(ReadHeadAndBranches, StripLineEndsAndValidate) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  EXPECT_EQ(readHeadBranch(dir.path()), "main");
  // Empty text means a readable branch without commits, while nullopt means the branch could not
  // be read. Callers must keep the two apart.
  EXPECT_EQ(readBranchHead(dir.path(), "main"), std::string());

  // All trailing line ends are removed, in either style, not just one.
  writeFile(dir / ".kalvgit/HEAD", "main\r\n\r\n");
  EXPECT_EQ(readHeadBranch(dir.path()), "main");
  writeFile(dir / ".kalvgit/HEAD", "a/b\n");
  EXPECT_EQ(readHeadBranch(dir.path()), std::nullopt);
  // The text has no line end and is longer than the 80 characters a branch name may have.
  writeFile(dir / ".kalvgit/HEAD", std::string(101, 'm'));
  EXPECT_EQ(readHeadBranch(dir.path()), std::nullopt);

  writeFile(dir / ".kalvgit/branches/main", "-");
  EXPECT_EQ(readBranchHead(dir.path(), "main"), std::string());
  writeFile(dir / ".kalvgit/branches/main", std::string(64, 'c') + "\r\n");
  EXPECT_EQ(readBranchHead(dir.path(), "main"), std::string(64, 'c'));
  // Only lowercase digests are accepted, so a commit has just one spelling in a branch file.
  writeFile(dir / ".kalvgit/branches/main", std::string(64, 'C') + "\n");
  EXPECT_EQ(readBranchHead(dir.path(), "main"), std::nullopt);
  // The name is checked before it becomes part of a path; otherwise this one would lead out of the
  // branches folder to the HEAD file.
  EXPECT_EQ(readBranchHead(dir.path(), "../HEAD"), std::nullopt);
}

TEST(CreateBranch, StartsAtTheCurrentHeadAndNeverReplaces) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  ASSERT_TRUE(createBranch(dir.path(), "early").ok);
  // Without a commit to start from, the new branch gets the same dash as main.
  EXPECT_EQ(readFile(dir / ".kalvgit/branches/early"), "-\n");
  EXPECT_EQ(createBranch(dir.path(), "early").message, "Branch already exists");
  EXPECT_EQ(createBranch(dir.path(), "a.b").message, "Invalid branch name");

  // An empty drawing is enough content for a commit.
  writeFile(dir / "a.dwg", "");
  Commit commit;
  ASSERT_TRUE(commitProject(dir.path(), "first", true, &commit).ok);
  ASSERT_TRUE(createBranch(dir.path(), "feature").ok);
  EXPECT_EQ(readFile(dir / ".kalvgit/branches/feature"), commit.id + "\n");
  // Creating a branch does not switch to it.
  EXPECT_EQ(readHeadBranch(dir.path()), "main");

  // This is neither a dash nor a digest, so there is no known starting point, and the new branch
  // is refused instead of starting empty.
  writeFile(dir / ".kalvgit/branches/main", "garbage\n");
  EXPECT_EQ(createBranch(dir.path(), "other").message, "Current branch is unreadable");
}

TEST(LoadCommitAndFindFile, VerifyRecordAndBlob) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  writeFile(dir / "plans/A.dwg", "drawing bytes");
  Commit commit;
  ASSERT_TRUE(commitProject(dir.path(), "first", true, &commit).ok);

  const std::optional<Commit> loaded = loadCommit(dir.path(), commit.id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->files, commit.files);
  // The same id in capitals must not load, even on a file system that ignores case.
  std::string upper = commit.id;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(loadCommit(dir.path(), upper), std::nullopt);

  const std::optional<std::string> blob = findCommitFile(dir.path(), commit.id, "plans/A.dwg");
  ASSERT_TRUE(blob);
  EXPECT_EQ(readFile(*blob), "drawing bytes");
  // Stored paths are matched exactly: another case, a backslash or a leading ".." finds nothing,
  // and none of them is converted first.
  EXPECT_EQ(findCommitFile(dir.path(), commit.id, "plans/a.dwg"), std::nullopt);
  EXPECT_EQ(findCommitFile(dir.path(), commit.id, "plans\\A.dwg"), std::nullopt);
  EXPECT_EQ(findCommitFile(dir.path(), commit.id, "../plans/A.dwg"), std::nullopt);

  // Adds write permission for the owner, so that the overwrite below works even when the blob is
  // stored read-only.
  fs::permissions(*blob, fs::perms::owner_write, fs::perm_options::add);
  // The text keeps its 13 bytes and differs only in the last one, so a check of the size alone
  // would miss it.
  writeFile(*blob, "drawing bytez");
  EXPECT_EQ(findCommitFile(dir.path(), commit.id, "plans/A.dwg"), std::nullopt);

  // One changed byte of the record (its time) makes it unloadable.
  const fs::path record = dir / ".kalvgit/commits" / (commit.id + ".kg");
  std::string text = readFile(record);
  // The searched text is six characters long with its line end and space, so adding 6 gives the
  // first digit of the time.
  const std::size_t when = text.find("\nwhen ") + 6;
  // A '1' becomes '2' and anything else becomes '1', so the digit is certain to change while the
  // size stays the same.
  text[when] = text[when] == '1' ? '2' : '1';
  writeFile(record, text);
  // The file's clock may not have ticked since the load above; a real rewrite moves it on.
  fs::last_write_time(record, fs::last_write_time(record) + std::chrono::seconds(2));
  EXPECT_EQ(loadCommit(dir.path(), commit.id), std::nullopt);
}

TEST(LoadCommit, AVerifiedRecordIsReadAgainOnlyWhenItsFileChanged) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  writeFile(dir / "a.dwg", "a");
  Commit commit;
  ASSERT_TRUE(commitProject(dir.path(), "first", true, &commit).ok);
  const fs::path record = dir / ".kalvgit/commits" / (commit.id + ".kg");
  const std::string good = readFile(record);
  // This load verifies the record, so the steps below meet a commit this process already knows.
  ASSERT_TRUE(loadCommit(dir.path(), commit.id));

  // Replaced by another file (a new inode) with a damaged copy: verified again and refused.
  std::string damaged = good;
  damaged[damaged.find("\nmessage ") + 9] = '0';
  writeFile(dir / "replacement", damaged);
  // The rename puts a different file under the same name, which is what the stamp has to notice,
  // as the damaged copy is as long as the good one.
  fs::rename(dir / "replacement", record);
  EXPECT_EQ(loadCommit(dir.path(), commit.id), std::nullopt);

  // The good record back, then a second load of the same file gives the same commit.
  writeFile(dir / "replacement", good);
  fs::rename(dir / "replacement", record);
  // The refusal just before does not stick to the id: once the right bytes are back, the commit
  // loads again.
  const std::optional<Commit> first = loadCommit(dir.path(), commit.id);
  const std::optional<Commit> again = loadCommit(dir.path(), commit.id);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(again->files, commit.files);
  EXPECT_EQ(again->message, "first");

  // A link in the record's place is never taken, cached or not.
  fs::rename(record, dir / "moved.kg");
  // The link leads to the good bytes, so their content cannot be the reason for the refusal; the
  // link itself is.
  fs::create_symlink(dir / "moved.kg", record);
  EXPECT_EQ(loadCommit(dir.path(), commit.id), std::nullopt);
}

}  // namespace
}  // namespace kv::kalvgit
