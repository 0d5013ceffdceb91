// Commit records already verified by this process, kept while their file stays the same: the
// history of a branch is read again and again (listing, prefixes, compares), and re-hashing
// every record each time dominates those reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "kalvgit/commit_record.h"

namespace kv::kalvgit::internal {

// What identifies one version of a record file: a rewrite in place changes its size, mtime or
// ctime, a replacement its inode.
struct RecordStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;

  bool operator==(const RecordStamp&) const = default;
};

// The stamp of a regular file (a symbolic link is not followed and gives none).
std::optional<RecordStamp> stampRecordFile(const std::filesystem::path& path);

// The commit verified under id while its file had this stamp, shared, not copied; null when
// there is none.
std::shared_ptr<const Commit> findVerifiedCommit(std::string_view id, const RecordStamp& stamp);

// The commit id of the repository at root (opened by the caller) from the cache, else read,
// verified and remembered; null when its record is missing, damaged or not a regular file.
std::shared_ptr<const Commit> loadVerifiedCommit(const std::filesystem::path& root,
                                                 std::string_view id);

// Remembers a verified commit; the cache is emptied once it holds too many file entries.
void rememberVerifiedCommit(std::shared_ptr<const Commit> commit, const RecordStamp& stamp);

}  // namespace kv::kalvgit::internal
