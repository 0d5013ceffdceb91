// Link-status queries and recordable-path checks.
#include "kalvgit/internal/path_checks.h"

#include <exception>
#include <system_error>

#include "core/path/safe_relative_path.h"
#include "core/path/utf8_path.h"
#include "platform/paths/windows_path.h"

namespace kv::kalvgit::internal {
namespace {

// Wraps the file system's status queries so that they report through a value instead of throwing,
// and decides which relative paths the store may use. linkStatus and followedStatus differ only in
// the query they make; both pass its result through fromQuery, which turns "no such file or
// directory" into a plain not-found status and flags other errors, "not a directory" among them.
LinkStatus fromQuery(std::filesystem::file_status status, const std::error_code& error) {
  LinkStatus out;
  out.status = status;
  if (error && error != std::errc::no_such_file_or_directory) out.error = true;
  if (error && !out.error)
    out.status = std::filesystem::file_status(std::filesystem::file_type::not_found);
  return out;
}

}  // namespace

LinkStatus linkStatus(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return fromQuery(status, error);
}

LinkStatus followedStatus(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return fromQuery(status, error);
}

std::filesystem::path joinUnderRoot(const std::filesystem::path& root,
                                    const std::filesystem::path& relative) {
  std::filesystem::path joined = root;
  for (const std::string& element : platform::splitRecordedPath(relative.native()).elements)
    joined /= element;
  return joined;
}

bool isUtf8SafeRelativePath(const std::filesystem::path& relative) {
  if (!isSafeRelativePath(relative)) return false;
  try {
    // Called only for its exceptions: the converted path is dropped, and bytes it throws on make
    // the answer false.
    utf8ToPath(relative.native());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool isRecordableRelativePath(const std::filesystem::path& relative) {
  return relative.native().find('\\') == std::string::npos && isUtf8SafeRelativePath(relative);
}

}  // namespace kv::kalvgit::internal
