// One selected leaf of an imported DWG, kept by value in a document's selection.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// Names one placed occurrence of a staged entity: the source entity and the innermost INSERT
// cell that placed it, with the world box and pick point of that occurrence. Selection matches
// two references by leaf key, else by leaf id, else by source id.
struct DwgSemanticSelectionRef {
  std::uint64_t sourceId = 0;  // (entity index + 1) with bit 63 set
  std::uint64_t leafId = 0;    // instance key of the placing INSERT cell; 0 in model space
  Aabb2 bounds;                // world bounds of the occurrence
  // The query point of a pick, else the centre of bounds.
  Vec2 pickPoint;
  // The pick tolerance, else 5 % of the larger side of bounds, at least 1e-9.
  double tolerance = 0.0;
  // The semantic store's key of the leaf; 0 when it has none.
  std::uint64_t leafKey = 0;

  friend bool operator==(const DwgSemanticSelectionRef&, const DwgSemanticSelectionRef&) = default;
};

// The reference of an occurrence found by a box, colour, layer or text search rather than a
// pick: the centre of its bounds as the pick point, 5 % of their larger side as the tolerance.
inline DwgSemanticSelectionRef boxedLeafReference(std::uint64_t sourceId, std::uint64_t leafId,
                                                  const Aabb2& bounds, std::uint64_t leafKey) {
  const double side = std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
  return {sourceId,
          leafId,
          bounds,
          Vec2{(bounds.minX + bounds.maxX) * 0.5, (bounds.minY + bounds.maxY) * 0.5},
          std::max(0.05 * side, 1e-9),
          leafKey};
}

}  // namespace kv
