// A drawing as the DWG import leaves it, built from a staging document in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_materialize.h"

namespace kv::test {

// Layers from the staged tables, the staged entities in the semantic store, no native geometry.
inline Document lazyDocument(DwgStagingDocument staging) {
  Document document;
  std::vector<std::uint32_t> layerIds;
  std::string error;
  EXPECT_TRUE(applyStagedDwgTables(staging, document, &layerIds, &error)) << error;
  document.semanticStore =
      DwgSemanticStore::create(std::move(staging), std::move(layerIds), &error, {});
  EXPECT_TRUE(document.semanticStore) << error;
  return document;
}

}  // namespace kv::test
