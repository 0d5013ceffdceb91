// File-system queries of the version store: link status with "not found" kept apart from errors,
// joining stored relative paths under a root, and the paths a record can carry.
#pragma once

#include <filesystem>
#include <string_view>

namespace kv::kalvgit::internal {

struct LinkStatus {
  bool error = false;  // a query error other than "no such file or directory"
  std::filesystem::file_status status;

  bool missing() const { return !error && status.type() == std::filesystem::file_type::not_found; }
  bool exists() const { return !error && !missing(); }
  bool isSymlink() const { return !error && std::filesystem::is_symlink(status); }
  bool isDirectory() const { return !error && std::filesystem::is_directory(status); }
  bool isRegularFile() const { return !error && std::filesystem::is_regular_file(status); }
};

// Status of the path itself, a final symbolic link not followed.
LinkStatus linkStatus(const std::filesystem::path& path);
// Status following links.
LinkStatus followedStatus(const std::filesystem::path& path);

// root joined with the elements of a relative path, either separator splitting them.
std::filesystem::path joinUnderRoot(const std::filesystem::path& root,
                                    const std::filesystem::path& relative);

// A safe relative path in valid UTF-8: records hold paths as UTF-8, and a record with any other
// bytes could never be read back.
bool isUtf8SafeRelativePath(const std::filesystem::path& relative);

// A relative path found on disk that the portable form records faithfully: a UTF-8 safe relative
// path whose names hold no backslash (on Linux a backslash is a name byte, but the portable form
// would turn it into a separator and so name another file).
bool isRecordableRelativePath(const std::filesystem::path& relative);

}  // namespace kv::kalvgit::internal
