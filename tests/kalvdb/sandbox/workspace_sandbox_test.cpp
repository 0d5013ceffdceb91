// The workspace: a private folder named as agreed, request folders inside it, refusal of an
// existing name, random tokens, and removal with the wiped key at normal exit.
#include "kalvdb/sandbox/workspace_sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/support/fresh_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

bool privateFolder(const std::filesystem::path& folder) {
  struct stat info = {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

TEST(WorkspaceSandbox, MakesOnePrivateFolderWithPrivateRequestFolders) {
  WorkspaceSandbox& workspace = WorkspaceSandbox::instance();
  EXPECT_EQ(&workspace, &WorkspaceSandbox::instance());
  const char* variable = std::getenv("TMPDIR");
  const std::filesystem::path base = variable && *variable ? variable : "/tmp";
  EXPECT_EQ(workspace.path().parent_path(), std::filesystem::absolute(base));
  EXPECT_TRUE(std::regex_match(workspace.path().filename().string(),
                               std::regex("KalvenorWorkspace-[0-9a-f]{32}")));
  EXPECT_TRUE(privateFolder(workspace.path()));
  const std::filesystem::path first = WorkspaceSandbox::createRequestDirectory();
  const std::filesystem::path second = WorkspaceSandbox::createRequestDirectory();
  EXPECT_NE(first, second);
  for (const auto& folder : {first, second}) {
    EXPECT_EQ(folder.parent_path(), workspace.path());
    EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("worker-[0-9a-f]{32}")));
    EXPECT_TRUE(privateFolder(folder));
  }
}

TEST(WorkspaceSandbox, PrivateFolderRefusesExistingNamesAndLinks) {
  test::TempDir dir;
  EXPECT_TRUE(WorkspaceSandbox::createPrivateDirectory(dir / "new"));
  EXPECT_TRUE(privateFolder(dir / "new"));
  EXPECT_FALSE(WorkspaceSandbox::createPrivateDirectory(dir / "new"));
  std::filesystem::create_directory_symlink(dir / "new", dir / "link");
  EXPECT_FALSE(WorkspaceSandbox::createPrivateDirectory(dir / "link"));
  EXPECT_FALSE(WorkspaceSandbox::createPrivateDirectory(dir / "missing" / "child"));
}

TEST(WorkspaceSandbox, RandomTokensAreThirtyTwoLowerHexDigits) {
  const std::string a = randomHexToken();
  const std::string b = randomHexToken();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}")));
  EXPECT_NE(a, b);
}

// Run by the next test in a fresh process, so that the workspace is made in that process alone:
// leaves a link in the workspace to a folder outside it, notes the workspace's path and ends
// normally.
TEST(WorkspaceSandboxInChild, LeavesALinkToTheOutside) {
  KV_ONLY_IN_FRESH_PROCESS();
  const char* note = std::getenv("KV_TEST_WORKSPACE_NOTE");
  const char* outside = std::getenv("KV_TEST_WORKSPACE_OUTSIDE");
  ASSERT_TRUE(note && outside);
  WorkspaceSandbox& workspace = WorkspaceSandbox::instance();
  std::ofstream(note) << workspace.path().string();
  std::filesystem::create_symlink(outside, workspace.path() / "link-to-outside");
  std::filesystem::create_directory(WorkspaceSandbox::createRequestDirectory() / "deep");
}

// The child leaves a link in its workspace to this test's folder and exits normally; the
// workspace goes and the linked folder stays.
TEST(WorkspaceSandbox, IsRemovedAtNormalExitWithoutFollowingLinks) {
  test::TempDir dir;
  const std::filesystem::path outside = dir / "outside.txt";
  std::ofstream(outside) << "keep";
  const std::filesystem::path note = dir / "workspace.txt";
  {
    test::ScopedVariable noteVariable("KV_TEST_WORKSPACE_NOTE", note.c_str());
    test::ScopedVariable outsideVariable("KV_TEST_WORKSPACE_OUTSIDE", dir.path().c_str());
    ASSERT_PASSES_IN_FRESH_PROCESS("WorkspaceSandboxInChild.*");
  }
  std::ifstream in(note);
  std::string workspacePath;
  std::getline(in, workspacePath);
  ASSERT_FALSE(workspacePath.empty());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(workspacePath)));
  EXPECT_TRUE(std::filesystem::exists(outside));
}

}  // namespace
}  // namespace kv
