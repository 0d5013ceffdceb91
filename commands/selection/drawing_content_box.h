// A conservative box of what one drawing holds, shared by whatever culls referenced drawings:
// selection's reference walks and both scene walks of references.
#pragma once

#include "core/geometry/aabb2.h"

namespace kv {

class Document;

// Every entity's stored bounds, every block leaf placed through the top-level instances and the
// imported content's box, whatever their layers, in the drawing's own coordinates; empty for an
// empty drawing. The stored and block part is kept per thread under the store's and block tree's
// revision stamps alone: those are process-wide, so a drawing made later at the address of a
// freed one never takes its box.
Aabb2 drawingContentBox(const Document& drawing);

}  // namespace kv
