// Opening and reading files named from outside (a user's command, a setting, a drawing) so that
// a pipe, a device or a folder at the path can neither stall the program nor feed it without
// end: only regular files are read, and never more than the caller's limit plus one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/file_descriptor.h"

namespace kv::platform {

enum class FollowLinks {
  kYes,  // a link the user made to a drawing is the drawing
  kNo,   // settings and caches: a link planted at the path is refused
};

enum class RegularFileOpen {
  kOpened,
  kCannotOpen,  // missing, unreadable, a NUL byte in the name, or another open failure
  kNotRegular,  // a folder, a device or a pipe (or, without following, a link), or the type
                // cannot be read
};

// Opens the file for reading without ever waiting: the type is checked before the open and
// again through the descriptor, which is opened non-blocking and then made blocking again.
// On kOpened *fd holds the descriptor and *size the file's size; both are untouched otherwise.
RegularFileOpen openRegularFile(const std::filesystem::path& path, FollowLinks links,
                                FileDescriptor* fd, std::uint64_t* size);

// "not a regular file: " and the path as given.
std::string notRegularFileMessage(const std::filesystem::path& path);

// Why an open that did not succeed failed, in a reader's words: cannotOpen for kCannotOpen, the
// shared message for kNotRegular.
std::string openFailureReason(RegularFileOpen result, const std::filesystem::path& path,
                              std::string_view cannotOpen);

enum class BoundedReadResult {
  kRead,
  kCannotOpen,  // as RegularFileOpen::kCannotOpen
  kNotRegular,  // as RegularFileOpen::kNotRegular
  kTooLarge,    // more than maxBytes, also when the file grows while it is read
  kReadFailed,  // the read itself reported an error
};

// The first step of a bounded read: kRead with *fd and *size set when the file may be read, else
// what the read gives (kCannotOpen, kNotRegular, or kTooLarge for a size above maxBytes).
BoundedReadResult openForBoundedRead(const std::filesystem::path& path, FollowLinks links,
                                     std::size_t maxBytes, FileDescriptor* fd, std::uint64_t* size);

// Reads the whole regular file, at most maxBytes + 1 bytes of it; fills *bytes only on kRead.
BoundedReadResult readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                  std::string* bytes, FollowLinks links = FollowLinks::kYes);

// A small settings file, never through a link planted at its path.
inline BoundedReadResult readRegularFileNoFollow(const std::filesystem::path& path,
                                                 std::size_t maxBytes, std::string* bytes) {
  return readRegularFile(path, maxBytes, bytes, FollowLinks::kNo);
}

}  // namespace kv::platform
