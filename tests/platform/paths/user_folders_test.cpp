/*
 * Checks which folder is chosen for user data, temporary files and runtime files from the
 * environment. Each case sets its variables through ScopedVariable objects that must live until
 * the call under test, and compares the resulting path only, so the folders need not exist. Empty
 * and relative values count as unset.
 */
#include "platform/paths/user_folders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/scoped_variable.h"

namespace kv::platform {
namespace {

TEST(UserDataFolder, PrefersXdgDataHomeThenHomeAndIgnoresRelativeValues) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* expected;
  };
  // With no absolute value in either variable the result is an empty path, which callers have to
  // expect.
  const Case cases[] = {
      {"/data", "/home/u", "/data/kalvenor"},
      {nullptr, "/home/u", "/home/u/.local/share/kalvenor"},
      {"", "/home/u", "/home/u/.local/share/kalvenor"},
      {"relative", "/home/u", "/home/u/.local/share/kalvenor"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    test::ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    test::ScopedVariable home("HOME", c.home);
    EXPECT_EQ(userDataFolder(), std::filesystem::path(c.expected));
  }
}

TEST(TemporaryFolder, IsTmpdirWhenAbsoluteElseTmp) {
  {
    test::ScopedVariable tmpdir("TMPDIR", "/scratch");
    EXPECT_EQ(temporaryFolder(), std::filesystem::path("/scratch"));
  }
  test::ScopedVariable tmpdir("TMPDIR", "scratch");
  EXPECT_EQ(temporaryFolder(), std::filesystem::path("/tmp"));
}

TEST(RuntimeFolder, IsTheRuntimeDirElseAPerUserTemporaryFolder) {
  // The effective user id keeps users apart in a shared temporary folder: id 1000 gives
  // kalvenor-1000. Under XDG_RUNTIME_DIR the plain name is enough.
  const std::string perUser = "kalvenor-" + std::to_string(::geteuid());
  const struct {
    const char* runtime;
    const char* tmpdir;
    std::string expected;
  } cases[] = {
      {"/run/user/7", "/scratch", "/run/user/7/kalvenor"},
      {"", "/scratch", "/scratch/" + perUser},
      {"relative", nullptr, "/tmp/" + perUser},
  };
  for (const auto& c : cases) {
    test::ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
    test::ScopedVariable tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(runtimeFolder(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace kv::platform
