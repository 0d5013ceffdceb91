#include "platform/fs/bounded_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kv::platform {
namespace {

// How much a buffer grows when a file turns out longer than its size said.
constexpr std::size_t kGrowBytes = std::size_t{1} << 20;

}  // namespace

RegularFileOpen openRegularFile(const std::filesystem::path& path, FollowLinks links,
                                FileDescriptor* fd, std::uint64_t* size) {
  // The system would open the name only up to the NUL byte: another file than the one named.
  if (path.native().find('\0') != std::string::npos) {
    errno = EINVAL;
    return RegularFileOpen::kCannotOpen;
  }
  const bool follow = links == FollowLinks::kYes;
  // Looking first keeps devices closed: opening some of them already does something.
  struct stat seen {};
  if ((follow ? ::stat(path.c_str(), &seen) : ::lstat(path.c_str(), &seen)) != 0)
    return RegularFileOpen::kCannotOpen;
  if (!S_ISREG(seen.st_mode)) return RegularFileOpen::kNotRegular;
  // Non-blocking, so a pipe put in place since the look cannot stall the open.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  FileDescriptor opened(::open(path.c_str(), flags));
  if (!opened.isOpen())
    return errno == ELOOP ? RegularFileOpen::kNotRegular : RegularFileOpen::kCannotOpen;
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    return RegularFileOpen::kNotRegular;
  const int status = ::fcntl(opened.get(), F_GETFL);
  if (status < 0 || ::fcntl(opened.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
    return RegularFileOpen::kCannotOpen;
  *fd = std::move(opened);
  *size = static_cast<std::uint64_t>(info.st_size);
  return RegularFileOpen::kOpened;
}

std::string notRegularFileMessage(const std::filesystem::path& path) {
  return "not a regular file: " + path.string();
}

std::string openFailureReason(RegularFileOpen result, const std::filesystem::path& path,
                              std::string_view cannotOpen) {
  if (result == RegularFileOpen::kNotRegular) return notRegularFileMessage(path);
  return std::string(cannotOpen);
}

BoundedReadResult openForBoundedRead(const std::filesystem::path& path, FollowLinks links,
                                     std::size_t maxBytes, FileDescriptor* fd,
                                     std::uint64_t* size) {
  switch (openRegularFile(path, links, fd, size)) {
    case RegularFileOpen::kOpened:
      return *size > maxBytes ? BoundedReadResult::kTooLarge : BoundedReadResult::kRead;
    case RegularFileOpen::kCannotOpen:
      return BoundedReadResult::kCannotOpen;
    case RegularFileOpen::kNotRegular:
      return BoundedReadResult::kNotRegular;
  }
  return BoundedReadResult::kCannotOpen;
}

BoundedReadResult readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                  std::string* bytes, FollowLinks links) {
  FileDescriptor fd;
  std::uint64_t size = 0;
  if (const BoundedReadResult opened = openForBoundedRead(path, links, maxBytes, &fd, &size);
      opened != BoundedReadResult::kRead)
    return opened;
  // One byte more than the size, so that the read sees the end or proves the file grew.
  std::string data(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t filled = 0;
  while (true) {
    if (filled == data.size()) {
      if (filled > maxBytes) return BoundedReadResult::kTooLarge;
      data.resize(std::min(maxBytes + 1, filled + std::max(filled, kGrowBytes)));
    }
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
