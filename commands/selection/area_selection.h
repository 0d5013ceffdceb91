// Window, crossing and crossing-polygon selection over a whole drawing: top-level entities, the
// components of the block being edited, block instances and imported DWG leaves.
#pragma once

#include <cstdint>
#include <span>

#include "commands/selection/bounds_selection.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

class Document;

// A window (crossing false) takes what lies wholly inside the closed box, a crossing what
// touches it; a crossing result carries the box corners as its polygon even for an invalid box.
BoundsSelection selectByBounds(Document& document, const Aabb2& box, bool crossing);

}  // namespace kv
