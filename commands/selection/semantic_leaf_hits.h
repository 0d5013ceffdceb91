// The pick distance and crossing test of one placed leaf of an imported DWG drawing.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "dwg/dwg_semantic_primitive.h"

namespace kv {

// Whether the drawn parts of the leaf, placed and cut by its clip entries, touch the closed
// world box. Meeting the leaf's bounds is not enough; a hidden wipeout never crosses.
bool semanticLeafTouchesBox(const DwgSemanticLeafView& leaf, const Aabb2& box);

// The distance from the world point to the leaf's drawn parts (0 inside a text rectangle or a
// fill); +inf when it cannot be hit there. Arcs are measured to 64 chords.
double semanticLeafPickDistance(const DwgSemanticLeafView& leaf, Vec2 point, double tolerance);

}  // namespace kv
