// Crossing tests and world bounds of native entities, plain or under a placement and a clip
// stack, and the bounds of a selection member.
#pragma once

#include <cstdint>

#include "commands/selection/pick_hit.h"
#include "core/clip/clip_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

class Document;

// Whether the entity, placed and clipped (the clip stack may be null), touches the closed
// world box. Paths are crossed by their centre line whatever their widths; a box wholly inside
// a surface (outside its holes) or a text rectangle crosses it; legacy hatches never cross.
bool entityTouchesBox(Document& document, std::uint64_t id, const Aabb2& box,
                      const AffineFunction2D& placement, const ClipStack* clip);

// The world bounds of what stays visible of the placed entity; empty when nothing does.
Aabb2 placedEntityBounds(Document& document, std::uint64_t id, const AffineFunction2D& placement,
                         const ClipStack* clip);

// World bounds of a member: an instance's shown content, a component of the block being edited
// placed by its instance, or a visible entity's stored bounds; empty otherwise.
Aabb2 selectionMemberBounds(Document& document, const PickHit& member);

}  // namespace kv
