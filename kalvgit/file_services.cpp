// Metadata publication, bounded reads, drawing-path checks and lock folders.
#include "kalvgit/file_services.h"

#include <unistd.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "kalvgit/internal/path_checks.h"
#include "kalvgit/nonce.h"
#include "kalvgit/write_through_move.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/sync.h"
#include "platform/paths/windows_path.h"

namespace kv::kalvgit {
namespace {

// Staging names carry this many nonce characters, enough to be unpredictable.
constexpr std::size_t kStagingNonceChars = 20;
// Bounded reads go in pieces of this size, so a file that grew is never read whole.
constexpr std::size_t kReadChunkBytes = 65536;

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

Status publishMetadataAtomically(const std::filesystem::path& target, std::string_view content,
                                 bool replaceExisting) {
  const std::filesystem::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return Status::failure("Cannot create metadata directory");
  }
  const std::string nonce = makeNonce();
  if (nonce.empty()) return Status::failure("Cannot stage metadata");
  const std::filesystem::path staging =
      target.native() + ".new-" + nonce.substr(0, kStagingNonceChars);
  // Exclusive creation: a name planted beside the target (a link, say) is never written through.
  const int fd = platform::createExclusiveFile(staging);
  if (fd < 0) return Status::failure("Cannot stage metadata");
  const bool written =
      platform::writeAll(fd, content.data(), content.size()) && platform::syncDescriptor(fd);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    removeQuietly(staging);
    return Status::failure("Metadata staging failed");
  }
  if (!moveFileWriteThrough(staging, target, replaceExisting)) {
    removeQuietly(staging);
    return Status::failure("Cannot atomically publish metadata");
  }
  return Status::success();
}

std::optional<std::string> readBoundedRegularFile(const std::filesystem::path& path,
                                                  std::size_t limit) {
  if (!internal::followedStatus(path).isRegularFile()) return std::nullopt;
  if (internal::linkStatus(path).isSymlink()) return std::nullopt;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  // Read until the end, but never keep more than limit bytes: the file may have grown since.
  std::string content;
  content.reserve(static_cast<std::size_t>(size));
  std::vector<char> chunk(limit < kReadChunkBytes ? limit + 1 : kReadChunkBytes);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (in.bad()) return std::nullopt;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > limit - content.size()) return std::nullopt;
    content.append(chunk.data(), got);
  }
  return content;
}

Status checkDrawingPath(const std::filesystem::path& root, const std::filesystem::path& relative) {
  if (!internal::isUtf8SafeRelativePath(relative)) return Status::failure("Unsafe drawing path");
  std::filesystem::path current = root;
  for (const std::string& element : platform::splitRecordedPath(relative.native()).elements) {
    current /= element;
    const internal::LinkStatus status = internal::linkStatus(current);
    if (status.error || status.isSymlink())
      return Status::failure("Symlinked drawing is not permitted");
    if (status.missing()) return Status::failure("Drawing missing or not a regular file");
  }
  if (!internal::followedStatus(current).isRegularFile())
    return Status::failure("Drawing missing or not a regular file");
  return Status::success();
}

bool createLockFolder(const std::filesystem::path& lockFolder) {
  std::error_code error;
  // create_directory is one mkdir: it reports false when the name exists, which is the busy test.
  return std::filesystem::create_directory(lockFolder, error) && !error;
}

void removeLockFolder(const std::filesystem::path& lockFolder) {
  std::error_code ignored;
  std::filesystem::remove(lockFolder, ignored);  // only an empty folder: never more than the lock
}

}  // namespace kv::kalvgit
