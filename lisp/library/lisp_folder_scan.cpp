#include "lisp/library/lisp_folder_scan.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "lisp/library/lisp_source_inspection.h"
#include "platform/fs/bounded_file_read.h"

namespace kv {

namespace {

struct RememberedLispSwitch {
  bool active = false;
  std::string shortcut;
};

bool hasLspExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return extension == ".lsp";
}

// The key of a script: its path relative to the root, both weakly canonical; the file's own
// path when either form cannot be computed.
std::string lispScriptKey(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::error_code fileError, rootError;
  const std::filesystem::path canonicalFile = std::filesystem::weakly_canonical(file, fileError);
  const std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(root, rootError);
  if (fileError || rootError) return normalizeResourcePath(file);
  return normalizeResourcePath(canonicalFile.lexically_relative(canonicalRoot));
}

bool isRealDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return !std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
         std::filesystem::is_directory(path, ec);
}

}  // namespace

bool scanLispFolder(LispLibrary& library, const std::vector<std::filesystem::path>& roots,
                    std::string* error) {
  std::error_code ec;
  if (roots.empty() || !std::filesystem::is_directory(roots.front(), ec)) {
    if (error) *error = "LISP directory does not exist";
    return false;
  }
  std::unordered_map<std::uint64_t, RememberedLispSwitch> remembered;
  for (LispLibraryEntry& entry : library.entries)
    remembered[entry.id] = {entry.active, std::move(entry.shortcut)};
  library.entries.clear();

  std::uint64_t counted = 0;
  bool budgetSpent = false;
  for (std::size_t rootIndex = 0; rootIndex < roots.size() && !budgetSpent; ++rootIndex) {
    const std::filesystem::path& root = roots[rootIndex];
    if (!isRealDirectory(root)) continue;
    std::filesystem::recursive_directory_iterator walk(
        root, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && walk != std::filesystem::recursive_directory_iterator(); walk.increment(ec)) {
      if (counted >= kMaxLispScanEntries) {
        budgetSpent = true;
        break;
      }
      const std::filesystem::directory_entry& item = *walk;
      std::error_code typeError;
      if (item.is_symlink(typeError)) {
        walk.disable_recursion_pending();
        continue;
      }
      ++counted;
      if (walk.depth() + 1 >= kLispScanDepth) walk.disable_recursion_pending();
      if (!item.is_regular_file(typeError) || !hasLspExtension(item.path())) continue;
      const std::uint64_t listedSize = item.file_size(typeError);
      if (typeError || listedSize > kMaxLispSourceBytes) continue;
      std::string bytes;
      if (platform::readRegularFileNoFollow(item.path(), kMaxLispSourceBytes, &bytes) !=
          platform::BoundedReadResult::kRead)
        continue;

      LispLibraryEntry entry;
      entry.path = item.path();
      entry.name = normalizeResourcePath(item.path().filename());
      inspectLispSource(bytes, entry);
      std::string key = lispScriptKey(item.path(), root);
      if (rootIndex > 0) key.insert(0, kApprovedApploadKeyPrefix);
      entry.id = lispScriptId(key);
      if (const auto found = remembered.find(entry.id); found != remembered.end()) {
        entry.active = found->second.active && entry.parsedOk && !entry.protectedLisp;
        entry.shortcut = found->second.shortcut;
      }
      library.entries.push_back(std::move(entry));
    }
    ec.clear();
  }
  std::stable_sort(
      library.entries.begin(), library.entries.end(),
      [](const LispLibraryEntry& a, const LispLibraryEntry& b) { return a.name < b.name; });
  if (error) error->clear();
  return true;
}

}  // namespace kv
