// The running program's own path, from which the folders beside it are found.
#include "platform/paths/executable_path.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

TEST(ExecutablePath, NamesThisTestProgram) {
  std::filesystem::path path;
  ASSERT_TRUE(executablePath(&path));
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace kv::platform

namespace kv {
namespace {

TEST(ExecutableDirectory, IsTheFolderHoldingThisProgram) {
  const std::filesystem::path directory = executableDirectory();
  EXPECT_TRUE(directory.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(directory / "platform_tests"));
}

}  // namespace
}  // namespace kv
