// Making a commit: snapshot the project (or listed drawings) into the store and move the branch.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "kalvgit/commit_record.h"
#include "kalvgit/status.h"

namespace kv::kalvgit {

// Commits the whole project (empty drawing list) or the listed drawings on top of the current
// branch's head, under the "commit.lock" folder. result (may be null) receives the new commit,
// or the head commit when a listed snapshot is already there unchanged.
Status commitProject(const std::filesystem::path& root, std::string_view message, bool allSaved,
                     Commit* result, const std::vector<std::filesystem::path>& drawings = {});

}  // namespace kv::kalvgit
