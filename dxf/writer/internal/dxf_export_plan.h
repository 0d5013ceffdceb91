// What the validation of a DXF export hands to the writing pass: the block definitions to write
// and the entities that belong to them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/blocks/block_records.h"

namespace kv {

class Document;

namespace internal {

// One paper-space layout as the export writes it: the LAYOUT's name and tab, and which block
// holds its content.
struct DxfLayoutPlan {
  std::uint32_t definitionId = 0;  // 0 for the empty "*Paper_Space" of a document without layouts
  bool active = false;             // written in "*Paper_Space"
  std::string name;                // unique among the layouts, never "Model"
  std::int32_t tabOrder = 1;       // 1, 2, ... (model space is 0)
};

struct DxfExportPlan {
  // Set only when a definition is left out or renamed; definitions then views it.
  std::vector<BlockDefinition> keptDefinitions;
  std::span<const BlockDefinition> definitions;
  // Entities of some definition, written inside BLOCKS and never in ENTITIES.
  std::unordered_set<std::uint64_t> members;
  // The content of the active paper-space layout, written inside the one "*Paper_Space" block.
  std::optional<BlockDefinition> paperSpace;
  // Definitions that are further paper-space layouts, renamed "*Paper_Space0", "*Paper_Space1",
  // ... in definitions, in their tab order.
  std::unordered_set<std::uint32_t> layoutIds;
  // Every paper-space layout in tab order, at least the one of "*Paper_Space".
  std::vector<DxfLayoutPlan> layouts;
};

// Proves that the document can be written without loss, before any file exists; throws the
// first refusal.
DxfExportPlan validateDxfExport(const Document& document);

}  // namespace internal
}  // namespace kv
