#include "lisp/appload/appload_cache_root.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/fs/owner_folder.h"
#include "platform/paths/user_folders.h"

namespace kv {

std::filesystem::path apploadCacheRoot() {
  std::filesystem::path parent = platform::userDataFolder();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return {};
  } else {
    // The temporary folder is shared: the cache goes one level down in a folder only this
    // user may enter.
    parent = platform::temporaryFolder() / ("kalvenor-" + std::to_string(::geteuid()));
    if (!platform::ensureOwnerOnlyFolder(parent)) return {};
  }
  const std::filesystem::path root = parent / "appload";
  if (!platform::ensureOwnerOnlyFolder(root)) return {};
  return root;
}

}  // namespace kv
