// Creation of new files that must not exist yet (staged siblings, lock and temporary files).
#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

// Opens a new file for writing, owner-only (0600); fails on an existing name and never
// follows a symbolic link. Returns the descriptor, or -1 with errno kept (EINVAL for a name
// holding a NUL byte, which is never passed to the system).
int createExclusiveFile(const std::filesystem::path& path);

// Gives a staged file, created owner-only, the mode a newly created file would have under the
// process umask (0666 less the umask), so that the published file is shared as usual.
bool applyDefaultFileMode(int fd);

// True when the path itself (not what it points to) is a symbolic link.
bool isSymbolicLink(const std::filesystem::path& path);

// Writes all bytes to a descriptor, retrying short writes and EINTR.
bool writeAll(int fd, const void* data, std::size_t size);

}  // namespace kv::platform
