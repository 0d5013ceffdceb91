#include "text/shx/font_cache_root.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fs/owner_folder.h"
#include "platform/paths/user_folders.h"

namespace kv::shx {

std::filesystem::path fontCacheRoot() {
  const char* configured = std::getenv("KALVENOR_SHX_CACHE_ROOT");
  if (configured != nullptr && configured[0] != '\0') return std::filesystem::path(configured);
  const std::filesystem::path dataFolder = platform::userDataFolder();
  if (!dataFolder.empty()) return dataFolder / "shx_cache";
  // The temporary folder is shared by every user: the cache and its list go one level down in a
  // folder only this user may enter, and a folder of that name owned by anyone else is refused.
  const std::filesystem::path privateFolder =
      platform::temporaryFolder() / ("kalvenor-shx-cache-" + std::to_string(::geteuid()));
  if (!platform::ensureOwnerOnlyFolder(privateFolder)) return {};
  return privateFolder / "shx_cache";
}

std::filesystem::path externalFoldersFile() {
  std::filesystem::path root = fontCacheRoot().lexically_normal();
  if (root.empty()) return {};
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return root.parent_path() / "external_shx_folders.txt";
}

}  // namespace kv::shx
