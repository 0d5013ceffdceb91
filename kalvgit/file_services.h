// File services of the version store: atomic publication of small metadata files, bounded reads,
// the symbolic-link check of drawing paths, and lock folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kalvgit/status.h"

namespace kv::kalvgit {

// Writes content beside target (".new-" and 20 nonce characters), flushes it and moves it onto
// target by one durable rename; with replaceExisting false an existing target fails the call and
// stays as it was. No staging file remains after a failure.
Status publishMetadataAtomically(const std::filesystem::path& target, std::string_view content,
                                 bool replaceExisting);

// The whole content of a regular file that is not itself a symbolic link and holds at most
// limit bytes; absent otherwise.
std::optional<std::string> readBoundedRegularFile(const std::filesystem::path& path,
                                                  std::size_t limit);

// A tracked file's relative path is safe, no element on it below root is a symbolic link, and
// it names a regular file.
Status checkDrawingPath(const std::filesystem::path& root, const std::filesystem::path& relative);

// Creates a lock folder; false when it exists already (or cannot be made).
bool createLockFolder(const std::filesystem::path& lockFolder);
// Releases a lock folder; a failure to remove it is ignored.
void removeLockFolder(const std::filesystem::path& lockFolder);

}  // namespace kv::kalvgit
