// Project path rules: links on a path, drawings inside a project root, finding a project's root,
// and metadata folders above a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kalvgit/status.h"

namespace kv::kalvgit {

// True when the path is empty, cannot be made absolute, or a symbolic link (or an error other
// than "not found") lies on any prefix of its absolute form, the last element included.
bool isUnsafePath(const std::filesystem::path& path);

// A tracked project file, not unsafe, whose canonical form lies below the canonical root. The
// file need not exist.
bool isInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path);

// isInsideRoot, and the path is a regular file (links followed).
bool isRegularFileInsideRoot(const std::filesystem::path& root, const std::filesystem::path& path);

// The portable project-relative path of a file inside root.
std::optional<std::string> relativeProjectPath(const std::filesystem::path& root,
                                               const std::filesystem::path& path);

// True when ".kalvgit" exists in the folder holding path or any folder above it (or cannot be
// queried there).
bool hasAncestorMetadataFolder(const std::filesystem::path& path);

// The nearest folder above a drawing that holds a valid repository marker.
std::optional<std::filesystem::path> findRepositoryRoot(const std::filesystem::path& drawing);

// Ok when the drawing is a regular file inside root.
Status checkActiveDrawing(const std::filesystem::path& root, const std::filesystem::path& drawing);

}  // namespace kv::kalvgit
