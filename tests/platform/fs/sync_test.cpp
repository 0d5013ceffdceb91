/*
 * Checks that syncFolder accepts an existing folder and explains a missing one, and that
 * parentFolderOf splits paths.
 */
#include "platform/fs/sync.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(SyncFolder, FlushesAnExistingFolderAndNamesAMissingOne) {
  test::TempDir dir;
  EXPECT_TRUE(syncFolder(dir.path()));

  std::string reason;
  EXPECT_FALSE(syncFolder(dir / "missing", &reason));
  EXPECT_NE(reason.find("cannot open folder"), std::string::npos) << reason;
}

TEST(ParentFolderOf, BareFileNameLivesInTheCurrentFolder) {
  // With no separator the answer is the current folder, not an empty path.
  EXPECT_EQ(parentFolderOf("plan.kvbin"), ".");
  EXPECT_EQ(parentFolderOf("/tmp/a/plan.kvbin"), "/tmp/a");
}

}  // namespace
}  // namespace kv::platform
