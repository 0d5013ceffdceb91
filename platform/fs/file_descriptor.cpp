#include "platform/fs/file_descriptor.h"

#include <unistd.h>

namespace kv::platform {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  return ::close(release()) == 0;
}

}  // namespace kv::platform
