/*
 * Answers path questions for the SHX code without throwing on file-system errors: a test that
 * fails counts as false.
 */
#include "text/shx/internal/shx_paths.h"

#include <system_error>

#include "core/path/utf8_path.h"

namespace kv::shx::internal {

bool isRealDirectory(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error) || error) return false;
  // is_directory follows links, so a link to a directory gets this far.
  const bool link = std::filesystem::is_symlink(path, error);
  return !error && !link;
}

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !error;
}

std::optional<std::string> utf8Text(const std::filesystem::path& path) {
  try {
    return pathToUtf8(path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::filesystem::path normalFolder(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  // "/a/b/" loses its empty last part, while "/" has no relative path and stays.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace kv::shx::internal
