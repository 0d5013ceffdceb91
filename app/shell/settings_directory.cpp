#include "app/shell/settings_directory.h"

#include <system_error>

#include "platform/fs/owner_folder.h"
#include "platform/paths/user_folders.h"

namespace kv::ui {

std::filesystem::path settingsDirectory() {
  const std::filesystem::path folder = platform::userDataFolder();
  if (folder.empty()) return {};
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  // A link or another user's folder in its place would let them plant shortcuts or preferences.
  if (!platform::ensureUserFolder(folder)) return {};
  return folder;
}

}  // namespace kv::ui
