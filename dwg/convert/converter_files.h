// File steps shared by the converter runs.
#pragma once

#include <filesystem>

namespace kv {

// Copies source to target through a new owner-only file beside target that is renamed over it,
// so that a link planted at target is replaced, never written through. False when any step fails;
// target is then as it was.
bool copyBesideAndRename(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kv
