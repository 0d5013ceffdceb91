// The identity of an existing file: the device and inode numbers that name it whatever path,
// link or letter case reached it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Follows symbolic links. Empty when the path cannot be queried (missing, no permission).
std::optional<FileIdentity> queryFileIdentity(const std::filesystem::path& path);

}  // namespace kv::platform
