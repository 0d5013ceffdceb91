// Pick distances of native entities, in the drawing or seen through a placement and a clip
// stack, and the canvas picks of the nearest selectable and the nearest pickable entity.
#pragma once

#include <cstdint>
#include <optional>

#include "core/clip/clip_stack.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// World distance from the point to a drawing entity; +inf when it cannot be hit. Texts and
// surfaces are hit (at 0) anywhere in their bounds grown by the tolerance, holes included;
// kinds without geometry of their own measure to the centre of their bounds.
double entityPickDistance(Document& document, std::uint64_t id, Vec2 point, double tolerance);

// The distance to an entity stored in source coordinates and placed into the world; the clip
// stack (may be null) hides what it clips away. Boxed kinds are hit at 0 when the point lies in
// their placed bounds grown by the tolerance and is visible.
double placedEntityPickDistance(Document& document, std::uint64_t id, Vec2 point, double tolerance,
                                const AffineFunction2D& placement, const ClipStack* clip);

// The entity under the cursor: the selectable entity nearest the point within the tolerance
// (floored at 1e-12); on equal distances the one the spatial query lists first. Nothing while
// a reference is edited in place. Entities on locked layers are picked.
std::optional<std::uint64_t> nearestCanvasEntity(Document& document, Vec2 point, double tolerance);

// The entity a command that takes one entity gets from a click: of the entities that have a
// style, are shown alone, lie on a layer that exists and is on (frozen and locked layers do
// not matter) and are in the working set while one is active, the one nearest the point and
// strictly nearer than the tolerance, measured to its stored geometry; equal distances go to
// the lower id. 0 when there is none.
std::uint64_t nearestPickableEntity(Document& document, Vec2 point, double tolerance);

}  // namespace kv
