// Private per-user folders for lock files and other state that other users must not reach.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::platform {

// Makes the folder (0700) when missing and accepts it only when it is a real folder, not a
// symbolic link, owned by this user and closed to group and others. The parent must exist.
bool ensureOwnerOnlyFolder(const std::filesystem::path& path, std::string* reason = nullptr);

// Makes the folder (0700) when missing and accepts it when it is a real folder owned by this
// user, whatever its rights; for a parent whose contents are guarded by an owner-only folder.
bool ensureUserFolder(const std::filesystem::path& path, std::string* reason = nullptr);

// The folder name inside the run-time folder (platform/paths runtimeFolder), both levels made
// owner-only. Leaves folder untouched on failure.
bool runtimeSubfolder(std::string_view name, std::filesystem::path& folder,
                      std::string* reason = nullptr);

// Whether the path names a real folder (a link is not followed) owned by this user.
bool isUserOwnedFolder(const std::filesystem::path& path);

// The folder for session lock files: the run-time subfolder "locks".
bool sessionLockFolder(std::filesystem::path& folder, std::string* reason = nullptr);

}  // namespace kv::platform
