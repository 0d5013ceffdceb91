// Slab clip of a ray (t >= 0) against an axis-aligned box.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// True with the points where the ray enters and leaves the box; an origin inside the box is its
// own entry point. False for an invalid box, a non-finite or near-zero direction, or a miss.
// The out points are untouched on false.
bool clipRayToBox(Vec2 origin, Vec2 direction, const Aabb2& box, Vec2& entry, Vec2& exit);

}  // namespace kv
