// Where autosaves go and what they are called: the per-user AutoBackup folder, one key folder
// per drawing (or per unsaved tab and run), and file names made safe from tab names.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// "$XDG_DATA_HOME/kalvenor/AutoBackup", else "$HOME/.local/share/kalvenor/AutoBackup", else
// "$TMPDIR/kalvenor-<uid>/autobackup". Not created.
std::filesystem::path autoBackupDirectory();

// Makes folder and its key folder's parents as needed: the folder itself owner-only, its
// parent at least the user's own. False when either is a link, another user's, or cannot be
// made; nothing is written into such a folder.
bool ensureAutoBackupFolder(const std::filesystem::path& folder);

// The absolute, lexically normal form of the tab's path, or for a tab without one
// "session_<start seconds>_<tab id>". Empty when the absolute form cannot be built.
std::string autosaveKeyText(const std::string& path, std::uint64_t sessionStartSeconds,
                            std::uint64_t tabId);
// 16 lower-case hex digits of the FNV-1a hash of the key text.
std::string autosaveKeyFolderName(std::string_view keyText);

// The file name stem for a tab: the path's stem, else the display name without a drawing
// extension; forbidden characters, control characters and bytes that are not UTF-8 become '_';
// "Untitled" for nothing left, "." or ".."; at most 100 UTF-16 units, whole code points only.
std::string autosaveBaseName(const std::string& path, const std::string& displayName);

// base + "_" + local "%Y%m%d%H%M" of the seconds + ".kvbin".
std::string autosaveFileName(const std::string& baseName, std::time_t seconds);

// Orders file names as UTF-16 code units would; invalid bytes order by their byte value.
bool utf16Less(std::string_view a, std::string_view b);

}  // namespace kv
