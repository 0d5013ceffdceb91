// Tests of opening and reading files named from outside: size limit on both sides, links followed
// or refused, folders, devices and pipes refused at once without a read, and large files read in
// pieces side by side.
#include "platform/fs/bounded_file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <istream>
#include <iterator>
#include <string>

#include "platform/fs/descriptor_input_buffer.h"
#include "platform/fs/large_file_read.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

class BoundedFileReadTest : public ::testing::Test {
 protected:
  BoundedFileReadTest() {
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

// The reader in pieces follows links, so it answers as the one-piece reader does with links
// followed.
TEST_F(BoundedFileReadTest, ReadsRegularFilesWithinTheLimitOnly) {
  const struct {
    const char* name;
    BoundedReadResult followed;
    BoundedReadResult unfollowed;
    const char* read;  // the bytes of a file read
  } cases[] = {
      {"eight", BoundedReadResult::kRead, BoundedReadResult::kRead, "12345678"},
      {"empty", BoundedReadResult::kRead, BoundedReadResult::kRead, ""},
      {"nine", BoundedReadResult::kTooLarge, BoundedReadResult::kTooLarge, ""},
      {"link", BoundedReadResult::kRead, BoundedReadResult::kNotRegular, "12345678"},
      {"zero", BoundedReadResult::kNotRegular, BoundedReadResult::kNotRegular, ""},
      {"folder", BoundedReadResult::kNotRegular, BoundedReadResult::kNotRegular, ""},
      {"pipe", BoundedReadResult::kNotRegular, BoundedReadResult::kNotRegular, ""},  // no writer
      {"missing", BoundedReadResult::kCannotOpen, BoundedReadResult::kCannotOpen, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const FollowLinks links : {FollowLinks::kYes, FollowLinks::kNo}) {
      const BoundedReadResult expected = links == FollowLinks::kYes ? c.followed : c.unfollowed;
      std::string bytes = "untouched";
      EXPECT_EQ(readRegularFile(dir_ / c.name, 8, &bytes, links), expected);
      EXPECT_EQ(bytes, expected == BoundedReadResult::kRead ? c.read : "untouched");
    }
    FileBytes pieces(std::string_view("untouched"));
    EXPECT_EQ(readLargeRegularFile(dir_ / c.name, 8, 4, &pieces), c.followed);
    EXPECT_EQ(pieces.view(), c.followed == BoundedReadResult::kRead ? c.read : "untouched");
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
// size, and stops one byte after the limit. The reader in pieces finds the file longer than its
// size and reads it again in one piece.
TEST_F(BoundedFileReadTest, AFileLongerThanItsSizeIsReadToTheLimitPlusOne) {
  std::string bytes;
  ASSERT_EQ(readRegularFile("/proc/self/status", 1 << 20, &bytes), BoundedReadResult::kRead);
  EXPECT_NE(bytes.find("Name:"), std::string::npos);
  bytes = "untouched";
  EXPECT_EQ(readRegularFile("/proc/self/status", 8, &bytes), BoundedReadResult::kTooLarge);
  EXPECT_EQ(bytes, "untouched");
  FileBytes pieces;
  ASSERT_EQ(readLargeRegularFile("/proc/self/status", 1 << 20, 4, &pieces),
            BoundedReadResult::kRead);
  EXPECT_NE(pieces.view().find("Name:"), std::string_view::npos);
  pieces = FileBytes(std::string_view("untouched"));
  EXPECT_EQ(readLargeRegularFile("/proc/self/status", 8, 4, &pieces), BoundedReadResult::kTooLarge);
  EXPECT_EQ(pieces.view(), "untouched");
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

// Three pieces of 8 MiB and the rest: every byte depends on its position, so a piece read to the
// wrong place or left out shows.
TEST_F(BoundedFileReadTest, InPiecesTheyJoinIntoTheFileForAnyNumberOfReaders) {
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

}  // namespace
}  // namespace kv::platform
