// Descriptor ownership: closed once on destruction or by close(), handed over by moves.
#include "platform/fs/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace kv::platform {
namespace {

// F_GETFD only reads the descriptor's flags, so it probes without changing anything and fails once
// the number is closed.
bool isOpenInProcess(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesOnceWhetherDestroyedClosedOrMoved) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    FileDescriptor owner(raw);
    EXPECT_TRUE(owner.isOpen());
  }
  // This check must come before the next open, which may be given the same number again and make a
  // closed descriptor look open.
  EXPECT_FALSE(isOpenInProcess(raw));

  raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  FileDescriptor first(raw);
  FileDescriptor second(std::move(first));
  EXPECT_FALSE(first.isOpen());
  EXPECT_EQ(second.get(), raw);
  EXPECT_TRUE(second.close());
  EXPECT_FALSE(second.isOpen());
  EXPECT_FALSE(isOpenInProcess(raw));
  EXPECT_TRUE(second.close());  // nothing left to close

  // Both descriptors are open at once, so their numbers differ. Assigning must close the one
  // target held and then own the other.
  raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  FileDescriptor target(raw);
  target = FileDescriptor(other);
  EXPECT_FALSE(isOpenInProcess(raw));
  EXPECT_EQ(target.get(), other);
}

}  // namespace
}  // namespace kv::platform
