// Opening and initialising a ".kalvgit" repository, and reading HEAD, branches, commits and blobs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kalvgit/commit_record.h"
#include "kalvgit/status.h"

namespace kv::kalvgit {

// The root holds a usable repository: marker file and the four store folders, no links.
Status openRepository(const std::filesystem::path& root);

// Creates the repository or checks an existing one; running it again changes nothing.
Status initRepository(const std::filesystem::path& root);

// The current branch named by HEAD; absent on any failure.
std::optional<std::string> readHeadBranch(const std::filesystem::path& root);

// The newest commit id of a branch, present but empty when the branch has no commit yet.
std::optional<std::string> readBranchHead(const std::filesystem::path& root,
                                          std::string_view branch);

// The intact commit record that carries exactly this id.
std::optional<Commit> loadCommit(const std::filesystem::path& root, std::string_view id);

// The portable path of the verified blob holding a file (matched byte for byte) of a commit.
std::optional<std::string> findCommitFile(const std::filesystem::path& root,
                                          std::string_view commitId, std::string_view path);

// A new branch at the current branch's head; HEAD stays.
Status createBranch(const std::filesystem::path& root, std::string_view name);

}  // namespace kv::kalvgit
