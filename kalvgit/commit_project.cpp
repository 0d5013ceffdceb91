// The commit operation: lock, collect, publish blobs, re-check, publish record and branch.
#include "kalvgit/commit_project.h"

#include "kalvgit/file_services.h"
#include "kalvgit/internal/blob_store.h"
#include "kalvgit/nonce.h"
#include "kalvgit/project_scan.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "platform/paths/windows_path.h"

namespace kv::kalvgit {
namespace {

// Removes the lock folder when the commit ends, on every path.
class CommitLock {
 public:
  explicit CommitLock(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~CommitLock() {
    // Without held_, a commit that failed to get the lock would remove the folder of the commit
    // that owns it.
    if (held_) removeLockFolder(folder_);
  }
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

  // Stores the outcome as well as returning it, so the destructor knows whether there is a folder
  // to remove.
  bool acquire() { return held_ = createLockFolder(folder_); }

 private:
  std::filesystem::path folder_;
  bool held_ = false;
};

// The length is in bytes, not characters: 4096 bytes pass and 4097 are refused.
bool isAcceptableMessage(std::string_view message) {
  return !message.empty() && message.size() <= kMaxCommitMessageBytes &&
         message.find('\0') == std::string_view::npos;
}

// A listed snapshot that the parent already holds unchanged: verify its blobs instead of
// committing again.
Status reuseParentSnapshot(const std::filesystem::path& root, const Commit& parent,
                           const std::vector<std::filesystem::path>& drawings, Commit* result) {
  // Each listed path is brought into its recorded form first, because that is how the parent's
  // files are named.
  for (const std::filesystem::path& drawing : drawings) {
    const std::string path =
        platform::joinRecordedPath(platform::splitRecordedPath(drawing.native()));
    if (!findCommitFile(root, parent.id, path))
      return Status::failure("Source snapshot blob is corrupt");
  }
  // The caller receives the parent itself; no record is written and the branch stays where it is.
  if (result) *result = parent;
  return Status::success();
}

}  // namespace

Status commitProject(const std::filesystem::path& root, std::string_view message, bool allSaved,
                     Commit* result, const std::vector<std::filesystem::path>& drawings) {
  if (!allSaved)
    return Status::failure("Save all modified drawings before committing the drawing set");
  if (!isAcceptableMessage(message))
    return Status::failure("Commit message required (up to 4096 bytes)");
  const std::optional<std::string> branch = readHeadBranch(root);
  if (!branch) return Status::failure("Repository unavailable");
  // This read only shows that the branch is readable before a lock is taken; its value is not
  // kept, as the head can still move until the lock is held.
  if (!readBranchHead(root, *branch)) return Status::failure("Branch unavailable");

  CommitLock lock(metadataDir(root) / kCommitLockName);
  if (!lock.acquire())
    return Status::failure("Another KalvGit commit is active; retry after it finishes");
  // The head under the lock is the parent: a commit that finished meanwhile moved it.
  const std::optional<std::string> head = readBranchHead(root, *branch);
  if (!head) return Status::failure("Branch unreadable after locking");

  Commit commit;
  // The nonce is part of the hashed record, so commits with equal content, message and time still
  // get different ids when their nonces differ.
  commit.nonce = makeNonce();
  if (commit.nonce.empty()) return Status::failure("Cannot create commit nonce");
  commit.parent = *head;
  commit.branch = *branch;
  commit.message = std::string(message);
  const std::int64_t now = currentTimeMillis();
  // A clock set before 1970 gives a negative time, which the cast alone would turn into a huge
  // number: -1 would become 2^64 - 1.
  commit.when = now < 0 ? 0 : static_cast<std::uint64_t>(now);

  std::optional<Commit> parent;
  if (!commit.parent.empty()) {
    parent = loadCommit(root, commit.parent);
    if (!parent) return Status::failure("Parent commit cannot be verified");
  }
  const Commit* parentCommit = parent ? &*parent : nullptr;
  Status collected = collectCommitFiles(drawings, root, parentCommit, commit.files);
  if (!collected.ok) return collected;
  // Applies only to listed drawings. A commit of the whole project goes ahead even when no file
  // differs from the parent.
  if (!drawings.empty() && parent && commit.files == parent->files)
    return reuseParentSnapshot(root, *parent, drawings, result);

  // The order is blobs, then record, then branch, so a failure at any step leaves the branch on
  // its old head and not on a commit that is only partly stored.
  for (const CommitFile& entry : commit.files) {
    Status published = internal::publishBlob(root, entry);
    if (!published.ok) return published;
  }

  // What was stored must still be what the project holds now.
  std::vector<CommitFile> again;
  collected = collectCommitFiles(drawings, root, parentCommit, again);
  if (!collected.ok) return collected;
  // The count only selects the message. If one drawing is replaced by another, the count stays
  // equal and the comparison below refuses the commit.
  if (again.size() != commit.files.size())
    return Status::failure("Drawing-set membership changed during Commit");
  if (again != commit.files)
    return Status::failure("Drawing changed during Commit; snapshot not published");

  // The id covers the other fields, so they must all be final here, and serializeCommit needs the
  // id in place.
  commit.id = computeCommitId(commit);
  Status published =
      publishMetadataAtomically(commitRecordPath(root, commit.id), serializeCommit(commit), false);
  if (!published.ok) return published;
  // This step makes the commit current. If it fails, the record is already stored but the branch
  // does not name it.
  published =
      publishMetadataAtomically(branchPath(root, commit.branch), formatBranchHead(commit.id), true);
  if (!published.ok) return published;
  if (result) *result = std::move(commit);
  return Status::success();
}

}  // namespace kv::kalvgit
