// Durability primitives: flushing a file's data and a folder's entries to stable storage.
#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

// fsync of an open descriptor, retried on EINTR. False with errno kept on failure.
bool syncDescriptor(int fd);

// fsync of a folder, so that a rename, create or unlink inside it survives a crash.
bool syncFolder(const std::filesystem::path& folder, std::string* reason = nullptr);

// The folder that holds a path's entry ("." for a bare file name).
std::filesystem::path parentFolderOf(const std::filesystem::path& path);

}  // namespace kv::platform
