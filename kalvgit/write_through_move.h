// Atomic rename that is durable on disk before it returns, optionally refusing an existing target.
#pragma once

#include <filesystem>

namespace kv {

// Renames from onto to (one file system) and flushes the folders involved. With replaceExisting
// false the call fails when to exists, and never replaces it. The caller flushes the file's own
// data before moving it.
bool moveFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to,
                          bool replaceExisting);

}  // namespace kv
