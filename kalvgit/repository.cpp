// Repository open, init, HEAD and branch reads, commit loads and blob lookup.
#include "kalvgit/repository.h"

#include <exception>
#include <system_error>

#include "core/hash/hex.h"
#include "core/hash/sha256.h"
#include "core/path/safe_relative_path.h"
#include "core/path/utf8_path.h"
#include "kalvgit/file_services.h"
#include "kalvgit/internal/commit_cache.h"
#include "kalvgit/internal/path_checks.h"
#include "kalvgit/repository_layout.h"

namespace kv::kalvgit {
namespace {

// Opens or creates the on-disk store and follows its references step by step: HEAD gives a branch
// name, the branch file gives a commit id, the id gives a verified record, and the record's digest
// gives a blob. Each lookup goes through openRepository again, directly or through another lookup,
// so the folder layout is checked on every call. Names, ids and paths taken from a caller or a
// file are validated before they are used to build a path. A failed lookup gives an empty
// optional, while opening, initialising and branching give a Status with a message.
constexpr const char* kStoreFolders[] = {"objects", "commits", "branches", "deliveries"};

// Drops every trailing CR and LF, so "main\r\n" gives "main" and a text of line ends alone gives
// an empty view. The result points into the caller's text, which must outlive it.
std::string_view stripLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool isExistingRealFolder(const std::filesystem::path& path) {
  return internal::linkStatus(path).isDirectory();  // a link is never a directory here
}

}  // namespace

Status openRepository(const std::filesystem::path& root) {
  // followedStatus accepts a link that leads to a folder, so linkStatus is asked as well to refuse
  // a linked root.
  if (root.empty() || !internal::followedStatus(root).isDirectory() ||
      internal::linkStatus(root).isSymlink())
    return Status::failure("Invalid repository root");
  const std::filesystem::path meta = metadataDir(root);
  if (internal::linkStatus(meta).isSymlink() ||
      !internal::linkStatus(meta / kMarkerFileName).isRegularFile())
    return Status::failure("No initialized KalvGit repository");
  for (const char* folder : kStoreFolders) {
    if (!isExistingRealFolder(meta / folder)) return Status::failure("Unsafe KalvGit directory");
  }
  return Status::success();
}

Status initRepository(const std::filesystem::path& root) {
  if (root.empty() || !internal::linkStatus(root).isDirectory())
    return Status::failure("Choose an existing project folder");
  const std::filesystem::path meta = metadataDir(root);
  if (internal::linkStatus(meta).isSymlink())
    return Status::failure("Symlinked KalvGit storage is forbidden");
  // Links are looked for before anything is created: create_directories accepts an existing link
  // to a folder, and the store would then be written wherever it points.
  for (const char* folder : kStoreFolders) {
    if (internal::linkStatus(meta / folder).isSymlink())
      return Status::failure("Symlinked KalvGit storage directory is forbidden");
  }
  // Runs parallel to kStoreFolders and is read with the same index, so a folder added there needs
  // its message at the same position here.
  static constexpr const char* kCreateFailures[] = {
      "Cannot create object store", "Cannot create commit store", "Cannot create branches",
      "Cannot create deliveries"};
  for (std::size_t i = 0; i < std::size(kStoreFolders); ++i) {
    std::error_code error;
    std::filesystem::create_directories(meta / kStoreFolders[i], error);
    if (error) return Status::failure(kCreateFailures[i]);
  }

  const std::filesystem::path marker = meta / kMarkerFileName;
  // The marker, HEAD and the main branch are each written only when missing. A second run after an
  // interrupted one therefore fills the gaps and leaves an existing HEAD or branch as it is.
  if (internal::linkStatus(marker).missing()) {
    Status published = publishMetadataAtomically(marker, kMarkerContent, false);
    if (!published.ok) return published;
  } else {
    // The content must match byte for byte, so a marker ending in "\r\n" instead of "\n" is
    // refused.
    const auto content = readBoundedRegularFile(marker, kMarkerReadLimit);
    if (!content || *content != kMarkerContent)
      return Status::failure("Existing repository marker is invalid");
  }
  const std::filesystem::path head = meta / kHeadFileName;
  if (internal::linkStatus(head).missing()) {
    Status published = publishMetadataAtomically(head, "main\n", false);
    if (!published.ok) return published;
  }
  const std::filesystem::path mainBranch = branchPath(root, "main");
  if (internal::linkStatus(mainBranch).missing()) {
    // The empty id stands for a branch without commits, the same value readBranchHead hands back
    // for one.
    Status published = publishMetadataAtomically(mainBranch, formatBranchHead(""), false);
    if (!published.ok) return published;
  }
  return Status::success();
}

std::optional<std::string> readHeadBranch(const std::filesystem::path& root) {
  if (!openRepository(root).ok) return std::nullopt;
  const auto content = readBoundedRegularFile(metadataDir(root) / kHeadFileName, kHeadReadLimit);
  if (!content) return std::nullopt;
  const std::string_view name = stripLineEnds(*content);
  // The name becomes a path element in branchPath, and this check keeps out separators and dots,
  // so a HEAD holding "../x" gives no branch.
  if (!isValidBranchName(name)) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> readBranchHead(const std::filesystem::path& root,
                                          std::string_view branch) {
  if (!isValidBranchName(branch) || !openRepository(root).ok) return std::nullopt;
  const auto content = readBoundedRegularFile(branchPath(root, branch), kBranchReadLimit);
  if (!content) return std::nullopt;
  const std::string_view head = stripLineEnds(*content);
  // A lone "-" means no commit yet and returns a present but empty string. Callers must tell this
  // apart from an absent result, which means the branch could not be read.
  if (head == "-") return std::string();
  if (!isSha256Hex(head)) return std::nullopt;
  return std::string(head);
}

std::optional<Commit> loadCommit(const std::filesystem::path& root, std::string_view id) {
  if (!isSha256Hex(id) || !openRepository(root).ok) return std::nullopt;
  const std::shared_ptr<const Commit> commit = internal::loadVerifiedCommit(root, id);
  if (!commit) return std::nullopt;
  // Returns a copy, so the caller can change its commit without touching the shared const record.
  return *commit;
}

std::optional<std::string> findCommitFile(const std::filesystem::path& root,
                                          std::string_view commitId, std::string_view path) {
  const std::optional<Commit> commit = loadCommit(root, commitId);
  if (!commit) return std::nullopt;
  try {
    if (!isSafeRelativePath(utf8ToPath(path))) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const CommitFile* entry = nullptr;
  for (const CommitFile& file : commit->files) {
    // entry points into commit->files, so the local commit has to stay alive until the digest has
    // been used below.
    if (file.path == path) {
      entry = &file;
      break;
    }
  }
  if (!entry) return std::nullopt;
  const std::filesystem::path blob = blobPath(root, entry->sha256);
  const internal::LinkStatus shard = internal::linkStatus(blob.parent_path());
  const internal::LinkStatus blobStatus = internal::linkStatus(blob);
  if (shard.error || shard.isSymlink() || !blobStatus.exists() || blobStatus.isSymlink())
    return std::nullopt;
  // The whole blob is hashed on each call, so the cost grows with the file's size.
  if (sha256FileHex(blob) != entry->sha256) return std::nullopt;
  return portablePath(blob);
}

Status createBranch(const std::filesystem::path& root, std::string_view name) {
  const std::optional<std::string> current = readHeadBranch(root);
  if (!current || !isValidBranchName(name)) return Status::failure("Invalid branch name");
  const std::filesystem::path target = branchPath(root, name);
  if (!internal::linkStatus(target).missing()) return Status::failure("Branch already exists");
  // An empty head is accepted here: branching before the first commit gives another branch without
  // commits.
  const std::optional<std::string> head = readBranchHead(root, *current);
  if (!head) return Status::failure("Current branch is unreadable");
  return publishMetadataAtomically(target, formatBranchHead(*head), false);
}

}  // namespace kv::kalvgit
