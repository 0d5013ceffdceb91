// Metadata publication, bounded reads, drawing-path checks and lock folders.
#include "kalvgit/file_services.h"

#include <gtest/gtest.h>

#include "kalvgit/write_through_move.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

TEST(PublishMetadataAtomically, CreatesReplacesAndLeavesNoStagingFile) {
  kv::test::TempDir dir;
  const fs::path target = dir / "meta/sub/HEAD";
  // The length is given explicitly because the text holds a zero byte; without it the string would
  // end after "main\n". Missing parent folders are created on the way.
  ASSERT_TRUE(publishMetadataAtomically(target, std::string("main\n\0x", 7), false).ok);
  EXPECT_EQ(readFile(target), std::string("main\n\0x", 7));

  // With replacing off, an existing target is refused and its old bytes stay whole.
  const Status refused = publishMetadataAtomically(target, "other\n", false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Cannot atomically publish metadata");
  EXPECT_EQ(readFile(target), std::string("main\n\0x", 7));

  ASSERT_TRUE(publishMetadataAtomically(target, "next\n", true).ok);
  EXPECT_EQ(readFile(target), "next\n");
  // Staging files carry ".new-" in their names; none may remain after two publications and a
  // refusal.
  EXPECT_EQ(test::countEntriesContaining(dir.path(), ".new-"), 0);
}

TEST(PublishMetadataAtomically, ReportsAFolderThatCannotBeMade) {
  kv::test::TempDir dir;
  // A regular file stands where a parent folder is needed, so creating the directory has to fail.
  writeFile(dir / "file", "x");
  const Status status = publishMetadataAtomically(dir / "file/sub/HEAD", "x", false);
  EXPECT_EQ(status.message, "Cannot create metadata directory");
}

TEST(MoveFileWriteThrough, CreateOnlyNeverReplaces) {
  kv::test::TempDir dir;
  writeFile(dir / "from", "new");
  writeFile(dir / "to", "old");
  // The refused move leaves the source in place as well, which the second call relies on.
  EXPECT_FALSE(moveFileWriteThrough(dir / "from", dir / "to", false));
  EXPECT_EQ(readFile(dir / "to"), "old");
  EXPECT_TRUE(moveFileWriteThrough(dir / "from", dir / "to", true));
  EXPECT_EQ(readFile(dir / "to"), "new");
}

TEST(ReadBoundedRegularFile, ReadsUpToTheLimitAndRefusesLinksFoldersAndLargerFiles) {
  kv::test::TempDir dir;
  writeFile(dir / "ten", "0123456789");
  fs::create_symlink(dir / "ten", dir / "link");
  EXPECT_EQ(readBoundedRegularFile(dir / "ten", 10), "0123456789");
  // The limit is inclusive: ten bytes pass with 10 and fail with 9, and a larger file gives no
  // value instead of a shortened one.
  EXPECT_EQ(readBoundedRegularFile(dir / "ten", 9), std::nullopt);
  EXPECT_EQ(readBoundedRegularFile(dir / "link", 100), std::nullopt);
  EXPECT_EQ(readBoundedRegularFile(dir.path(), 100), std::nullopt);
  EXPECT_EQ(readBoundedRegularFile(dir / "missing", 100), std::nullopt);
  writeFile(dir / "empty", "");
  // An empty file yields an empty string, distinct from the nullopt that means refused or
  // unreadable.
  EXPECT_EQ(readBoundedRegularFile(dir / "empty", 0), std::string());
}

TEST(CheckDrawingPath, RefusesUnsafeLinkedMissingAndNonRegularPaths) {
  kv::test::TempDir dir;
  writeFile(dir / "real/A.dwg", "x");
  fs::create_directories(dir / "folder/A.dwg");
  fs::create_symlink(dir / "real", dir / "plans");
  fs::create_symlink(dir / "real/A.dwg", dir / "linked.dwg");
  struct Case {
    const char* path;
    const char* message;  // empty for success
  };
  // A backslash counts as a separator. A link is refused both as the file and as a folder on the
  // way to it, and the \xff byte is refused because it is not valid UTF-8.
  const Case cases[] = {
      {"real/A.dwg", ""},
      {"real\\A.dwg", ""},
      {"plans/A.dwg", "Symlinked drawing is not permitted"},
      {"linked.dwg", "Symlinked drawing is not permitted"},
      {"nothere/A.dwg", "Drawing missing or not a regular file"},
      {"folder/A.dwg", "Drawing missing or not a regular file"},
      {"../A.dwg", "Unsafe drawing path"},
      {"/etc/A.dwg", "Unsafe drawing path"},
      {"", "Unsafe drawing path"},
      {"real/\xff.dwg", "Unsafe drawing path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status status = checkDrawingPath(dir.path(), c.path);
    EXPECT_EQ(status.ok, std::string(c.message).empty());
    EXPECT_EQ(status.message, c.message);
  }
}

TEST(LockFolder, IsTakenOnceAndReleased) {
  kv::test::TempDir dir;
  const fs::path lock = dir / "commit.lock";
  EXPECT_TRUE(createLockFolder(lock));
  // The folder's existence is the lock, so a second taker fails until removeLockFolder deletes it.
  EXPECT_FALSE(createLockFolder(lock));
  removeLockFolder(lock);
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_TRUE(createLockFolder(lock));
}

}  // namespace
}  // namespace kv::kalvgit
