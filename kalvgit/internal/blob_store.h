// Publishing one file's content as a blob: staged copy, digest check, create-only move.
#pragma once

#include <filesystem>

#include "kalvgit/commit_record.h"
#include "kalvgit/status.h"

namespace kv::kalvgit::internal {

// Makes sure the blob of entry is in the object store: an existing blob is verified, a missing
// one copied from the working file under root and moved into place.
Status publishBlob(const std::filesystem::path& root, const CommitFile& entry);

}  // namespace kv::kalvgit::internal
