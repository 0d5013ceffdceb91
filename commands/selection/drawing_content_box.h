// A conservative box of what one drawing holds, shared by whatever culls referenced drawings.
#pragma once

#include "core/geometry/aabb2.h"

namespace kv {

class Document;

// Every entity's stored bounds and every block leaf placed through the top-level instances,
// whatever their layers, in the drawing's own coordinates; empty for an empty drawing. Kept per
// thread under the store's and block tree's revision stamps, so an unchanged drawing is measured
// once.
Aabb2 drawingContentBox(Document& drawing);

}  // namespace kv
