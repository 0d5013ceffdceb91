// The results of area and colour selections.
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

// A selection by display colour: the colour matched and what shows in it.
struct ColorSelectionResult {
  std::uint32_t color = 0;  // 0xRRGGBB
  BoundsSelection selection;
};

}  // namespace kv
