// The per-user data, temporary and run-time folders, from the XDG and TMPDIR variables.
#pragma once

#include <filesystem>

namespace kv::platform {

// "$XDG_DATA_HOME/kalvenor", else "$HOME/.local/share/kalvenor"; a variable that is unset,
// empty or not absolute counts as missing, and with neither the result is empty. Not created.
std::filesystem::path userDataFolder();

// "$TMPDIR" when it is an absolute path, else "/tmp".
std::filesystem::path temporaryFolder();

// The per-user folder of run-time files (session locks, local sockets):
// "$XDG_RUNTIME_DIR/kalvenor", else "<temporaryFolder()>/kalvenor-<uid>". Not created.
std::filesystem::path runtimeFolder();

}  // namespace kv::platform
