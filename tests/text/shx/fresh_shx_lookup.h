// The process-wide SHX lookup state (the catalog, the resolver's indexes, the font store) emptied
// as a new process has it, for the cases that start from it or look at it.
#pragma once

#include <mutex>

#include "text/shx/font_lookup.h"
#include "text/shx/font_store.h"
#include "text/shx/scan_resolver.h"

namespace kv::shx::test {

// Empties the state when a case starts and again when it ends, so that no case sees what an
// earlier one in the same process found or loaded.
class FreshShxLookup {
 public:
  FreshShxLookup() { clear(); }
  ~FreshShxLookup() { clear(); }
  FreshShxLookup(const FreshShxLookup&) = delete;
  FreshShxLookup& operator=(const FreshShxLookup&) = delete;

  static void clear() {
    {
      FontCatalogState& catalog = fontCatalogState();
      std::lock_guard lock(catalog.mutex);
      catalog.entries.clear();
      catalog.loadedAt = {};
      catalog.generation = 0;
      catalog.root.clear();
      catalog.verified.clear();
    }
    {
      ScanResolverState& resolver = scanResolverState();
      std::lock_guard lock(resolver.mutex);
      resolver.fingerprint.clear();
      resolver.generationSeen = 0;
      resolver.globalIndex = {};
      resolver.globalScanned = false;
      resolver.folderIndexes.clear();
      resolver.roots.clear();
      resolver.rootsReady = false;
    }
    ShxFontLibrary& store = fontCache();
    std::lock_guard lock(store.mutex);
    store.fonts.clear();
    store.lastUse.clear();
    store.useClock = 0;
    store.glyphCaches.clear();
  }
};

}  // namespace kv::shx::test
