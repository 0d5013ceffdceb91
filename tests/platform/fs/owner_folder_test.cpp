// Owner-only folders and the choice of the session lock folder.
#include "platform/fs/owner_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// Keeps the set-user, set-group and sticky bits along with the permissions, so comparing with 0700
// also requires those three to be clear. lstat reports on a link itself.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(OwnerOnlyFolder, MakesAMissingFolderOwnerOnlyAndAcceptsItAgain) {
  test::TempDir dir;
  ASSERT_TRUE(ensureOwnerOnlyFolder(dir / "locks"));
  EXPECT_EQ(modeOf(dir / "locks"), 0700u);
  EXPECT_TRUE(ensureOwnerOnlyFolder(dir / "locks"));
}

TEST(OwnerOnlyFolder, RefusesLinksFilesOpenFoldersAndMissingParents) {
  test::TempDir dir;
  // The real folder is made owner-only so that its link is refused for being a link and not for
  // the mode behind it.
  std::filesystem::create_directory(dir / "real");
  ::chmod((dir / "real").c_str(), 0700);
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  std::filesystem::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  { std::ofstream(dir / "file") << "x"; }
  // The last name has no parent folder: only the final folder of a path is made, and a missing
  // parent is refused.
  for (const char* name : {"link", "open", "file", "missing/child"}) {
    std::string reason;
    EXPECT_FALSE(ensureOwnerOnlyFolder(dir / name, &reason)) << name;
    EXPECT_FALSE(reason.empty()) << name;
  }
  // A refused folder is left as it was, never tightened or replaced.
  EXPECT_EQ(modeOf(dir / "open"), 0755u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
}

// Both levels below the runtime folder must be owner-only, not just the last. Without a runtime
// folder the temporary one is used, with the effective user id in the name so that users sharing
// it get separate folders.
TEST(SessionLockFolder, PrefersTheRuntimeFolderElseAPerUserTemporaryFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "run");
  {
    test::ScopedVariable runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
    std::filesystem::path folder;
    ASSERT_TRUE(sessionLockFolder(folder));
    EXPECT_EQ(folder, dir / "run" / "kalvenor" / "locks");
    EXPECT_EQ(modeOf(dir / "run" / "kalvenor"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
  }
  // The block above has ended, so its setting of the same variable is over before this one begins.
  test::ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  test::ScopedVariable temporary("TMPDIR", dir.path().c_str());
  std::filesystem::path folder;
  ASSERT_TRUE(sessionLockFolder(folder));
  EXPECT_EQ(folder, dir / ("kalvenor-" + std::to_string(::geteuid())) / "locks");
}

// The link stands at the middle level, so checking only the final folder would miss it. The preset
// output must survive the refusal, and no locks folder may appear behind the link.
TEST(SessionLockFolder, RefusesAPlantedLinkAndLeavesTheOutputAlone) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "run");
  std::filesystem::create_directory(dir / "theirs");
  std::filesystem::create_directory_symlink(dir / "theirs", dir / "run" / "kalvenor");
  test::ScopedVariable runtime("XDG_RUNTIME_DIR", (dir / "run").c_str());
  std::filesystem::path folder = "unchanged";
  std::string reason;
  EXPECT_FALSE(sessionLockFolder(folder, &reason));
  EXPECT_EQ(folder, "unchanged");
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "theirs" / "locks"));
}

}  // namespace
}  // namespace kv::platform
