// Reading the history of the current branch: listing, comparing file lists, the status of the
// saved project files against the head commit, and the audit of every commit and blob.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kalvgit/commit_record.h"
#include "kalvgit/status.h"

namespace kv::kalvgit {

enum class ChangeKind : std::int32_t {
  Added = 0,     // only in the second list
  Removed = 1,   // only in the first list
  Modified = 2,  // in both, with another digest (sizes are not compared)
};

struct FileChange {
  std::string path;  // portable
  ChangeKind kind = ChangeKind::Added;

  bool operator==(const FileChange&) const = default;
};

struct StatusReport {
  std::string branch;
  std::string head;  // empty when the branch has no commit
  std::vector<FileChange> changes;
};

struct AuditCounts {
  std::uint64_t commits = 0;      // commits verified
  std::uint64_t fileEntries = 0;  // file entries read over all those commits
  std::uint64_t blobs = 0;        // distinct blobs verified
};

// A verified commit, shared with the store's cache of them.
using SharedCommit = std::shared_ptr<const Commit>;

// Most this many commits of the current branch, newest first. A missing or damaged record, or
// a cycle, ends the list silently.
std::vector<SharedCommit> listHistory(const std::filesystem::path& root, std::uint64_t limit);
// The ids of the same commits, without copying their file lists.
std::vector<std::string> listHistoryIds(const std::filesystem::path& root, std::uint64_t limit);

// Removed and Modified paths of the first list, then Added paths of the second, each group
// ascending by path. Only the files of the two commits are used.
std::vector<FileChange> diffCommits(const Commit& first, const Commit& second);

// The tracked files on disk against the head commit of the current branch.
Status projectStatus(const std::filesystem::path& root, StatusReport& report);

// Verifies every commit of the current branch and every distinct blob they name. On failure the
// counts hold what was verified before it.
Status auditHistory(const std::filesystem::path& root, AuditCounts& counts);

}  // namespace kv::kalvgit
