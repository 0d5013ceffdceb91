#include "app/shell/settings_directory.h"

#include <system_error>

#include "platform/paths/executable_path.h"
#include "platform/paths/user_folders.h"

namespace kv::ui {

std::filesystem::path settingsDirectory() {
  std::filesystem::path folder = platform::userDataFolder();
  if (folder.empty()) folder = executableDirectory();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

}  // namespace kv::ui
