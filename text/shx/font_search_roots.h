// The folders SHX fonts are searched in: beside the program, inside other CAD products'
// install folders, in roots named by environment variables, and around one drawing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kv::shx {

// Entries read from one vendor root listing, and from one vendor folder walk, before stopping.
inline constexpr std::size_t kMaxVendorRootEntries = 2048;
inline constexpr std::size_t kMaxVendorFolderEntries = 12000;
// Vendor folder entries at this depth or deeper (0 = the folder's own entries) are not entered.
inline constexpr int kVendorFolderDepth = 4;

// Appends path when it is a directory (following links) and not itself a symbolic link.
void appendIfRealDirectory(std::vector<std::filesystem::path>& list,
                           const std::filesystem::path& path);

// The folder name, lower-cased, contains the name of a CAD vendor or product.
bool isVendorFolderName(std::string_view name);

// Searches every vendor folder directly inside root.
void scanVendorRoot(std::vector<std::filesystem::path>& list, const std::filesystem::path& root);

// Appends the "fonts", "support" and "shx" folders found within five levels of folder.
void scanVendorFolder(std::vector<std::filesystem::path>& list,
                      const std::filesystem::path& folder);

// Appends the font folders beside the executable and beside its parent folder.
void installedFontFolders(std::vector<std::filesystem::path>& list);

// The external folders, the installed folders, the vendor font folders under ProgramFiles,
// ProgramFiles(x86), APPDATA and LOCALAPPDATA, and the roots of KALVENOR_SHX_SCAN_ROOT and ACAD;
// each folder once, at its first place.
std::vector<std::filesystem::path> defaultFontSearchRoots();

// The drawing's folder and the font folders in it and in its parent.
std::vector<std::filesystem::path> drawingFontFolders(const std::filesystem::path& drawingFile);

// drawingFontFolders followed by defaultFontSearchRoots, duplicates between them kept.
std::vector<std::filesystem::path> fontImportFolders(const std::filesystem::path& drawingFile);

}  // namespace kv::shx
