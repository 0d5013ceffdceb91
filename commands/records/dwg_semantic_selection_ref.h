// One selected leaf of an imported DWG, kept by value in a document's selection.
#pragma once

#include <cstdint>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// Names one placed occurrence of a staged entity: the source entity and the innermost INSERT
// cell that placed it, with the world box and pick point of that occurrence.
struct DwgSemanticSelectionRef {
  std::uint64_t sourceId = 0;  // (entity index + 1) with bit 63 set
  std::uint64_t leafId = 0;    // instance key of the placing INSERT cell; 0 in model space
  Aabb2 bounds;
  Vec2 pickPoint;
  double tolerance = 0.0;  // pick distance around pickPoint
  std::uint64_t leafKey = 0;

  friend bool operator==(const DwgSemanticSelectionRef&, const DwgSemanticSelectionRef&) = default;
};

}  // namespace kv
