// Metadata publication, bounded reads, drawing-path checks and lock folders.
#include "kalvgit/file_services.h"

#include <unistd.h>

#include <system_error>

#include "kalvgit/internal/path_checks.h"
#include "kalvgit/nonce.h"
#include "kalvgit/write_through_move.h"
#include "platform/fs/bounded_file_read.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/sync.h"
#include "platform/paths/windows_path.h"

namespace kv::kalvgit {
namespace {

// Staging names carry this many nonce characters, enough to be unpredictable.
constexpr std::size_t kStagingNonceChars = 20;

// Used for cleanup after a failure that is already being reported, so its own error is dropped.
void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

// Writes the content to a new file beside the target, syncs it and then moves it into place, so
// the target name does not show a half-written file. Each failure after the staging file exists
// removes it again.
Status publishMetadataAtomically(const std::filesystem::path& target, std::string_view content,
                                 bool replaceExisting) {
  const std::filesystem::path parent = target.parent_path();
  // A bare file name has no parent and needs no folder made.
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return Status::failure("Cannot create metadata directory");
  }
  const std::string nonce = makeNonce();
  // An empty nonce would make the staging name predictable, so nothing is written.
  if (nonce.empty()) return Status::failure("Cannot stage metadata");
  const std::filesystem::path staging =
      target.native() + ".new-" + nonce.substr(0, kStagingNonceChars);
  // Exclusive creation: a name planted beside the target (a link, say) is never written through.
  const int fd = platform::createExclusiveFile(staging);
  if (fd < 0) return Status::failure("Cannot stage metadata");
  // The sync must succeed before the move; otherwise the new name could outlive a crash without
  // its content.
  const bool written =
      platform::writeAll(fd, content.data(), content.size()) && platform::syncDescriptor(fd);
  // Closed whether or not the write succeeded, so the descriptor does not leak; a failing close
  // counts as a failed write.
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
  std::string content;
  // Every outcome other than a complete read gives no value, so callers cannot tell a missing file
  // from one refused for its size or type.
  if (platform::readRegularFileNoFollow(path, limit, &content) !=
      platform::BoundedReadResult::kRead)
    return std::nullopt;
  return content;
}

// Walks down from root one element at a time, because a link in any folder on the way could lead
// outside. For "a/b.dwg" it tests root/a, then root/a/b.dwg; root itself is not tested.
Status checkDrawingPath(const std::filesystem::path& root, const std::filesystem::path& relative) {
  if (!internal::isUtf8SafeRelativePath(relative)) return Status::failure("Unsafe drawing path");
  std::filesystem::path current = root;
  for (const std::string& element : platform::splitRecordedPath(relative.native()).elements) {
    current /= element;
    const internal::LinkStatus status = internal::linkStatus(current);
    // A status that cannot be read is refused with the same message as a link.
    if (status.error || status.isSymlink())
      return Status::failure("Symlinked drawing is not permitted");
    if (status.missing()) return Status::failure("Drawing missing or not a regular file");
  }
  // The loop accepts folders, so the last element still has to prove to be a regular file.
  if (!internal::followedStatus(current).isRegularFile())
    return Status::failure("Drawing missing or not a regular file");
  return Status::success();
}

// Makes one folder level only, so the parent must exist. False means either that the lock is held
// or that the folder could not be made.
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
