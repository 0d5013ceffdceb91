// The per-user folder of the window's settings files (the keymap among them).
#pragma once

#include <filesystem>

namespace kv::ui {

// The user's data folder, else the program's own folder when the user has none; made with its
// missing parents when needed (a folder that cannot be made is left for the file's own open to
// report).
std::filesystem::path settingsDirectory();

}  // namespace kv::ui
