// History listing, file-list comparison, project status and the history audit.
#include "kalvgit/history.h"

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/hash/sha256.h"
#include "kalvgit/internal/blob_store.h"
#include "kalvgit/internal/commit_cache.h"
#include "kalvgit/project_scan.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit {
namespace {

// An audit walks at most this many commits, so a forged history cannot keep it running.
constexpr std::uint64_t kAuditCommitLimit = 100000;

// The map's keys and values are views into commit.files, so the commit must stay alive and
// unchanged for as long as the map is used. The sorted map is what gives diffCommits its ascending
// output. If a path is listed twice, emplace keeps the first digest.
std::map<std::string_view, std::string_view> digestsByPath(const Commit& commit) {
  std::map<std::string_view, std::string_view> digests;
  for (const CommitFile& file : commit.files)
    digests.emplace(file.path, file.sha256);
  return digests;
}

}  // namespace

namespace {

// Visits at most limit commits of the current branch, newest first, each shared from the
// verified records; a missing or damaged record, or a cycle, ends the walk. What the walk
// verified goes into the store's index.
template <class Visit>
void walkHistory(const std::filesystem::path& root, std::uint64_t limit, const Visit& visit) {
  // An unopened repository, an unreadable HEAD or an unreadable branch head ends the walk before
  // visit is called once. A branch without commits has an empty head, which passes these tests and
  // then stops the loop at its first condition.
  if (!openRepository(root).ok) return;
  const std::optional<std::string> branch = readHeadBranch(root);
  if (!branch) return;
  const std::optional<std::string> head = readBranchHead(root, *branch);
  if (!head) return;
  std::unordered_set<std::string> seen;
  std::string id = *head;
  for (std::uint64_t count = 0; !id.empty() && count < limit; ++count) {
    if (!seen.insert(id).second) break;
    SharedCommit commit = internal::loadVerifiedCommit(root, id);
    if (!commit) break;
    // The parent id must be taken before the commit is handed over: listHistory's visitor takes
    // the pointer by value, so after the move commit is null.
    id = commit->parent;
    visit(std::move(commit));
  }
  // A walk cut short by a break also arrives here, so the records verified before the damaged one
  // are still kept for the next process.
  internal::saveVerifiedIndex(root);
}

}  // namespace

std::vector<SharedCommit> listHistory(const std::filesystem::path& root, std::uint64_t limit) {
  std::vector<SharedCommit> history;
  walkHistory(root, limit, [&](SharedCommit commit) { history.push_back(std::move(commit)); });
  return history;
}

std::vector<std::string> listHistoryIds(const std::filesystem::path& root, std::uint64_t limit) {
  std::vector<std::string> ids;
  walkHistory(root, limit, [&](const SharedCommit& commit) { ids.push_back(commit->id); });
  return ids;
}

// A renamed file appears as one Removed and one Added path, since only equal paths are paired.
// With a and b in the first list and a changed b and c in the second, the result is Removed a,
// Modified b, Added c. Paths are copied into the changes, so the result does not depend on the two
// commits afterwards.
std::vector<FileChange> diffCommits(const Commit& first, const Commit& second) {
  const auto before = digestsByPath(first);
  const auto after = digestsByPath(second);
  std::vector<FileChange> changes;
  for (const auto& [path, digest] : before) {
    const auto found = after.find(path);
    if (found == after.end())
      changes.push_back({std::string(path), ChangeKind::Removed});
    else if (found->second != digest)
      changes.push_back({std::string(path), ChangeKind::Modified});
  }
  for (const auto& [path, digest] : after) {
    if (!before.contains(path)) changes.push_back({std::string(path), ChangeKind::Added});
  }
  return changes;
}

// The scan result is placed in a Commit that has nothing but its files filled in, so diffCommits
// can compare the disk with the head. The report is reset first and filled only after the last
// check, so a failed call leaves it empty.
Status projectStatus(const std::filesystem::path& root, StatusReport& report) {
  report = StatusReport();
  const std::optional<std::string> branch = readHeadBranch(root);
  if (!branch) return Status::failure("Repository HEAD is invalid");
  const std::optional<std::string> head = readBranchHead(root, *branch);
  if (!head) return Status::failure("Branch head is invalid");
  Commit onDisk;
  Status scanned = scanProject(root, onDisk.files);
  if (!scanned.ok) return scanned;
  Commit headCommit;
  // With no commit on the branch, headCommit keeps its empty file list and every tracked file on
  // disk is reported as Added.
  if (!head->empty()) {
    std::optional<Commit> loaded = loadCommit(root, *head);
    if (!loaded) return Status::failure("Head commit missing or tampered");
    headCommit = std::move(*loaded);
  }
  report.branch = *branch;
  report.head = *head;
  report.changes = diffCommits(headCommit, onDisk);
  return Status::success();
}

// Unlike walkHistory, which ends quietly, the audit turns each broken link of the chain into a
// failure. It follows parent ids from the head until one is empty.
Status auditHistory(const std::filesystem::path& root, AuditCounts& counts) {
  counts = AuditCounts();
  const std::optional<std::string> branch = readHeadBranch(root);
  if (!branch) return Status::failure("Repository HEAD invalid");
  const std::optional<std::string> head = readBranchHead(root, *branch);
  if (!head) return Status::failure("Branch head invalid");
  std::unordered_set<std::string> seenCommits;
  std::unordered_set<std::string> verifiedBlobs;
  std::string id = *head;
  while (!id.empty()) {
    // The limit is tested before another record is read: a history of exactly 100000 commits
    // passes, because its last parent id is empty, while one of 100001 fails with counts.commits
    // at 100000.
    if (counts.commits >= kAuditCommitLimit)
      return Status::failure("History audit exceeded commit limit");
    if (!seenCommits.insert(id).second) return Status::failure("Commit history cycle detected");
    // Every record is read and verified again, whatever the caches hold.
    const SharedCommit commit = internal::readVerifiedCommit(root, id);
    if (!commit) return Status::failure("Missing or tampered ancestor commit: " + id);
    for (const CommitFile& file : commit->files) {
      ++counts.fileEntries;
      // Content shared by several entries is hashed once. Two commits naming the same three
      // distinct blobs give six file entries but three blobs.
      if (!verifiedBlobs.insert(file.sha256).second) continue;
      // The shape test comes before hashing, so a link is refused without being followed and a
      // wrong size is found without reading the content.
      if (!internal::blobHasRecordedShape(root, file))
        return Status::failure("Missing/unsafe snapshot blob: " + file.path);
      if (sha256FileHex(blobPath(root, file.sha256)) != file.sha256)
        return Status::failure("Corrupted snapshot blob: " + file.path);
      ++counts.blobs;
    }
    // A commit counts only after its whole file list has passed. When a blob fails, fileEntries
    // already includes the entry at fault, but commits and blobs do not include the failing ones.
    ++counts.commits;
    id = commit->parent;
  }
  internal::saveVerifiedIndex(root);
  return Status::success();
}

}  // namespace kv::kalvgit
