/*
 * Flushes descriptors, folders and whole file systems to disk. Folders are opened read-only just
 * to give fsync or syncfs a descriptor, which is closed again on success and failure alike. An
 * interrupted flush is started over.
 */
#include "platform/fs/sync.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kv::platform {

bool syncDescriptor(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::filesystem::path parentFolderOf(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // The parent_path() of a bare "a.txt" is empty, which open() would refuse; "." names the same
  // folder.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

bool syncFolder(const std::filesystem::path& folder, std::string* reason) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = "cannot open folder " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool synced = syncDescriptor(fd);
  // Saved because close() may change errno before the message is built.
  const int syncError = errno;
  ::close(fd);
  if (!synced) {
    if (reason)
      *reason = "cannot flush folder " + folder.string() + ": " + std::strerror(syncError);
    return false;
  }
  return true;
}

bool syncFileSystemOf(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = true;
  while (::syncfs(fd) != 0) {
    if (errno != EINTR) {
      synced = false;
      break;
    }
  }
  ::close(fd);
  return synced;
}

}  // namespace kv::platform
