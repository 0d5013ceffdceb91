// The placements of external-reference definitions reachable from model space of a staged
// drawing, through nested blocks and INSERT arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dwg/materialize/dwg_materialize.h"
#include "xref/xref_tree.h"

namespace kv {

struct DwgStagingDocument;

namespace dwg_xref_use {

// Placements one collection makes at most, the materialiser's cell limit: every placement
// later becomes a reference instance.
inline constexpr std::uint64_t kMaxPlacements = kMaxMaterializedArrayCells;

struct Use {
  std::uint64_t definitionIndex = 0;
  std::uint32_t useCount = 0;
  // One per placement whose INSERT has a handle.
  std::vector<std::string> insertHandles;
  std::vector<XrefTreeDb::Placement> placements;
};

struct Collection {
  // In the order the walk first meets an INSERT of the definition.
  std::vector<Use> uses;
  // Nested INSERTs skipped because their block is already on the nesting path.
  std::uint64_t cycleCount = 0;
  // INSERTs whose target is not a staged definition.
  std::uint64_t invalidTargetCount = 0;
  // Empty on success.
  std::string error;
};

// The depth-first walk from model space through nested blocks (array cells expanded below model
// space). Blocks that reach no reference definition are counted, not walked: their cycle and
// invalid-target counts are computed once per block and multiplied by the cells that place
// them, saturating. Never throws for bad data.
Collection collect(const DwgStagingDocument& staging,
                   std::uint64_t placementLimit = kMaxPlacements);

}  // namespace dwg_xref_use
}  // namespace kv
