// Writing, appending and truncating through a file handle.
#include "platform/fs/file_handle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(FileHandle, WritesInPiecesAppendsAndTruncates) {
  test::TempDir dir;
  const auto path = dir / "f";
  const std::vector<std::byte> bytes(1000, std::byte{'a'});
  FileHandle file;
  ASSERT_TRUE(file.open(path, FileHandle::Mode::CreateTruncate));
  // With at most 7 bytes a piece, 1000 bytes take 142 full pieces and a last one of 6, so both the
  // loop and its short end are used.
  ASSERT_TRUE(file.writeAll(bytes, 7));  // many short pieces
  ASSERT_TRUE(file.sync());
  file.close();
  std::uint64_t size = 0;
  ASSERT_TRUE(fileSize(path, &size));
  EXPECT_EQ(size, 1000u);

  // This mode keeps the existing content, so the end is at 1000. Ten more bytes make 1010, written
  // under a piece limit far above their length, and truncating leaves 1005.
  ASSERT_TRUE(file.open(path, FileHandle::Mode::CreateOrOpen));
  std::uint64_t end = 0;
  ASSERT_TRUE(file.seekToEnd(&end));
  EXPECT_EQ(end, 1000u);
  ASSERT_TRUE(file.writeAll(std::span(bytes).first(10), 1 << 30));
  ASSERT_TRUE(file.truncate(1005));
  file.close();
  ASSERT_TRUE(fileSize(path, &size));
  EXPECT_EQ(size, 1005u);

  EXPECT_FALSE(file.open(dir / "missing", FileHandle::Mode::OpenExisting));
  EXPECT_FALSE(fileSize(dir / "missing", &size));
}

}  // namespace
}  // namespace kv::platform
