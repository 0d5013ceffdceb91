// The seekable stream buffer over a file descriptor: writes past its block, seeks back to patch
// a header, and reports write errors as a failed stream.
#include "platform/fs/descriptor_output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(DescriptorOutputBuffer, WritesSeeksBackAndPatches) {
  test::TempDir dir;
  const auto path = dir / "out.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  {
    DescriptorOutputBuffer buffer(fd);
    std::ostream out(&buffer);
    out << "HEAD";
    // More than one block, so part of it reaches the descriptor before the seek.
    const std::string body(3u << 20, 'b');
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    const std::streampos end = out.tellp();
    EXPECT_EQ(end, std::streampos(4 + body.size()));
    out.seekp(1);
    out << "EE";
    out.seekp(end);
    out << "TAIL";
    out.flush();
    EXPECT_TRUE(out.good());
  }
  ::close(fd);
  std::ifstream in(path, std::ios::binary);
  const std::string written(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(written.size(), 4u + (3u << 20) + 4u);
  EXPECT_EQ(written.substr(0, 4), "HEED");
  EXPECT_EQ(written.substr(written.size() - 4), "TAIL");
  EXPECT_EQ(written.find_first_not_of('b', 4), written.size() - 4);
}

TEST(DescriptorOutputBuffer, WriteErrorsFailTheStream) {
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  DescriptorOutputBuffer buffer(fd);
  std::ostream out(&buffer);
  out << "anything";
  out.flush();
  EXPECT_TRUE(out.bad());
  ::close(fd);
}

}  // namespace
}  // namespace kv::platform
