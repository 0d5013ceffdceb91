// The plot store of a drawing: only what prints, with by-layer colour and linetype resolved and
// blocks expanded, and the extents a page is fitted to.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/store/geometry_store.h"

namespace kv {

class Document;

// Fills out (constructed afresh) with the entities on layers that are on, thawed and plotted,
// in the flattened drawing's order of ids, each carrying its CAD source and draw-order handle.
// Exceptions of the flattening and of the store's adders propagate, leaving out partly filled.
void collectPlotGeometry(GeometryStore& out, const Document& document);

// The box of every entity of a plot store; a ray adds only its base point. The empty box when
// nothing bounds. (The store caches bounds, hence the non-const reference.)
Aabb2 plotDrawingExtents(GeometryStore& plotStore);

}  // namespace kv
