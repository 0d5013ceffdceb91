// Publishing one file's content as a blob: staged copy, digest check, create-only move.
#pragma once

#include <filesystem>
#include <string>

#include "kalvgit/commit_record.h"
#include "kalvgit/status.h"

namespace kv::kalvgit::internal {

// Makes sure the blob of entry is in the object store: an existing blob is verified, a missing
// one copied from the working file under root and moved into place.
Status publishBlob(const std::filesystem::path& root, const CommitFile& entry);

enum class CopyFlush { kEachFile, kCallerFlushes };

// Copies source into a new file (never an existing name, never through a link), flushes it
// unless the caller flushes a whole tree at once, and gives the digest of exactly the bytes
// written. A failed copy may leave the new file behind.
bool copyFileExclusive(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::string& writtenDigest, CopyFlush flush = CopyFlush::kEachFile);

// The entry's blob lies in a shard folder that is not a link, is itself a regular file and not
// a link, and has the recorded size. Its content is not hashed here.
bool blobHasRecordedShape(const std::filesystem::path& root, const CommitFile& entry);

}  // namespace kv::kalvgit::internal
