// Verified snapshot export of one commit.
#include "kalvgit/snapshot_export.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "core/hash/sha256.h"
#include "core/path/utf8_path.h"
#include "kalvgit/internal/blob_store.h"
#include "kalvgit/internal/export_target.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/internal/record_text.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "platform/compute/worker_pool.h"
#include "platform/fs/sync.h"

namespace kv::kalvgit {
namespace {

// A folder that another process keeps filling is given up after this many removal rounds.
constexpr int kDiscardAttempts = 10;
// Threads beside the caller that read copies back, as many as the compute device takes.
constexpr std::size_t kMaxVerifyWorkers = 7;

bool cancelled(const CancelCallback& cancel) {
  return cancel && cancel();
}

// Copies the commit's files into staging, each blob hashed as it is copied; the caller discards
// staging on failure. copies receives the copies made, in commit order.
Status copyCommitFiles(const std::filesystem::path& root, const Commit& commit,
                       const std::filesystem::path& staging, const CancelCallback& cancel,
                       std::vector<std::filesystem::path>& copies) {
  for (const CommitFile& file : commit.files) {
    if (cancelled(cancel)) return Status::failure("Snapshot export cancelled");
    if (!internal::isAcceptableRecordPath(file.path))
      return Status::failure("Unsafe snapshot file name");
    if (!internal::blobHasRecordedShape(root, file))
      return Status::failure("Unsafe/missing snapshot blob: " + file.path);
    const std::filesystem::path copy = internal::joinUnderRoot(staging, utf8ToPath(file.path));
    std::error_code error;
    std::filesystem::create_directories(copy.parent_path(), error);
    if (error) return Status::failure("Cannot make snapshot subdirectory");
    std::string written;
    // One flush of the whole tree before it is published replaces an fsync per file.
    if (!internal::copyFileExclusive(blobPath(root, file.sha256), copy, written,
                                     internal::CopyFlush::kCallerFlushes))
      return Status::failure("Cannot write snapshot file");
    if (written != file.sha256) return Status::failure("Corrupted snapshot blob: " + file.path);
    copies.push_back(copy);
    if (cancelled(cancel)) return Status::failure("Snapshot export cancelled");
  }
  return Status::success();
}

// Reads every copy back and checks it against its recorded digest, several at a time. The first
// copy in commit order that differs is reported, ahead of the failure that ended the copying.
Status verifyCopies(const Commit& commit, const std::vector<std::filesystem::path>& copies,
                    Status copied) {
  std::vector<char> matches(copies.size(), 0);
  const auto verify = [&](std::uint64_t i) {
    matches[i] = sha256FileHex(copies[i]) == commit.files[i].sha256 ? 1 : 0;
  };
  const std::size_t spare = std::max(1u, std::thread::hardware_concurrency()) - 1;
  const auto workers = static_cast<unsigned>(
      std::min({copies.empty() ? 0 : copies.size() - 1, spare, kMaxVerifyWorkers}));
  platform::runOnNewWorkers(workers, copies.size(), verify);
  for (const char match : matches)
    if (!match) return Status::failure("Snapshot copy verification failed");
  return copied;
}

}  // namespace

Status exportSnapshot(const std::filesystem::path& root, std::string_view id,
                      const std::filesystem::path& destination, const CancelCallback& cancel,
                      ExportDurability durability) {
  if (cancelled(cancel)) return Status::failure("Snapshot export cancelled");
  const std::optional<Commit> commit = loadCommit(root, id);
  if (!commit) return Status::failure("Snapshot commit missing or invalid");
  if (destination.empty() || !destination.has_filename())
    return Status::failure("Choose a new output folder");
  std::filesystem::path target;
  switch (internal::resolveExportTarget(root, destination, target)) {
    case internal::TargetFault::kUnreadable:
      return Status::failure("Cannot inspect output destination");
    case internal::TargetFault::kExists:
      return Status::failure("Output folder already exists or is unsafe");
    case internal::TargetFault::kParentMissing:
      return Status::failure("Output parent directory missing");
    case internal::TargetFault::kRootUnresolved:
      return Status::failure("Cannot resolve repository root");
    case internal::TargetFault::kOverlap:
      return Status::failure("Output folder overlaps live repository");
    case internal::TargetFault::kNone:
      break;
  }
  const std::optional<std::filesystem::path> staging = internal::createStagingFolder(target);
  if (!staging) return Status::failure("Could not stage snapshot directory");
  std::vector<std::filesystem::path> copies;
  Status status = copyCommitFiles(root, *commit, *staging, cancel, copies);
  status = verifyCopies(*commit, copies, std::move(status));
  if (status.ok && cancelled(cancel)) status = Status::failure("Snapshot export cancelled");
  if (status.ok && internal::inspectEntry(target) != internal::EntryState::kMissing)
    status = Status::failure("Output folder appeared during export");
  if (status.ok) {
    const bool flushed =
        durability == ExportDurability::kTransient || platform::syncFileSystemOf(*staging);
    if (!flushed || !internal::publishStagingFolder(*staging, target))
      status = Status::failure("Could not publish snapshot folder");
  }
  if (!status.ok) discardStagingFolder(*staging);
  return status;
}

bool pathStartsWith(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto element = path.begin();
  for (const std::filesystem::path& wanted : prefix) {
    if (wanted.empty()) continue;  // a trailing separator names no further element
    if (element == path.end() || *element != wanted) return false;
    ++element;
  }
  return true;
}

void discardStagingFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  for (int attempt = 0; attempt < kDiscardAttempts; ++attempt) {
    std::error_code error;
    std::filesystem::remove(folder, error);
    if (!error) return;
    if (error != std::errc::directory_not_empty && error != std::errc::permission_denied) return;
    // remove_all deletes a link as a link and never enters what it points to.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace kv::kalvgit
