// The 64-bit hash of a path that picks its lock stripe and keys path-indexed tables.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kv {

// FNV-1a 64 over the path as UTF-16 units, low byte first: the root name unchanged, then the
// rest with every run of '/' or '\\' counted as one '\\'. Letter case is kept. A byte that is
// not part of valid UTF-8 counts as the unit 0xDC00 + byte, so distinct paths stay distinct.
std::uint64_t hashPathKey(const std::filesystem::path& path);

}  // namespace kv
