// Walking a project for tracked files and building commit file lists.
#include "kalvgit/project_scan.h"

#include <algorithm>
#include <system_error>

#include "core/hash/sha256.h"
#include "kalvgit/file_services.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "platform/paths/windows_path.h"

namespace kv::kalvgit {
namespace {

// Builds the file list of a commit, either by walking the whole project or by updating the
// parent's list with the drawings named. Both ways check each drawing path, hash the file, take
// its size and record it under a portable path. Both finish with sortByPath, because
// decodeIndexedCommit accepts a list only when its paths strictly ascend. The first failure ends
// the work, and only a successful status makes the list usable.
void sortByPath(std::vector<CommitFile>& files) {
  std::sort(files.begin(), files.end(),
            [](const CommitFile& a, const CommitFile& b) { return a.path < b.path; });
}

}  // namespace

Status scanProject(const std::filesystem::path& root, std::vector<CommitFile>& out) {
  out.clear();
  Status opened = openRepository(root);
  if (!opened.ok) return opened;

  namespace fs = std::filesystem;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  if (error) return Status::failure("Folder scan interrupted");
  for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) return Status::failure("Folder scan interrupted");
    const fs::directory_entry& entry = *it;
    if (it.depth() == 0 && entry.path().filename() == kMetadataFolderName) {
      // Moving on would otherwise step into the folder. Only the one at the top is left out; a
      // folder of that name deeper down is walked.
      it.disable_recursion_pending();
      continue;
    }
    // Links are never tracked and never entered (the walk does not follow folder links).
    const internal::LinkStatus status = internal::linkStatus(entry.path());
    if (status.isSymlink()) {
      it.disable_recursion_pending();
      continue;
    }
    // Folders are passed over here but still entered on the next step.
    if (!status.isRegularFile() || !isTrackedProjectFile(entry.path())) continue;

    const fs::path relative = entry.path().lexically_relative(root);
    if (!internal::isRecordableRelativePath(relative))
      return Status::failure("Unsafe drawing path");
    Status checked = checkDrawingPath(root, relative);
    if (!checked.ok) return checked;
    std::optional<std::string> digest = sha256FileHex(entry.path());
    if (!digest) return Status::failure("Could not hash drawing");
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(entry.path(), sizeError);
    if (sizeError) return Status::failure("Could not stat drawing");
    out.push_back({portablePath(relative), std::move(*digest), size});
  }
  // A failed increment leaves the iterator at its end, so the loop stops before its own check and
  // the error must be caught here.
  if (error) return Status::failure("Folder scan interrupted");
  sortByPath(out);
  return Status::success();
}

Status collectCommitFiles(const std::vector<std::filesystem::path>& drawings,
                          const std::filesystem::path& root, const Commit* parent,
                          std::vector<CommitFile>& out) {
  if (drawings.empty()) return scanProject(root, out);
  std::vector<CommitFile> files;
  // A copy, so files of the parent that no drawing names carry over. With a and b in the parent
  // and b and c named, the result holds a as it was, b with its new digest and size, and c.
  if (parent) files = parent->files;
  for (const std::filesystem::path& drawing : drawings) {
    if (!isTrackedProjectFile(drawing))
      return Status::failure("Unsupported source snapshot extension");
    Status checked = checkDrawingPath(root, drawing);
    if (!checked.ok) return checked;
    const std::filesystem::path file = internal::joinUnderRoot(root, drawing);
    std::optional<std::string> digest = sha256FileHex(file);
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    if (!digest || sizeError) return Status::failure("Cannot read source snapshot");
    // The normal form with '/' separators: the path is safe, so normalising only merges runs
    // of separators, and a path recorded with '\\' lands on the same entry.
    const std::string path =
        platform::joinRecordedPath(platform::splitRecordedPath(drawing.native()));
    // Entries added earlier in this loop are found too, so a drawing named twice gives one entry.
    auto existing = std::find_if(files.begin(), files.end(),
                                 [&](const CommitFile& f) { return f.path == path; });
    if (existing != files.end()) {
      existing->sha256 = std::move(*digest);
      existing->size = size;
    } else {
      files.push_back({path, std::move(*digest), size});
    }
  }
  sortByPath(files);
  // Filled only now, so a failure in the loop leaves the caller's list as it was.
  out = std::move(files);
  return Status::success();
}

}  // namespace kv::kalvgit
