#include "platform/fs/bounded_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fs/file_descriptor.h"

namespace kv::platform {

BoundedReadResult readRegularFileNoFollow(const std::filesystem::path& path, std::size_t maxBytes,
                                          std::string* bytes) {
  // O_NONBLOCK so that a pipe planted at the path cannot stall the open; regular files ignore it.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.isOpen()) {
    return errno == ELOOP ? BoundedReadResult::kNotRegular : BoundedReadResult::kCannotOpen;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return BoundedReadResult::kNotRegular;
  }
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    return BoundedReadResult::kTooLarge;
  }
  std::string data(maxBytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < data.size()) {
    const ssize_t got = ::read(fd.get(), data.data() + filled, data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return BoundedReadResult::kReadFailed;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > maxBytes) return BoundedReadResult::kTooLarge;
  data.resize(filled);
  *bytes = std::move(data);
  return BoundedReadResult::kRead;
}

}  // namespace kv::platform
