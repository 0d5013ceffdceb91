// The import source snapshot: repository lookup, ownership check, commit and verification.
#include "dwg/import/import_source_snapshot.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "kalvgit/commit_project.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "kalvgit/source_link.h"
#include "platform/fs/owner_folder.h"

namespace kv {
namespace {

// The static is built on first use, under the language's thread-safe initialisation, so every
// caller in the process shares one mutex.
std::mutex& snapshotMutex() {
  static std::mutex mutex;
  return mutex;
}

// Examines the marker itself without following a link, so a dangling link still counts as a
// marker. Any query error, such as a denied folder, counts as no marker.
bool holdsRepositoryMarker(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path marker =
      folder / kalvgit::kMetadataFolderName / kalvgit::kMarkerFileName;
  return std::filesystem::symlink_status(marker, error).type() !=
             std::filesystem::file_type::not_found &&
         !error;
}

// The nearest folder at or above start holding a repository, else start itself.
std::filesystem::path nearestRepositoryRoot(const std::filesystem::path& start) {
  std::filesystem::path folder = start;
  // From /a/b the loop tries /a/b, /a and then /. The root is its own parent, which ends the
  // climb, and a relative path ends when its parent becomes empty.
  while (!folder.empty()) {
    if (holdsRepositoryMarker(folder)) return folder;
    const std::filesystem::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = parent;
  }
  return start;
}

// An existing ".kalvgit" must be a real folder of this user; a missing one is made by us.
bool repositoryBelongsToUser(const std::filesystem::path& root) {
  const std::filesystem::path metadata = root / kalvgit::kMetadataFolderName;
  std::error_code error;
  const auto status = std::filesystem::symlink_status(metadata, error);
  // Tested before the error code, because a missing path may set that code too and must still be
  // accepted.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  return !error && platform::isUserOwnedFolder(metadata);
}

std::shared_ptr<kalvgit::SourceLink> fail(std::string& message, std::string text) {
  message = std::move(text);
  return nullptr;
}

}  // namespace

std::shared_ptr<kalvgit::SourceLink> snapshotImportSource(const std::filesystem::path& source,
                                                          std::string& message) {
  // An empty function tests false, so the hook is skipped.
  return snapshotImportSource(source, message, {});
}

std::shared_ptr<kalvgit::SourceLink> snapshotImportSource(
    const std::filesystem::path& source, std::string& message,
    const std::function<void(const std::filesystem::path&, const std::filesystem::path&)>&
        beforeVerification) {
  // Held until return, the hook included. The mutex is not recursive, so a hook that calls
  // snapshotImportSource again would deadlock.
  const std::lock_guard<std::mutex> lock(snapshotMutex());
  std::error_code error;
  std::filesystem::path src = std::filesystem::absolute(source, error);
  if (error || src.empty()) return fail(message, "Original drawing is unavailable");
  src = src.lexically_normal();
  // This query follows links, so a link to a regular file is accepted and src keeps the link's own
  // path.
  const auto status = std::filesystem::status(src, error);
  if (error || !std::filesystem::is_regular_file(status))
    return fail(message, "Original drawing is unavailable");

  const std::filesystem::path root = nearestRepositoryRoot(src.parent_path()).lexically_normal();
  // Ownership must be settled before initRepository and commitProject, which work on the
  // repository at this root.
  if (!repositoryBelongsToUser(root))
    return fail(message, "Repository owned by another user: " + root.string());
  const kalvgit::Status initialised = kalvgit::initRepository(root);
  if (!initialised.ok) return fail(message, initialised.message);

  // With root /p and source /p/in/a.dwg this is in/a.dwg. Both paths are normalised and root is an
  // ancestor of src, so the result has no parent steps.
  const std::filesystem::path rel = src.lexically_relative(root);
  const std::string portableRel = kalvgit::portablePath(rel);
  kalvgit::Commit commit;
  const kalvgit::Status committed =
      kalvgit::commitProject(root, "Import source " + portableRel, true, &commit, {rel});
  if (!committed.ok) return fail(message, committed.message);

  // entry points into commit.files, so commit must stay unchanged while entry is in use.
  const auto entry =
      std::find_if(commit.files.begin(), commit.files.end(),
                   [&](const kalvgit::CommitFile& f) { return f.path == portableRel; });
  if (beforeVerification && entry != commit.files.end())
    beforeVerification(root, kalvgit::blobPath(root, entry->sha256));
  // The file is looked up again through the repository by commit id, after the hook has run, so
  // the link rests on what is stored by then.
  const std::optional<std::string> blob = kalvgit::findCommitFile(root, commit.id, portableRel);
  if (!blob) return fail(message, "Original snapshot failed hash verification");
  if (entry == commit.files.end()) return fail(message, "Source missing from snapshot");

  auto link = std::make_shared<kalvgit::SourceLink>();
  link->sourcePath = src;
  link->repositoryRoot = root;
  // The text goes through u8string so that path reads it as UTF-8 and not in the platform's narrow
  // encoding.
  link->snapshotPath = std::filesystem::path(std::u8string(blob->begin(), blob->end()));
  link->relativePath = portableRel;
  link->commitId = commit.id;
  link->sha256 = entry->sha256;
  message.clear();
  return link;
}

}  // namespace kv
