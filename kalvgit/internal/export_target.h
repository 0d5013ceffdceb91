// The checks shared by the exports that publish a new folder outside the project: the
// destination must not exist, its parent must, and neither may overlap the project; the folder
// is built in a staging sibling and moved into place by one create-only rename.
#pragma once

#include <filesystem>
#include <optional>

namespace kv::kalvgit::internal {

enum class EntryState { kMissing, kExists, kUnreadable };

// The path itself, a final link not followed. ENOENT and ENOTDIR both mean missing.
EntryState inspectEntry(const std::filesystem::path& path);

enum class TargetFault {
  kNone,
  kUnreadable,      // the destination cannot be inspected
  kExists,          // something exists at the destination
  kParentMissing,   // the parent does not resolve to an existing folder
  kRootUnresolved,  // the project root cannot be resolved
  kOverlap,         // the target lies in the project, or the project in the target
};

// Resolves destination (which must have a file name) to the normal form of its resolved parent
// joined with its name, in target.
TargetFault resolveExportTarget(const std::filesystem::path& root,
                                const std::filesystem::path& destination,
                                std::filesystem::path& target);

// Creates target's staging sibling (".stage-" and 16 nonce characters) as one new folder.
std::optional<std::filesystem::path> createStagingFolder(const std::filesystem::path& target);

// Moves the staging folder onto target, never replacing anything there.
bool publishStagingFolder(const std::filesystem::path& staging,
                          const std::filesystem::path& target);

}  // namespace kv::kalvgit::internal
