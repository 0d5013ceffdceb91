// Where the window's LISP host works: the program folder (the worker, "lisp_library",
// "command_index.csv", the assets), the user's settings folder (the state files) and the APPLOAD
// cache.
#pragma once

#include <filesystem>

namespace kv::ui {

struct LispHostFolders {
  std::filesystem::path program;
  std::filesystem::path settings;      // empty: the state files are neither read nor written
  std::filesystem::path apploadCache;  // empty: no cache is used
};

// The running program's folder, kv::ui::settingsDirectory() and kv::apploadCacheRoot().
LispHostFolders defaultLispHostFolders();

}  // namespace kv::ui
