// File identity through stat(2).
#include "platform/fs/file_identity.h"

#include <sys/stat.h>

namespace kv::platform {

std::optional<FileIdentity> queryFileIdentity(const std::filesystem::path& path) {
  struct stat info {};
  // An empty path and a failed stat give the same nullopt, so a returned identity comes from a
  // successful stat.
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace kv::platform
