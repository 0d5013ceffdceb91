// What the validation of a DXF export hands to the writing pass: the block definitions to write
// and the entities that belong to them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/blocks/block_records.h"

namespace kv {

class Document;

namespace internal {

struct DxfExportPlan {
  // Set only when a definition is left out or renamed; definitions then views it.
  std::vector<BlockDefinition> keptDefinitions;
  std::span<const BlockDefinition> definitions;
  // Entities of some definition, written inside BLOCKS and never in ENTITIES.
  std::unordered_set<std::uint64_t> members;
  // The content of the first paper-space layout, written inside the one "*Paper_Space" block.
  std::optional<BlockDefinition> paperSpace;
  // Definitions that are further paper-space layouts, renamed "*Paper_Space0", "*Paper_Space1",
  // ... in definitions.
  std::unordered_set<std::uint32_t> layoutIds;
};

// Proves that the document can be written without loss, before any file exists; throws the
// first refusal.
DxfExportPlan validateDxfExport(const Document& document);

}  // namespace internal
}  // namespace kv
