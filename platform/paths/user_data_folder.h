// The per-user folder for data files the program keeps between runs (presets, office rules).
#pragma once

#include <filesystem>

namespace kv::platform {

// "$XDG_DATA_HOME/kalvenor", else "$HOME/.local/share/kalvenor"; only absolute variables
// count. Empty when neither is usable. The folder is not created here.
std::filesystem::path userDataFolder();

}  // namespace kv::platform
