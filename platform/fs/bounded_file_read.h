// Reading a small settings file whole without following a link planted at its path, with its
// type and size taken from the opened descriptor.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kv::platform {

enum class BoundedReadResult {
  kRead,
  kCannotOpen,  // missing, unreadable, or another open failure
  kNotRegular,  // a symbolic link, a folder, a device or a pipe, or the type cannot be read
  kTooLarge,    // more than maxBytes, also when the file grows while it is read
  kReadFailed,  // the read itself reported an error
};

// Fills *bytes only on kRead.
BoundedReadResult readRegularFileNoFollow(const std::filesystem::path& path, std::size_t maxBytes,
                                          std::string* bytes);

}  // namespace kv::platform
