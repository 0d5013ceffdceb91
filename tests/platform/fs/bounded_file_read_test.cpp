// Tests of the bounded whole-file read of settings files: size limit on both sides, and no
// following of links, folders or pipes planted at the path.
#include "platform/fs/bounded_file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(BoundedFileReadTest, ReadsSmallRegularFilesOnly) {
  test::TempDir dir;
  test::writeFileBytes(dir / "eight", "12345678");
  test::writeFileBytes(dir / "nine", "123456789");
  std::filesystem::create_symlink(dir / "eight", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    BoundedReadResult result;
  } cases[] = {
      {"eight", BoundedReadResult::kRead},         {"nine", BoundedReadResult::kTooLarge},
      {"link", BoundedReadResult::kNotRegular},    {"folder", BoundedReadResult::kNotRegular},
      {"pipe", BoundedReadResult::kNotRegular},  // must not wait for a writer
      {"missing", BoundedReadResult::kCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "untouched";
    EXPECT_EQ(readRegularFileNoFollow(dir / c.name, 8, &bytes), c.result);
    EXPECT_EQ(bytes, c.result == BoundedReadResult::kRead ? "12345678" : "untouched");
  }
}

}  // namespace
}  // namespace kv::platform
