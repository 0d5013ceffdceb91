// The user's registered external SHX font folders and their list file
// "external_shx_folders.txt": one absolute folder per line, UTF-8, each line ended by "\n".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shx {

inline constexpr std::size_t kMaxExternalFontFolders = 16;
// Longest folder text a line may hold; longer lines are damage, not folders.
inline constexpr std::size_t kMaxExternalFolderBytes = 4096;
// The list file is read no further than this: 16 folders of the longest kind fit many times.
inline constexpr std::size_t kMaxExternalListFileBytes = 1u << 20;

// A copy of the registered folders; the list file is read on the first call, and again only when
// the cache root, and with it the list file, has moved.
std::vector<std::filesystem::path> externalFontFolders();

// Validates, normalises, persists and installs a new list. False with the reason in *error
// (when not null); the installed list then stays as it was.
bool saveExternalFontFolders(const std::vector<std::filesystem::path>& folders, std::string* error);

// The folders of a list file; a missing or unreadable file is an empty list, bad lines are
// skipped and at most 16 folders are accepted.
std::vector<std::filesystem::path> readExternalFoldersFile(const std::filesystem::path& file);

// The same over the file's bytes.
std::vector<std::filesystem::path> readExternalFoldersText(std::string_view text);

}  // namespace kv::shx
