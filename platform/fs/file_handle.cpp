/*
 * Keeps one descriptor for writing, which open sets and close or the destructor gives up. The
 * write, truncate and sync calls act on it as it stands, so they need a successful open first.
 * Opening, writing and truncating start again after EINTR.
 */
#include "platform/fs/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/fs/sync.h"

namespace kv::platform {

FileHandle::~FileHandle() {
  close();
}

bool FileHandle::open(const std::filesystem::path& path, Mode mode) {
  // An earlier file is given up even if the new open then fails, so isOpen() speaks for the new
  // path alone.
  close();
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  if (mode == Mode::CreateTruncate) flags |= O_CREAT | O_TRUNC;
  if (mode == Mode::CreateOrOpen) flags |= O_CREAT;
  do {
    fd_ = ::open(path.c_str(), flags, 0600);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool FileHandle::seekToEnd(std::uint64_t* offset) {
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return false;
  *offset = static_cast<std::uint64_t>(end);
  return true;
}

bool FileHandle::writeAll(std::span<const std::byte> bytes, std::size_t maxPiece) {
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), maxPiece);
    const ssize_t written = ::write(fd_, bytes.data(), piece);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    // A short write just shortens the span: 10 bytes with maxPiece 4 go out as 4, 4 and 2, or in
    // more calls.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool FileHandle::truncate(std::uint64_t size) {
  // off_t is signed, so a larger size would turn negative in the cast below.
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EFBIG;
    return false;
  }
  int result;
  do {
    result = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool FileHandle::sync() {
  return syncDescriptor(fd_);
}

void FileHandle::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool fileSize(const std::filesystem::path& path, std::uint64_t* size) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

}  // namespace kv::platform
