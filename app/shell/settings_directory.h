// The per-user folder of the window's settings files (the preferences and the keymap among
// them).
#pragma once

#include <filesystem>

namespace kv::ui {

// The user's data folder, made owner-only (0700) with its missing parents when it does not
// exist yet. Empty when the user has no data folder, or when a link or another user's folder
// stands in its place: the settings are then neither read nor written, since any other place
// (the program's own folder, say) could be writable by other users.
std::filesystem::path settingsDirectory();

}  // namespace kv::ui
