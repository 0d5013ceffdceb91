/*
 * Maps a whole file for reading and keeps the view, its size and the descriptor until close. A
 * failing step of open undoes the earlier ones through close, so no half-open state remains. A
 * second open drops the first mapping, and spans taken from bytes() end with it.
 */
#include "platform/fs/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kv::platform {

MappedFile::~MappedFile() {
  close();
}

MappedFile::Failure MappedFile::open(const std::filesystem::path& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return Failure::Open;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    const int error = errno;
    close();
    errno = error;
    return Failure::Size;
  }
  if (status.st_size <= 0) {
    close();
    return Failure::Empty;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) {
    const int error = errno;
    close();
    errno = error;
    return Failure::Map;
  }
  data_ = static_cast<const std::byte*>(view);
  size_ = size;
  return Failure::None;
}

void MappedFile::close() {
  // munmap needs the size, so it comes before the fields are cleared.
  if (data_) ::munmap(const_cast<std::byte*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kv::platform
