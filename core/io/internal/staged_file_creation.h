// The creation loop behind makeStagedOutputPath with its clock reading and counter passed in,
// so that the handling of taken names can be exercised with names known in advance.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kv {
namespace platform {
class FileDescriptor;
}

namespace internal {

// Tries target + "." + ticks + "." + counter + suffix for successive counter values.
bool createStagedFileWith(const std::filesystem::path& target, std::string_view suffix,
                          std::int64_t ticks, std::atomic<std::uint64_t>& counter,
                          std::filesystem::path* staged, platform::FileDescriptor* file);

}  // namespace internal
}  // namespace kv
