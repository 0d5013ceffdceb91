/*
 * Checks the two steps of publishing a file: creating a staged file under a name that must be new,
 * then moving it to its final name. The move mode decides whether an existing target is replaced
 * or makes the move fail, and a failed move leaves both files in place. Creation returns a raw
 * descriptor that the caller writes through and closes, or a negative value with the cause in
 * errno.
 */
#include "platform/fs/move_file.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <iterator>

#include "platform/fs/exclusive_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(MoveDurably, ReplaceOverwritesAndCreateOnlyRefusesAnExistingTarget) {
  test::TempDir dir;
  test::writeFileBytes(dir / "target", "old");

  test::writeFileBytes(dir / "staged", "new");
  std::string reason;
  EXPECT_FALSE(moveDurably(dir / "staged", dir / "target", MoveMode::kCreateOnly, &reason));
  EXPECT_EQ(test::readFileBytes(dir / "target"), "old");
  EXPECT_TRUE(std::filesystem::exists(dir / "staged"));  // the caller decides what to do with it
  EXPECT_FALSE(reason.empty());

  ASSERT_TRUE(moveDurably(dir / "staged", dir / "target", MoveMode::kReplaceExisting));
  EXPECT_EQ(test::readFileBytes(dir / "target"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "staged"));
}

TEST(MoveDurably, CreateOnlyPublishesFilesAndFolders) {
  test::TempDir dir;
  test::writeFileBytes(dir / "staged", "data");
  ASSERT_TRUE(moveDurably(dir / "staged", dir / "published", MoveMode::kCreateOnly));
  EXPECT_EQ(test::readFileBytes(dir / "published"), "data");

  // A folder cannot be hard-linked, so create-only moves cannot rest on linking the new name and
  // unlinking the old one.
  std::filesystem::create_directory(dir / "stage-folder");
  ASSERT_TRUE(moveDurably(dir / "stage-folder", dir / "folder", MoveMode::kCreateOnly));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(CreateExclusiveFile, RefusesExistingNamesLinksAndNamesHoldingNul) {
  test::TempDir dir;
  const int fd = createExclusiveFile(dir / "new");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(writeAll(fd, "abc", 3));
  ::close(fd);
  EXPECT_EQ(test::readFileBytes(dir / "new"), "abc");
  EXPECT_EQ(std::filesystem::status(dir / "new").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // errno is read straight after the failed call, before another call can overwrite it.
  EXPECT_LT(createExclusiveFile(dir / "new"), 0);
  EXPECT_EQ(errno, EEXIST);

  // The link's target does not exist, so a create that followed the link would make it. The last
  // check shows that it did not.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "link");
  EXPECT_TRUE(isSymbolicLink(dir / "link"));
  EXPECT_FALSE(isSymbolicLink(dir / "new"));
  EXPECT_LT(createExclusiveFile(dir / "link"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));

  // The system would create "cut" for this name; nothing is created.
  EXPECT_LT(createExclusiveFile((dir / "cut").string() + std::string("\0.kvbin", 7)), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(std::filesystem::exists(dir / "cut"));
}

}  // namespace
}  // namespace kv::platform
