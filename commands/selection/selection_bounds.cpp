/*
 * Unites three lists of the selection, entities, instances and imported leaves, into one optional
 * box; entities and instances are measured through selectionMemberBounds, while a leaf contributes
 * the box stored in its reference.
 */
#include "commands/selection/selection_bounds.h"

#include "commands/selection/entity_area_tests.h"
#include "document/document.h"

namespace kv {

std::optional<Aabb2> selectionBounds(Document& document) {
  // Boxes that are not valid add nothing.
  Aabb2 bounds;
  for (const std::uint64_t id : document.selectedEntities) {
    if (document.store.containsEntity(id))
      bounds.include(selectionMemberBounds(document, PickHit{id, 0}));
  }
  for (const std::uint64_t id : document.selectedInstances)
    bounds.include(selectionMemberBounds(document, PickHit{0, id}));
  for (const DwgSemanticSelectionRef& leaf : document.selectedSemantic)
    bounds.include(leaf.bounds);
  if (!bounds.isValid()) return std::nullopt;
  return bounds;
}

}  // namespace kv
