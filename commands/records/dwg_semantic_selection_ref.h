// One selected leaf of an imported DWG, kept by value in a document's selection.
#pragma once

#include <cstdint>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// Two references name the same leaf by key, else by leaf id, else by source id.
struct DwgSemanticSelectionRef {
  // Bit 63 set, the entity index plus one below it.
  std::uint64_t sourceId = 0;
  // 0 stands for the whole source.
  std::uint64_t leafId = 0;
  // World bounds of the leaf.
  Aabb2 bounds;
  // The query point of a pick, else the centre of bounds.
  Vec2 pickPoint;
  // The pick tolerance, else 5 % of the larger side of bounds, at least 1e-9.
  double tolerance = 0.0;
  // The semantic store's key of the leaf; 0 when it has none.
  std::uint64_t leafKey = 0;

  friend bool operator==(const DwgSemanticSelectionRef&, const DwgSemanticSelectionRef&) = default;
};

}  // namespace kv
