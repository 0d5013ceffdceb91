// The column-database index of the SHX catalog, "shx_font_index.kdb" in the cache root: one
// row per catalog line, rebuilt from scratch under a build name, swapped in and verified.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kv::shx {

// Query-cache budgets of the build and of the verifying reopen.
inline constexpr std::uint64_t kIndexBuildCacheBytes = 2u * 1024u * 1024u;
inline constexpr std::uint64_t kIndexVerifyCacheBytes = 8u * 1024u * 1024u;

struct FontIndexRow {
  std::uint64_t nameHash = 0;  // first 8 bytes of SHA-256 of the catalog name, big-endian
  std::uint64_t digestHi = 0;  // first 8 bytes of the font file's SHA-256, big-endian
  std::uint64_t bytes = 0;     // the font file's size
};

// True when the new index is published and reopens with exactly rows.size() rows. Never throws.
bool updateFontIndex(const std::filesystem::path& cacheRoot, const std::vector<FontIndexRow>& rows);

}  // namespace kv::shx
