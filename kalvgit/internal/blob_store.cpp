// Staging, checking and publishing one blob.
#include "kalvgit/internal/blob_store.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <system_error>

#include "core/hash/sha256.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/write_through_move.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/sync.h"

namespace kv::kalvgit::internal {
namespace {

// Copies run in pieces of this size, hashed as they are written.
constexpr std::size_t kCopyChunkBytes = 1 << 20;
// Staging names carry this many nonce characters, enough to be unpredictable.
constexpr std::size_t kStagingNonceChars = 20;

// The link test comes first, so a symbolic link is refused even when the file it points to has the
// right digest.
bool blobMatches(const std::filesystem::path& blob, const std::string& digest) {
  return !linkStatus(blob).isSymlink() && sha256FileHex(blob) == digest;
}

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

// The digest is built from the same buffer that is written, so it describes the staged bytes even
// if the source changes during the copy. stagedDigest is set only on success.
bool copyFileExclusive(const std::filesystem::path& source, const std::filesystem::path& staging,
                       std::string& stagedDigest, CopyFlush flush) {
  std::ifstream in(source, std::ios::binary);
  if (!in.is_open()) return false;
  const int fd = platform::createExclusiveFile(staging);
  if (fd < 0) return false;
  const auto chunk = std::make_unique<char[]>(kCopyChunkBytes);
  Sha256 hash;
  bool ok = true;
  // The last short read puts the stream in a failed state, yet gcount still reports its bytes, so
  // they are written before the loop ends. A file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB; one
  // of exactly 1 MiB takes a second, empty read that the got > 0 test skips.
  while (ok && in) {
    in.read(chunk.get(), static_cast<std::streamsize>(kCopyChunkBytes));
    if (in.bad()) ok = false;
    const auto got = static_cast<std::size_t>(in.gcount());
    if (ok && got > 0) {
      ok = platform::writeAll(fd, chunk.get(), got);
      hash.update(chunk.get(), got);
    }
  }
  ok = ok && (flush == CopyFlush::kCallerFlushes || platform::syncDescriptor(fd));
  // close stands on the left of && so that the descriptor is released even after an earlier error.
  // A failing close also fails the copy.
  ok = ::close(fd) == 0 && ok;
  if (!ok) return false;
  stagedDigest = hash.finishHex();
  return true;
}

bool blobHasRecordedShape(const std::filesystem::path& root, const CommitFile& entry) {
  const std::filesystem::path blob = blobPath(root, entry.sha256);
  const LinkStatus shard = linkStatus(blob.parent_path());
  const LinkStatus status = linkStatus(blob);
  // file_size follows links, so the blob must be known to be a regular file itself before its size
  // is asked for. A missing blob fails here too.
  if (shard.error || shard.isSymlink() || !status.isRegularFile()) return false;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(blob, error);
  return !error && size == entry.size;
}

Status publishBlob(const std::filesystem::path& root, const CommitFile& entry) {
  const std::filesystem::path blob = blobPath(root, entry.sha256);
  const std::filesystem::path shard = blob.parent_path();
  // A linked shard would lead the new blob to another folder, so it is refused before anything is
  // written. A shard that does not exist yet passes and is created below.
  if (linkStatus(shard).isSymlink())
    return Status::failure("Symlinked snapshot shard not permitted");
  if (!linkStatus(blob).missing()) {
    // Blobs are never rewritten; one that exists must hold its digest's content.
    if (!blobMatches(blob, entry.sha256))
      return Status::failure("Content store corruption detected");
    return Status::success();
  }
  std::error_code error;
  std::filesystem::create_directories(shard, error);
  if (error) return Status::failure("Cannot create blob shard");
  const std::string nonce = makeNonce();
  if (nonce.empty()) return Status::failure("Failed to stage drawing blob");
  // The staging file lies in the shard beside its final name, so publishing it is a rename within
  // one folder.
  const std::filesystem::path staging =
      blob.native() + ".tmp-" + nonce.substr(0, kStagingNonceChars);
  std::string stagedDigest;
  if (!copyFileExclusive(joinUnderRoot(root, entry.path), staging, stagedDigest)) {
    removeQuietly(staging);
    return Status::failure("Failed to stage drawing blob");
  }
  // The entry's digest was taken before this copy. Comparing it with the staged bytes catches a
  // drawing edited in between, before any content appears under the blob's name.
  if (stagedDigest != entry.sha256) {
    removeQuietly(staging);
    return Status::failure("Drawing modified while committing; nothing published");
  }
  if (!moveFileWriteThrough(staging, blob, false)) {
    removeQuietly(staging);
    // Another writer may have stored the same content in the meantime.
    if (blobMatches(blob, entry.sha256)) return Status::success();
    return Status::failure("Cannot publish drawing blob");
  }
  return Status::success();
}

}  // namespace kv::kalvgit::internal
