/*
 * Builds lists of folders that may hold SHX fonts, from the program's location, environment
 * variables, CAD install trees and the place of a drawing. The helpers append to a list passed in,
 * so the order of calls sets the order of the result, and defaultFontSearchRoots then drops
 * repeats in favour of the first. scanVendorRoot picks folders by name and hands them to
 * scanVendorFolder, which looks for font folders inside.
 */
#include "text/shx/font_search_roots.h"

#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <system_error>

#include "core/path/utf8_path.h"
#include "platform/paths/executable_path.h"
#include "text/ascii_text.h"
#include "text/shx/external_font_folders.h"
#include "text/shx/internal/shx_paths.h"

namespace kv::shx {
namespace {

// Written in lower case because isVendorFolderName folds the folder name and then looks for a word
// anywhere in it.
constexpr std::string_view kVendorWords[] = {
    "autodesk", "autocad",  "brics", "gstar",    "zwsoft",  "zwcad",    "draftsight",
    "dassault", "graebert", "ares",  "progecad", "nanocad", "nanosoft", "intellicad"};

constexpr const char* kInstalledSubfolders[] = {"assets/cad/shx", "assets/fonts/shx", "Fonts",
                                                "fonts", "Support"};

// Both spellings are listed for file systems that tell letter case apart; elsewhere one folder can
// be appended twice.
constexpr const char* kDrawingSubfolders[] = {"Fonts", "fonts", "SHX", "shx", "Support", "support"};

constexpr std::filesystem::directory_options kListing =
    std::filesystem::directory_options::skip_permission_denied;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool isFontFolderName(const std::filesystem::path& name) {
  const std::optional<std::string> text = internal::utf8Text(name);
  if (!text) return false;
  const std::string lower = toLowerAscii(*text);
  return lower == "fonts" || lower == "support" || lower == "shx";
}

// A directory entry that is a directory (following links) and not a symbolic link itself.
bool isRealDirectoryEntry(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (entry.is_symlink(error) || error) return false;
  return entry.is_directory(error) && !error;
}

// Splits the value at semicolons and drops one pair of quotes around a piece: "C:\A";;D:\B yields
// C:\A and D:\B, the empty piece being skipped. After the last piece, at is one past the value's
// size, which ends the loop.
void appendScanRoots(std::vector<std::filesystem::path>& list, const std::string& value) {
  std::size_t at = 0;
  while (at <= value.size()) {
    const std::size_t end = std::min(value.find(';', at), value.size());
    std::string_view piece(value.data() + at, end - at);
    at = end + 1;
    if (piece.size() > 1 && piece.front() == '"' && piece.back() == '"')
      piece = piece.substr(1, piece.size() - 2);
    if (piece.empty()) continue;
    try {
      appendIfRealDirectory(list, utf8ToPath(piece));
    } catch (const std::exception&) {
      // Not UTF-8: the piece names no folder this program can record.
    }
  }
}

}  // namespace

void appendIfRealDirectory(std::vector<std::filesystem::path>& list,
                           const std::filesystem::path& path) {
  if (internal::isRealDirectory(path)) list.push_back(path);
}

bool isVendorFolderName(std::string_view name) {
  const std::string lower = toLowerAscii(std::string(name));
  for (std::string_view word : kVendorWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

void scanVendorRoot(std::vector<std::filesystem::path>& list, const std::filesystem::path& root) {
  if (!internal::isRealDirectory(root)) return;
  std::error_code error;
  std::filesystem::directory_iterator it(root, kListing, error);
  std::size_t entries = 0;
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    // Counts all entries, not just vendor folders, so a huge directory ends the listing after
    // 2048.
    if (++entries > kMaxVendorRootEntries) break;
    const std::optional<std::string> name = internal::utf8Text(it->path().filename());
    if (name && isRealDirectoryEntry(*it) && isVendorFolderName(*name))
      scanVendorFolder(list, it->path());
  }
}

void scanVendorFolder(std::vector<std::filesystem::path>& list,
                      const std::filesystem::path& folder) {
  if (!internal::isRealDirectory(folder)) return;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, kListing, error);
  std::size_t entries = 0;
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (++entries > kMaxVendorFolderEntries) break;
    std::error_code entryError;
    // A link is skipped before the name test, so a linked "Fonts" folder is not added and links
    // cannot form a cycle.
    if (it->is_symlink(entryError) || entryError) {
      it.disable_recursion_pending();
      continue;
    }
    // An entry at depth 4 is still tested by name, which makes five levels in all, counting from
    // 0.
    if (it.depth() >= kVendorFolderDepth) it.disable_recursion_pending();
    if (isRealDirectoryEntry(*it) && isFontFolderName(it->path().filename())) {
      appendIfRealDirectory(list, it->path());
      // Its files are the scan's business; its sub-folders are not font folders of their own.
      it.disable_recursion_pending();
    }
  }
}

void installedFontFolders(std::vector<std::filesystem::path>& list) {
  const std::filesystem::path folder = executableDirectory();
  // With an empty base the sub-folders would be looked up relative to the current directory.
  if (folder.empty()) return;
  for (const std::filesystem::path& base : {folder, folder.parent_path()}) {
    for (const char* sub : kInstalledSubfolders)
      appendIfRealDirectory(list, base / sub);
  }
}

std::vector<std::filesystem::path> defaultFontSearchRoots() {
  // The external folders come first, so they keep their place when a later source names the same
  // folder.
  std::vector<std::filesystem::path> list = externalFontFolders();
  installedFontFolders(list);
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "APPDATA", "LOCALAPPDATA"}) {
    const std::string value = variable(name);
    if (!value.empty()) scanVendorRoot(list, std::filesystem::path(value));
  }
  for (const char* name : {"KALVENOR_SHX_SCAN_ROOT", "ACAD"}) {
    const std::string value = variable(name);
    if (!value.empty()) appendScanRoots(list, value);
  }
  std::vector<std::filesystem::path> unique;
  std::set<std::string> seen;
  for (std::filesystem::path& folder : list) {
    // The normalised form serves just as the key; the list keeps the folder as it was first
    // spelled.
    if (seen.insert(internal::normalFolder(folder).native()).second)
      unique.push_back(std::move(folder));
  }
  return unique;
}

std::vector<std::filesystem::path> drawingFontFolders(const std::filesystem::path& drawingFile) {
  std::vector<std::filesystem::path> list;
  const std::filesystem::path folder = drawingFile.parent_path();
  // A bare file name has no parent, so it gives an empty list and not the current directory.
  if (folder.empty()) return list;
  appendIfRealDirectory(list, folder);
  for (const std::filesystem::path& base : {folder, folder.parent_path()}) {
    // For "plans/a.dwg" the folder is "plans" and its parent is empty; skipping it keeps the
    // current directory out here as well.
    if (base.empty()) continue;
    for (const char* sub : kDrawingSubfolders)
      appendIfRealDirectory(list, base / sub);
  }
  return list;
}

std::vector<std::filesystem::path> fontImportFolders(const std::filesystem::path& drawingFile) {
  // Drawing folders lead the list. If it goes to collectShxFiles, a repeated folder is walked
  // twice but its files are examined once.
  std::vector<std::filesystem::path> list = drawingFontFolders(drawingFile);
  std::vector<std::filesystem::path> roots = defaultFontSearchRoots();
  list.insert(list.end(), roots.begin(), roots.end());
  return list;
}

}  // namespace kv::shx
