// Commit records already verified: by this process, shared while their file stays the same, and
// by any process, in the store's verified index. The history of a branch is read again and
// again (listing, prefixes, compares), and reading, parsing and verifying every record each time
// would dominate those reads.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "kalvgit/commit_record.h"

namespace kv::kalvgit::internal {

// The commit id of the repository at root (opened by the caller): from this process's cache,
// else from the store's verified index, else read from its record, verified and remembered
// (the index takes it at the next saveVerifiedIndex). Null when its record is missing, damaged
// or not a regular file.
std::shared_ptr<const Commit> loadVerifiedCommit(const std::filesystem::path& root,
                                                 std::string_view id);

// The same, always read from the record and verified, as an audit checks it; what it verifies
// is remembered as above.
std::shared_ptr<const Commit> readVerifiedCommit(const std::filesystem::path& root,
                                                 std::string_view id);

// Writes the store's verified index when this process verified records it lacks. A failure
// leaves the index as it was: it is only a cache.
void saveVerifiedIndex(const std::filesystem::path& root);

// Forgets what this process verified and the indexes it read, as a new process starts; the
// stores' indexes stay.
void forgetVerifiedCommits();

}  // namespace kv::kalvgit::internal
