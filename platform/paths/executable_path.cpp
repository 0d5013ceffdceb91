/*
 * Resolves the /proc/self/exe link to the program's path; executableDirectory drops the file name,
 * so /opt/a/run gives /opt/a.
 */
#include "platform/paths/executable_path.h"

#include <system_error>

namespace kv::platform {

bool executablePath(std::filesystem::path* path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::read_symlink("/proc/self/exe", error);
  // On failure *path keeps its old value.
  if (error || resolved.empty()) return false;
  *path = std::move(resolved);
  return true;
}

}  // namespace kv::platform

namespace kv {

std::filesystem::path executableDirectory() {
  std::filesystem::path path;
  if (!platform::executablePath(&path)) return {};
  return path.parent_path();
}

}  // namespace kv
