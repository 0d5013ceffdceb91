// Where the per-user data files live: XDG data home first, then the home folder.
#include "platform/paths/user_data_folder.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_variable.h"

namespace kv::platform {
namespace {

TEST(UserDataFolderTest, PrefersAbsoluteXdgDataHomeThenHome) {
  struct Case {
    const char* dataHome;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/d/data", "/h", "/d/data/kalvenor"},
      {nullptr, "/h", "/h/.local/share/kalvenor"},
      {"", "/h", "/h/.local/share/kalvenor"},
      // A relative value would move with the working folder.
      {"rel/data", "/h", "/h/.local/share/kalvenor"},
      {nullptr, "relative-home", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " / " +
                 (c.home ? c.home : "(unset)"));
    test::ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    test::ScopedVariable home("HOME", c.home);
    EXPECT_EQ(userDataFolder(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace kv::platform
