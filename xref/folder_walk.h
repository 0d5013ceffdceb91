// The breadth-first folder walk of the reference lookups: nearer folders are finished before
// deeper ones, and folders that cannot be listed are passed over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kv {

// Calls visit for every entry of root and of its folders down to maxDepth levels below it (0 =
// root only), in listing order, with the entry's status taken through links. Entries whose
// status cannot be read are skipped. The walk ends early when visit returns false.
void walkFoldersBreadthFirst(
    const std::filesystem::path& root, std::uint32_t maxDepth,
    const std::function<bool(const std::filesystem::path&, std::filesystem::file_status)>& visit);

}  // namespace kv
