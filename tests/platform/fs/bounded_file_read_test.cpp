// Tests of opening and reading files named from outside: size limit on both sides, links followed
// or refused, and folders, devices and pipes refused at once without a read.
#include "platform/fs/bounded_file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <istream>
#include <iterator>
#include <string>

#include "platform/fs/descriptor_input_buffer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

class BoundedFileReadTest : public ::testing::Test {
 protected:
  BoundedFileReadTest() {
    test::writeFileBytes(dir_ / "eight", "12345678");
    test::writeFileBytes(dir_ / "nine", "123456789");
    std::filesystem::create_symlink(dir_ / "eight", dir_ / "link");
    std::filesystem::create_symlink("/dev/zero", dir_ / "zero");
    std::filesystem::create_directory(dir_ / "folder");
    EXPECT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  }

  test::TempDir dir_;
};

TEST_F(BoundedFileReadTest, ReadsRegularFilesWithinTheLimitOnly) {
  const struct {
    const char* name;
    BoundedReadResult followed;
    BoundedReadResult unfollowed;
  } cases[] = {
      {"eight", BoundedReadResult::kRead, BoundedReadResult::kRead},
      {"nine", BoundedReadResult::kTooLarge, BoundedReadResult::kTooLarge},
      {"link", BoundedReadResult::kRead, BoundedReadResult::kNotRegular},
      {"zero", BoundedReadResult::kNotRegular, BoundedReadResult::kNotRegular},
      {"folder", BoundedReadResult::kNotRegular, BoundedReadResult::kNotRegular},
      {"pipe", BoundedReadResult::kNotRegular, BoundedReadResult::kNotRegular},  // no writer
      {"missing", BoundedReadResult::kCannotOpen, BoundedReadResult::kCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const FollowLinks links : {FollowLinks::kYes, FollowLinks::kNo}) {
      const BoundedReadResult expected = links == FollowLinks::kYes ? c.followed : c.unfollowed;
      std::string bytes = "untouched";
      EXPECT_EQ(readRegularFile(dir_ / c.name, 8, &bytes, links), expected);
      EXPECT_EQ(bytes, expected == BoundedReadResult::kRead ? "12345678" : "untouched");
    }
  }
  std::string bytes;
  EXPECT_EQ(readRegularFileNoFollow(dir_ / "link", 8, &bytes), BoundedReadResult::kNotRegular);
}

// The system would open "eight" for "eight\0.kvbin"; the name is refused instead.
TEST_F(BoundedFileReadTest, RefusesANameHoldingANulByte) {
  const std::filesystem::path cut((dir_ / "eight").string() + std::string("\0.kvbin", 7));
  FileDescriptor fd;
  std::uint64_t size = 99;
  EXPECT_EQ(openRegularFile(cut, FollowLinks::kYes, &fd, &size), RegularFileOpen::kCannotOpen);
  EXPECT_FALSE(fd.isOpen());
  EXPECT_EQ(size, 99u);
}

// Files of /proc are regular with a size of 0 and still have content: the read goes past the
// size, and stops one byte after the limit.
TEST_F(BoundedFileReadTest, AFileLongerThanItsSizeIsReadToTheLimitPlusOne) {
  std::string bytes;
  ASSERT_EQ(readRegularFile("/proc/self/status", 1 << 20, &bytes), BoundedReadResult::kRead);
  EXPECT_NE(bytes.find("Name:"), std::string::npos);
  bytes = "untouched";
  EXPECT_EQ(readRegularFile("/proc/self/status", 8, &bytes), BoundedReadResult::kTooLarge);
  EXPECT_EQ(bytes, "untouched");
}

TEST_F(BoundedFileReadTest, TheOpenedDescriptorBlocksAgainAndReportsTheSize) {
  FileDescriptor fd;
  std::uint64_t size = 0;
  ASSERT_EQ(openRegularFile(dir_ / "link", FollowLinks::kYes, &fd, &size),
            RegularFileOpen::kOpened);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(BoundedFileReadTest, TheInputBufferStartsOverAtAnAbsolutePosition) {
  FileDescriptor fd;
  std::uint64_t size = 0;
  ASSERT_EQ(openRegularFile(dir_ / "nine", FollowLinks::kNo, &fd, &size), RegularFileOpen::kOpened);
  DescriptorInputBuffer buffer(fd.get());
  std::istream in(&buffer);
  std::string head(4, '\0');
  ASSERT_TRUE(in.read(head.data(), 4));
  EXPECT_EQ(head, "1234");
  ASSERT_TRUE(in.seekg(2));
  const std::string rest((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(rest, "3456789");
  EXPECT_FALSE(in.seekg(1, std::ios_base::cur));  // relative seeks are not offered
}

}  // namespace
}  // namespace kv::platform
