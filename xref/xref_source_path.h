// Where an attached source lives, how the host records its path, and whether it may be attached.
#pragma once

#include <filesystem>
#include <string>

namespace kv {

// The absolute, weakly canonical path of the source: a relative source is taken from the host's
// folder, or from the current folder for a host never saved (empty host path).
std::filesystem::path resolveXrefSourcePath(const std::filesystem::path& sourcePath,
                                            const std::filesystem::path& hostPath);

// The portable path the definition records: the source path as given, made lexically normal,
// when it is relative to a saved host; the resolved path otherwise.
std::string storedXrefPath(const std::filesystem::path& sourcePath,
                           const std::filesystem::path& resolvedPath,
                           const std::filesystem::path& hostPath);

// A regular DWG or DXF file other than the host whose path can be stored portably.
bool validateXrefSource(const std::filesystem::path& resolvedPath,
                        const std::filesystem::path& hostPath, std::string* error = nullptr);

}  // namespace kv
