// The reach check that tests running programs as another user make first, and the staged copy
// they fall back on when the build lies in a folder that user cannot pass.
#include "tests/support/user_reach.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// Runs program as user and returns its exit code (-1 when it did not end normally).
int runAs(const OtherUser& user, const fs::path& program) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(125);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct UserReach : ::testing::Test {
  void SetUp() override {
    nobody = findUser("nobody");
    if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    // A private home with a program inside, as root's checkout is on Debian, in a folder the user
    // can pass (mkdtemp makes it 0700).
    ::chmod(dir.path().c_str(), 0711);
    fs::create_directories(home / "build");
    fs::copy_file("/bin/true", program);
    ::chmod(home.c_str(), 0700);
    ::chmod(program.c_str(), 0755);
  }

  std::optional<OtherUser> nobody;
  TempDir dir;
  fs::path home = dir / "home";
  fs::path program = home / "build" / "true";
};

TEST_F(UserReach, NamesTheFirstFolderOrTheFileTheUserCannotPass) {
  const struct {
    const char* name;
    mode_t homeMode;
    mode_t programMode;
    bool executable;
    std::string why;
  } cases[] = {
      {"private home", 0700, 0755, true, "nobody cannot pass the folder " + home.string()},
      {"passable home", 0711, 0755, true, ""},
      {"not executable", 0711, 0644, true, "nobody cannot run " + program.string()},
      {"only looked up", 0711, 0644, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(home.c_str(), c.homeMode);
    ::chmod(program.c_str(), c.programMode);
    EXPECT_EQ(whyUserCannotReach(*nobody, program, c.executable), c.why);
  }
  EXPECT_EQ(whyUserCannotReach(*nobody, home / "missing", false),
            "nobody cannot find " + (home / "missing").string());
}

TEST_F(UserReach, AStagedCopyRunsAsTheUserAndGoesAway) {
  ASSERT_NE(runAs(*nobody, program), 0);
  fs::path copy;
  {
    const StagedProgram staged(*nobody, program);
    ASSERT_TRUE(staged.ready()) << staged.why();
    copy = staged.path();
    struct stat folder {};
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, nobody->uid);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(runAs(*nobody, copy), 0);
  }
  EXPECT_FALSE(fs::exists(copy));
}

}  // namespace
}  // namespace kv::test
