#include "platform/paths/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kv::platform {
namespace {

// The variable's value when it names an absolute path; a relative one would depend on the
// current folder, which the XDG rules forbid.
std::filesystem::path absoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

}  // namespace

std::filesystem::path userDataFolder() {
  const std::filesystem::path dataHome = absoluteVariable("XDG_DATA_HOME");
  if (!dataHome.empty()) return dataHome / "kalvenor";
  const std::filesystem::path home = absoluteVariable("HOME");
  if (!home.empty()) return home / ".local" / "share" / "kalvenor";
  return {};
}

std::filesystem::path temporaryFolder() {
  const std::filesystem::path folder = absoluteVariable("TMPDIR");
  return folder.empty() ? std::filesystem::path("/tmp") : folder;
}

std::filesystem::path runtimeFolder() {
  const std::filesystem::path runtime = absoluteVariable("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime / "kalvenor";
  return temporaryFolder() / ("kalvenor-" + std::to_string(::geteuid()));
}

}  // namespace kv::platform
