#include "platform/paths/user_data_folder.h"

#include <cstdlib>

namespace kv::platform {
namespace {

// Relative values are ignored: they would name a folder that moves with the working folder.
std::filesystem::path absoluteEnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}

}  // namespace

std::filesystem::path userDataFolder() {
  const std::filesystem::path dataHome = absoluteEnvironmentPath("XDG_DATA_HOME");
  if (!dataHome.empty()) return dataHome / "kalvenor";
  const std::filesystem::path home = absoluteEnvironmentPath("HOME");
  if (!home.empty()) return home / ".local" / "share" / "kalvenor";
  return {};
}

}  // namespace kv::platform
