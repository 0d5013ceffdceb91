// Path tests and path text shared by the SHX folder lists, scans and lookups.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kv::shx::internal {

// A directory when links are followed, but not itself a symbolic link.
bool isRealDirectory(const std::filesystem::path& path);

// A regular file when links are followed: what may be opened and read to its end without a
// device or pipe blocking the reader.
bool isRegularFile(const std::filesystem::path& path);

// The path's text when it is UTF-8; none for a file name in another encoding, which the SHX
// code skips rather than guesses at.
std::optional<std::string> utf8Text(const std::filesystem::path& path);

// The lexically normal form without a trailing separator, so "/a/b/." and "/a/b" compare equal.
std::filesystem::path normalFolder(const std::filesystem::path& path);

}  // namespace kv::shx::internal
