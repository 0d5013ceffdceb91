// The exclusive lock on a side file.
#include "platform/fs/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

TEST(FileLock, SecondHolderInTheSameProcessIsRefusedUntilRelease) {
  test::TempDir dir;
  FileLock first;
  ASSERT_TRUE(first.acquire(dir / "db.lock"));
  FileLock second;
  EXPECT_FALSE(second.acquire(dir / "db.lock"));
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_TRUE(second.acquire(dir / "db.lock"));
}

TEST(FileLock, DoesNotFollowASymbolicLink) {
  test::TempDir dir;
  std::filesystem::create_symlink(dir / "elsewhere", dir / "db.lock");
  FileLock lock;
  EXPECT_FALSE(lock.acquire(dir / "db.lock"));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(FileLock, AWaitingHolderGetsTheLockOnceItIsReleased) {
  test::TempDir dir;
  FileLock first;
  ASSERT_TRUE(first.acquire(dir / "db.lock"));
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    FileLock second;
    acquired = second.acquireWaiting(dir / "db.lock");
  });
  first.release();  // the waiter may have blocked already or not; it must get the lock either way
  waiter.join();
  EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace kv::platform
