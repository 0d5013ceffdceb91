#include "platform/fs/marker_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kv::platform {
namespace {

bool makeFoldersOwnerOnly(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : folder) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool claimMarkerFolder(const std::filesystem::path& folder, std::string_view markerName) {
  if (folder.empty() || markerName.empty() || markerName.find('/') != std::string_view::npos)
    return false;
  if (!makeFoldersOwnerOnly(folder)) return false;
  // O_NOFOLLOW refuses a symbolic link in the last place even when one was swapped in after the
  // folders were made; everything after works on the opened folder, not on its name.
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) return false;
  const std::string marker(markerName);
  const bool created = ::mkdirat(directory, marker.c_str(), 0700) == 0;
  ::close(directory);
  return created;
}

}  // namespace kv::platform
