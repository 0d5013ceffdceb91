// Crossing-polygon selection: what a simple polygon touches.
#pragma once

#include <cstdint>
#include <span>

#include "commands/selection/bounds_selection.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// The crossing selection of the polygon's bounding box, kept to the entities the polygon
// touches and the instances whose insertion point lies inside it; leaves stay as the box found
// them. An invalid polygon (fewer than 3 vertices, no area, self-crossing) selects nothing.
BoundsSelection selectByPolygon(Document& document, std::span<const Vec2> polygon);

// Whether the entity, placed by the identity (or, as a component of the block being edited, by
// its instance), touches the polygon; kinds without a polygon test never do.
bool entityTouchesPolygon(const Document& document, std::uint64_t id,
                          std::span<const Vec2> polygon);

}  // namespace kv
