#include "platform/fs/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>

namespace kv::platform {

int createExclusiveFile(const std::filesystem::path& path) {
  // The system would create the name only up to the NUL byte: another file than the one named.
  if (path.native().find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// umask() can only be read by setting it, which races with other threads creating files;
// the kernel reports it in /proc/self/status instead.
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    const std::size_t start = line.find_first_not_of(" \t", 6);
    if (start == std::string::npos) break;
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(line.data() + start, line.data() + line.size(), value, 8);
    if (error == std::errc() && value <= 0777) return static_cast<mode_t>(value);
    break;
  }
  return 022;
}

}  // namespace

bool applyDefaultFileMode(int fd) {
  return ::fchmod(fd, 0666 & ~currentUmask()) == 0;
}

bool isSymbolicLink(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace kv::platform
