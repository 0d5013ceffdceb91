// The workspace: a random folder under the user's temporary folder, made 0700 and checked
// with lstat, removed without following links at exit together with the wiped key.
#include "kalvdb/sandbox/workspace_sandbox.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/paths/user_folders.h"
#include "platform/random.h"

namespace kv {

std::string randomHexToken() {
  std::string token = platform::randomHex(16);
  if (token.size() != 32) throw std::runtime_error("Sandbox OS RNG failed");
  return token;
}

WorkspaceSandbox::WorkspaceSandbox() {
  if (!platform::fillRandomBytes(std::as_writable_bytes(std::span(sealKey_))))
    throw std::runtime_error("Sandbox ephemeral ARIA key RNG failed");
  try {
    const std::string name = "KalvenorWorkspace-" + randomHexToken();
    path_ = platform::temporaryFolder() / name;
    if (!createPrivateDirectory(path_))
      throw std::runtime_error("Sandbox private directory failed");
  } catch (...) {
    explicit_bzero(sealKey_.data(), sealKey_.size());
    throw;
  }
}

WorkspaceSandbox::~WorkspaceSandbox() {
  // remove_all deletes symbolic links themselves and never what they point to.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  explicit_bzero(sealKey_.data(), sealKey_.size());
}

WorkspaceSandbox& WorkspaceSandbox::instance() {
  static WorkspaceSandbox workspace;
  return workspace;
}

bool WorkspaceSandbox::createPrivateDirectory(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) return false;
  struct stat info = {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  // The umask can only narrow the mode; anything else means the name was raced.
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

std::filesystem::path WorkspaceSandbox::createRequestDirectory() {
  const WorkspaceSandbox& workspace = instance();
  std::filesystem::path folder = workspace.path_ / ("worker-" + randomHexToken());
  if (!createPrivateDirectory(folder)) throw std::runtime_error("Sandbox request directory failed");
  return folder;
}

WorkspaceRequestFolder::~WorkspaceRequestFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kv
