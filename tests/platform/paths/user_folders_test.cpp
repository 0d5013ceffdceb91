#include "platform/paths/user_folders.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_variable.h"

namespace kv::platform {
namespace {

TEST(UserDataFolder, PrefersXdgDataHomeThenHomeAndIgnoresRelativeValues) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* expected;
  };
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

}  // namespace
}  // namespace kv::platform
