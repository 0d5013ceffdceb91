// The two ways selection reaches reference placements: the placement copy nearest a point, and
// the copies a window or crossing box selects, each answered by its host instance.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

struct XrefPlacementHit {
  std::uint64_t instanceId = 0;
  double distance = 0.0;
};

// The nearest copy within the tolerance: a clipped placement by its clip outline, any other by
// its content; ties keep the earlier placement and copy. Empty without a registry.
std::optional<XrefPlacementHit> nearestXrefPlacement(Document& document, Vec2 point,
                                                     double tolerance);

// The host instances of the copies the box selects, each once, in the order first selected. A
// clipped copy is windowed by its clip vertices and crossed by its outline or content, any other
// windowed by its content's bounds and crossed by its content.
std::vector<std::uint64_t> selectXrefPlacements(Document& document, const Aabb2& box,
                                                bool crossing);

}  // namespace kv
