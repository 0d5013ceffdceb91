// Flattening a document for the exporters: block leaves expanded, handles in draw order.
#pragma once

#include <cstdint>

#include "core/store/geometry_store.h"

namespace kv {

class Document;
struct BlockLeaf;
struct EntityStyle;

// A plain store with every visible entity, one transformed copy of each block leaf and source
// handles 1, 2, 3 ... in draw order. Layers and clip boundaries do not drop anything; an entity,
// leaf or insert marked invisible (kStyleInvisible) is left out.
GeometryStore flattenDocument(const Document& document);

// Whether an entity of the drawing's own list is drawn there: block components and entities
// marked invisible are shown only through what places them, or not at all.
bool isDrawnOnItsOwn(const EntityStyle& style);

// The copy flattenDocument makes of one leaf, added to store (which holds the leaf's entity):
// the entity mapped by the leaf's placement, an attribute's value written in, and the style the
// placing inserts show it in. 0 when the leaf draws nothing: its entity is missing or marked
// invisible, the placement collapses it, or its insert leaves the attribute empty.
std::uint64_t copyBlockLeaf(GeometryStore& store, const Document& document, const BlockLeaf& leaf);

}  // namespace kv
