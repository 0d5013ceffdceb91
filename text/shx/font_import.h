// Copying approved SHX fonts into the content-addressed cache, registering their names in the
// catalog and rebuilding the catalog's index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "text/shx/font_index.h"
#include "text/shx/font_scan.h"

namespace kv::shx {

struct FontImportResult {
  std::uint64_t imported = 0;  // fonts copied into the cache by this call
  std::uint64_t existing = 0;  // fonts whose content was cached already
  std::uint64_t rejected = 0;
  bool indexUpdated = false;
  std::string message;
};

// Copies the scanned fonts into cacheRoot/"fonts" under their digests, adds their names to
// "catalog.tsv", publishes it atomically and rebuilds the index.
FontImportResult importFontsIntoCache(const FontScanResult& scan,
                                      const std::filesystem::path& cacheRoot);

// The catalog text (sorted, well-formed lines each ended by "\n") and the index rows of a set
// of catalog lines; malformed lines are dropped from both.
void rebuildCatalog(const std::set<std::string>& lines, std::string& text,
                    std::vector<FontIndexRow>& rows);

}  // namespace kv::shx
