/*
 * Exercises claimFirstRunAppload on real temporary folders: the first claim of a folder returns
 * true and leaves a marker directory in it, and a later claim returns false, even from another
 * process. The other tests cover missing parent folders and the refusal of an empty path or a
 * symbolic link.
 */
#include "app/shell/first_run_appload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(ClaimFirstRunAppload, TrueOnceThenFalseAlsoInAnotherProcess) {
  test::TempDir temp;
  const fs::path folder = temp / "cache";
  const fs::path other = temp / "other";
  // A second process claims `other` first; this process then finds it taken.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The exit status carries the child's result, 0 for a successful claim. _exit skips the exit
  // handlers and stream flushing inherited from the parent.
  if (child == 0) _exit(claimFirstRunAppload(other) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(claimFirstRunAppload(other));

  EXPECT_TRUE(claimFirstRunAppload(folder));
  EXPECT_TRUE(fs::is_directory(folder / "first_run_appload_v1.seen"));
  EXPECT_FALSE(claimFirstRunAppload(folder));
}

TEST(ClaimFirstRunAppload, MakesMissingParentsOwnerOnly) {
  test::TempDir temp;
  const fs::path folder = temp / "a" / "b" / "cache";
  EXPECT_TRUE(claimFirstRunAppload(folder));
  struct stat info {};
  ASSERT_EQ(::stat((temp / "a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ClaimFirstRunAppload, RefusesAnEmptyFolderAndASymbolicLink) {
  EXPECT_FALSE(claimFirstRunAppload(""));
  test::TempDir temp;
  fs::create_directory(temp / "real");
  fs::create_directory_symlink(temp / "real", temp / "link");
  EXPECT_FALSE(claimFirstRunAppload(temp / "link"));
  // A refusal must not write the marker through the link either.
  EXPECT_FALSE(fs::exists(temp / "real" / "first_run_appload_v1.seen"));
}

}  // namespace
}  // namespace kv
