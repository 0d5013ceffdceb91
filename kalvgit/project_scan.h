// The tracked files of a project, and the file list a commit will record.
#pragma once

#include <filesystem>
#include <vector>

#include "kalvgit/commit_record.h"
#include "kalvgit/status.h"

namespace kv::kalvgit {

// Every tracked regular file below root (no links followed, ".kalvgit" skipped) with its digest
// and size, ascending by path. On failure out holds a partial list that must not be used.
Status scanProject(const std::filesystem::path& root, std::vector<CommitFile>& out);

// An empty drawing list scans the whole project; otherwise the parent's files (none without a
// parent) with the listed drawings, relative to root, updated or added.
Status collectCommitFiles(const std::vector<std::filesystem::path>& drawings,
                          const std::filesystem::path& root, const Commit* parent,
                          std::vector<CommitFile>& out);

}  // namespace kv::kalvgit
