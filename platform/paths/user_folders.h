// The per-user data folder and the temporary folder, from the XDG and TMPDIR variables.
#pragma once

#include <filesystem>

namespace kv::platform {

// "$XDG_DATA_HOME/kalvenor", else "$HOME/.local/share/kalvenor"; a variable that is unset,
// empty or not absolute counts as missing, and with neither the result is empty. Not created.
std::filesystem::path userDataFolder();

// "$TMPDIR" when it is an absolute path, else "/tmp".
std::filesystem::path temporaryFolder();

}  // namespace kv::platform
