// Durability primitives: flushing a file's data and a folder's entries to stable storage.
#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

// fsync of an open descriptor, retried on EINTR. False with errno kept on failure.
bool syncDescriptor(int fd);

// fsync of a folder, so that a rename, create or unlink inside it survives a crash.
bool syncFolder(const std::filesystem::path& folder, std::string* reason = nullptr);

// syncfs of the file system that holds a folder: every file and entry written there reaches
// stable storage by one call, where a tree of many new files would take one fsync each.
bool syncFileSystemOf(const std::filesystem::path& folder);

// The folder that holds a path's entry ("." for a bare file name).
std::filesystem::path parentFolderOf(const std::filesystem::path& path);

}  // namespace kv::platform
