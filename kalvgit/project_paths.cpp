// Link, root and metadata rules for project paths.
#include "kalvgit/project_paths.h"

#include <system_error>

#include "kalvgit/file_services.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;

// Decides whether a path may be treated as part of a project, and finds the project a drawing
// belongs to. The tests build on each other: isUnsafePath turns away links, isInsideRoot adds the
// comparison of canonical paths, and isRegularFileInsideRoot adds that the file exists;
// findRepositoryRoot and checkActiveDrawing rely on that last one. No result is cached, so an
// answer holds only for the moment it was given.
std::optional<fs::path> absoluteOf(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  return absolute;
}

std::optional<fs::path> weaklyCanonical(const fs::path& path) {
  std::error_code error;
  // Resolves the part of the path that exists and normalises the rest as text, so a file not yet
  // created still gets a canonical form.
  fs::path canonical = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

// The relative path of path below root, both made weakly canonical; absent when it is not a
// path the store can record (outside root, or not faithfully portable).
std::optional<fs::path> recordableRelative(const fs::path& root, const fs::path& path) {
  const auto canonicalRoot = weaklyCanonical(root);
  const auto canonicalPath = weaklyCanonical(path);
  if (!canonicalRoot || !canonicalPath) return std::nullopt;
  // Works on the text alone, so both sides must be canonical first. For root /p, the path /q/a
  // gives ../q/a, which the next check refuses.
  fs::path relative = canonicalPath->lexically_relative(*canonicalRoot);
  if (!internal::isRecordableRelativePath(relative)) return std::nullopt;
  return relative;
}

}  // namespace

bool isUnsafePath(const fs::path& path) {
  if (path.empty()) return true;
  const auto absolute = absoluteOf(path);
  if (!absolute) return true;
  fs::path prefix;
  for (const fs::path& element : *absolute) {
    prefix /= element;
    // For /p/a/b the loop queries /, /p, /p/a and /p/a/b. A prefix that does not exist is no error
    // here, so paths to new files pass.
    const internal::LinkStatus status = internal::linkStatus(prefix);
    if (status.error || status.isSymlink()) return true;
  }
  return false;
}

bool isInsideRoot(const fs::path& root, const fs::path& path) {
  if (path.empty() || !isTrackedProjectFile(path) || isUnsafePath(path)) return false;
  const auto canonicalRoot = weaklyCanonical(root);
  if (!canonicalRoot || !internal::followedStatus(*canonicalRoot).isDirectory()) return false;
  const internal::LinkStatus own = internal::linkStatus(path);
  if (own.error || own.isSymlink()) return false;
  return recordableRelative(root, path).has_value();
}

bool isRegularFileInsideRoot(const fs::path& root, const fs::path& path) {
  return isInsideRoot(root, path) && internal::followedStatus(path).isRegularFile();
}

std::optional<std::string> relativeProjectPath(const fs::path& root, const fs::path& path) {
  if (!isInsideRoot(root, path)) return std::nullopt;
  const auto relative = recordableRelative(root, path);
  if (!relative) return std::nullopt;
  return portablePath(*relative);
}

bool hasAncestorMetadataFolder(const fs::path& path) {
  if (path.empty() || isUnsafePath(path)) return false;
  const auto absolute = absoluteOf(path);
  if (!absolute) return false;
  fs::path folder = absolute->parent_path();
  while (true) {
    const internal::LinkStatus status = internal::linkStatus(folder / kMetadataFolderName);
    if (!status.missing()) return true;  // it exists, or it cannot be told that it does not
    fs::path parent = folder.parent_path();
    // The parent of / is / itself, which ends the climb.
    if (parent == folder) return false;
    folder = std::move(parent);
  }
}

std::optional<fs::path> findRepositoryRoot(const fs::path& drawing) {
  if (drawing.empty() || !isTrackedProjectFile(drawing) || isUnsafePath(drawing) ||
      !internal::followedStatus(drawing).isRegularFile())
    return std::nullopt;
  const auto canonical = weaklyCanonical(drawing);
  if (!canonical) return std::nullopt;
  fs::path folder = canonical->parent_path();
  while (true) {
    const fs::path meta = folder / kMetadataFolderName;
    const internal::LinkStatus marker = internal::linkStatus(meta / kMarkerFileName);
    const internal::LinkStatus metaStatus = internal::linkStatus(meta);
    // A failed query stops the search instead of moving up, since this folder might be a project.
    // A plain file in the metadata folder's place ends here too: asking for a marker below it is
    // an error, not a missing file.
    if (marker.error || metaStatus.error) return std::nullopt;
    if (metaStatus.missing()) {
      fs::path parent = folder.parent_path();
      if (parent == folder) return std::nullopt;
      folder = std::move(parent);
      continue;
    }
    // A metadata folder without a valid marker ends the search: a project must not be found
    // above damaged metadata.
    if (!marker.isRegularFile()) return std::nullopt;
    const auto content = readBoundedRegularFile(meta / kMarkerFileName, kMarkerReadLimit);
    // linkStatus leaves only the last element unfollowed, so a marker seen through a linked
    // metadata folder still looks regular; the folder itself needs this test.
    if (!content || *content != kMarkerContent || metaStatus.isSymlink()) return std::nullopt;
    if (!isRegularFileInsideRoot(folder, drawing)) return std::nullopt;
    return folder;
  }
}

Status checkActiveDrawing(const fs::path& root, const fs::path& drawing) {
  if (isRegularFileInsideRoot(root, drawing)) return Status::success();
  return Status::failure(
      "Active saved drawing is outside the KalvGit project; open a project drawing or run GITINIT "
      "to switch repositories");
}

}  // namespace kv::kalvgit
