// Committing the untouched source of an import into the nearest drawing repository, so the
// drawing as it was imported can later be verified and restored.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kv {

namespace kalvgit {
struct SourceLink;
}

// Commits the file into the nearest enclosing repository (one whose ".kalvgit" holds
// "KALVGIT"), or makes its own folder one, and links the verified commit. A repository whose
// ".kalvgit" is a link or belongs to another user is refused: a marker planted in a shared folder
// must not collect other users' drawings. Empty with the reason in message on failure; message
// cleared on success. Calls from any thread are serialised.
std::shared_ptr<kalvgit::SourceLink> snapshotImportSource(const std::filesystem::path& source,
                                                          std::string& message);

// The same, calling beforeVerification (when set) with the repository root and the stored blob
// between the commit and its verification.
std::shared_ptr<kalvgit::SourceLink> snapshotImportSource(
    const std::filesystem::path& source, std::string& message,
    const std::function<void(const std::filesystem::path& root, const std::filesystem::path& blob)>&
        beforeVerification);

}  // namespace kv
