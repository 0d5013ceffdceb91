/*
 * Opens a side file and holds flock() on it through fd_, which is set only once the lock is taken.
 * Both acquire calls go through lock() and differ in LOCK_NB alone. Moving hands over the
 * descriptor, and with it the lock.
 */
#include "platform/fs/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

namespace kv::platform {

FileLock::~FileLock() {
  release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileLock::acquire(const std::filesystem::path& path) {
  return lock(path, LOCK_EX | LOCK_NB);
}

bool FileLock::acquireWaiting(const std::filesystem::path& path) {
  return lock(path, LOCK_EX);
}

bool FileLock::lock(const std::filesystem::path& path, int operation) {
  // A lock already held is dropped first, even if the new attempt then fails.
  release();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // close() may overwrite errno, and the caller needs the one from flock.
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace kv::platform
