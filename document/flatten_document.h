// Flattening a document for the exporters: block leaves expanded, handles in draw order.
#pragma once

#include "core/store/geometry_store.h"

namespace kv {

class Document;

// A plain store with every visible entity, one transformed copy of each block leaf and source
// handles 1, 2, 3 ... in draw order. Layers and clip boundaries do not drop anything; an entity,
// leaf or insert marked invisible (kStyleInvisible) is left out.
GeometryStore flattenDocument(const Document& document);

}  // namespace kv
