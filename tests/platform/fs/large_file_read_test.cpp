// Tests of reading a large file in pieces side by side: the pieces join into the file's bytes
// whatever the number of readers, and refusals and limits are those of the one-piece reader.
#include "platform/fs/large_file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

class LargeFileReadTest : public ::testing::Test {
 protected:
  LargeFileReadTest() {
    test::writeFileBytes(dir_ / "eight", "12345678");
    test::writeFileBytes(dir_ / "nine", "123456789");
    test::writeFileBytes(dir_ / "empty", "");
    std::filesystem::create_symlink(dir_ / "eight", dir_ / "link");
    std::filesystem::create_symlink("/dev/zero", dir_ / "zero");
    std::filesystem::create_directory(dir_ / "folder");
    EXPECT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  }

  test::TempDir dir_;
};

TEST_F(LargeFileReadTest, RefusesAndLimitsAsTheOnePieceReader) {
  const struct {
    const char* name;
    BoundedReadResult expected;
    const char* bytes;
  } cases[] = {
      {"eight", BoundedReadResult::kRead, "12345678"},
      {"empty", BoundedReadResult::kRead, ""},
      {"link", BoundedReadResult::kRead, "12345678"},
      {"nine", BoundedReadResult::kTooLarge, "untouched"},
      {"zero", BoundedReadResult::kNotRegular, "untouched"},
      {"folder", BoundedReadResult::kNotRegular, "untouched"},
      {"pipe", BoundedReadResult::kNotRegular, "untouched"},  // no writer
      {"missing", BoundedReadResult::kCannotOpen, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileBytes bytes(std::string_view("untouched"));
    EXPECT_EQ(readLargeRegularFile(dir_ / c.name, 8, 4, &bytes), c.expected);
    EXPECT_EQ(bytes.view(), c.bytes);
  }
}

// Three pieces of 8 MiB and the rest: every byte depends on its position, so a piece read to the
// wrong place or left out shows.
TEST_F(LargeFileReadTest, PiecesJoinIntoTheFileForAnyNumberOfReaders) {
  std::string written((std::size_t{25} << 20) + 3, '\0');
  for (std::size_t i = 0; i < written.size(); ++i)
    written[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  test::writeFileBytes(dir_ / "large", written);
  for (const std::uint32_t readers : {0u, 1u, 2u, 3u, 4u, 64u}) {
    SCOPED_TRACE(readers);
    FileBytes bytes;
    ASSERT_EQ(readLargeRegularFile(dir_ / "large", written.size(), readers, &bytes),
              BoundedReadResult::kRead);
    EXPECT_TRUE(bytes.view() == written);
  }
  FileBytes bytes;
  EXPECT_EQ(readLargeRegularFile(dir_ / "large", written.size() - 1, 4, &bytes),
            BoundedReadResult::kTooLarge);
}

// Files of /proc are regular with a size of 0 and still have content: the read sees the file
// longer than its size and reads it again in one piece, to the limit plus one.
TEST_F(LargeFileReadTest, AFileLongerThanItsSizeIsReadAgainInOnePiece) {
  FileBytes bytes;
  ASSERT_EQ(readLargeRegularFile("/proc/self/status", 1 << 20, 4, &bytes),
            BoundedReadResult::kRead);
  EXPECT_NE(bytes.view().find("Name:"), std::string_view::npos);
  EXPECT_EQ(readLargeRegularFile("/proc/self/status", 8, 4, &bytes), BoundedReadResult::kTooLarge);
  EXPECT_NE(bytes.view().find("Name:"), std::string_view::npos);
}

}  // namespace
}  // namespace kv::platform
