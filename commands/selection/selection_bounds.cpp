#include "commands/selection/selection_bounds.h"

#include "commands/selection/entity_area_tests.h"
#include "document/document.h"

namespace kv {

std::optional<Aabb2> selectionBounds(Document& document) {
  Aabb2 bounds;
  const auto unite = [&bounds](const Aabb2& box) {
    if (box.isValid()) bounds.include(box);
  };
  for (const std::uint64_t id : document.selectedEntities) {
    if (document.store.containsEntity(id)) unite(selectionMemberBounds(document, PickHit{id, 0}));
  }
  for (const std::uint64_t id : document.selectedInstances)
    unite(selectionMemberBounds(document, PickHit{0, id}));
  for (const DwgSemanticSelectionRef& leaf : document.selectedSemantic)
    unite(leaf.bounds);
  if (!bounds.isValid()) return std::nullopt;
  return bounds;
}

}  // namespace kv
