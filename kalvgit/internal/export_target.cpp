// Export destination checks, staging folders and their create-only publication.
#include "kalvgit/internal/export_target.h"

#include <cerrno>
#include <system_error>

#include "kalvgit/nonce.h"
#include "kalvgit/snapshot_export.h"
#include "kalvgit/write_through_move.h"

namespace kv::kalvgit::internal {
namespace {

// Staging folders carry this many nonce characters, enough to be unpredictable.
constexpr std::size_t kExportNonceChars = 16;

// weakly_canonical resolves the part of the path that exists and only normalises the rest, so a
// result does not prove that the path exists.
std::optional<std::filesystem::path> resolveWeakly(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace

EntryState inspectEntry(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error) {
    const int code = error.value();
    // Absence can arrive as an error code or, below, as a not_found status without an error; both
    // give kMissing. A dangling link counts as existing, because the link itself is inspected.
    return code == ENOENT || code == ENOTDIR ? EntryState::kMissing : EntryState::kUnreadable;
  }
  return status.type() == std::filesystem::file_type::not_found ? EntryState::kMissing
                                                                : EntryState::kExists;
}

TargetFault resolveExportTarget(const std::filesystem::path& root,
                                const std::filesystem::path& destination,
                                std::filesystem::path& target) {
  switch (inspectEntry(destination)) {
    case EntryState::kUnreadable:
      return TargetFault::kUnreadable;
    case EntryState::kExists:
      return TargetFault::kExists;
    case EntryState::kMissing:
      break;
  }
  // A bare name such as "out" has an empty parent path, so the current folder stands in for it.
  const std::filesystem::path parent =
      destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  const std::optional<std::filesystem::path> resolvedParent = resolveWeakly(parent);
  std::error_code error;
  // A missing parent can still resolve, hence the separate folder test.
  if (!resolvedParent || !std::filesystem::is_directory(*resolvedParent, error))
    return TargetFault::kParentMissing;
  const std::optional<std::filesystem::path> resolvedRoot = resolveWeakly(root);
  if (!resolvedRoot) return TargetFault::kRootUnresolved;
  // Using the resolved parent keeps a link on the way from hiding that the destination lies inside
  // the project. The target is already set when kOverlap is returned, so callers must go by the
  // result and not by target.
  target = (*resolvedParent / destination.filename()).lexically_normal();
  if (pathStartsWith(target, *resolvedRoot) || pathStartsWith(*resolvedRoot, target))
    return TargetFault::kOverlap;
  return TargetFault::kNone;
}

// The staging folder is a sibling of the target, which lets publishStagingFolder finish with a
// rename inside one parent folder.
std::optional<std::filesystem::path> createStagingFolder(const std::filesystem::path& target) {
  const std::string nonce = makeNonce();
  if (nonce.empty()) return std::nullopt;
  std::filesystem::path staging = target.native() + ".stage-" + nonce.substr(0, kExportNonceChars);
  std::error_code error;
  // create_directory returns false without an error when the folder already exists, so both
  // results are tested and an existing folder is never taken over as staging.
  if (!std::filesystem::create_directory(staging, error) || error) return std::nullopt;
  return staging;
}

// Something may have appeared at the target since resolveExportTarget looked. Passing false for
// replacement makes the move fail in that case and leaves the newcomer as it is.
bool publishStagingFolder(const std::filesystem::path& staging,
                          const std::filesystem::path& target) {
  return moveFileWriteThrough(staging, target, false);
}

}  // namespace kv::kalvgit::internal
