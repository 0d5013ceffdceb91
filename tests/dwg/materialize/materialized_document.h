// The document one staged drawing becomes, for the materialisation tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv::test {

// Fails the test when the run fails.
inline Document materialized(const DwgStagingDocument& staging,
                             std::vector<std::string>* notes = nullptr) {
  Document document;
  std::string error;
  EXPECT_TRUE(DwgSemanticStore::materializeInto(staging, document, notes, &error, {})) << error;
  return document;
}

}  // namespace kv::test
