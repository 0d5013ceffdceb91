// The result of a window, crossing or polygon selection.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "commands/records/dwg_semantic_selection_ref.h"
#include "core/geometry/vec2.h"

namespace kv {

struct BoundsSelection {
  std::vector<std::uint64_t> entityIds;    // native entities in the order found, each once
  std::vector<std::uint64_t> instanceIds;  // block instances and reference placements, each once
  std::vector<DwgSemanticSelectionRef> semanticRefs;  // imported leaves, no two the same leaf
  // The selecting outline: the corners of a crossing box or the vertices of a crossing polygon.
  std::optional<std::vector<Vec2>> polygon;
};

}  // namespace kv
