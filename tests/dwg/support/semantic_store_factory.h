// Semantic stores of staging documents built in code, for the tests of what stores answer.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "dwg/dwg_semantic_store.h"

namespace kv {

// Reaches the cache budget, which only creation sets otherwise.
struct DwgSemanticStoreTestPeer {
  static void setCacheBudget(DwgSemanticStore& store, std::uint64_t bytes) {
    store.cacheBudget_ = bytes;
  }
};

namespace test {

// Every staged layer maps to document layer 0.
inline std::shared_ptr<DwgSemanticStore> makeSemanticStore(DwgStagingDocument document) {
  std::vector<std::uint32_t> layerIds(document.layers.size(), 0);
  return DwgSemanticStore::create(std::move(document), std::move(layerIds), nullptr, {});
}

}  // namespace test
}  // namespace kv
