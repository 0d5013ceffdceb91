// References of visited imported leaves and their list without repeats.
#include "commands/selection/internal/visited_leaves.h"

#include <utility>

#include "dwg/dwg_semantic_primitive.h"

namespace kv::selection_internal {

DwgSemanticSelectionRef visitedLeafReference(const DwgSemanticLeafView& leaf) {
  return boxedLeafReference(leaf.reference, leaf.instanceKey, leaf.bounds, leaf.rootKey);
}

DwgSemanticSelectionRef* VisitedLeaves::add(const DwgSemanticSelectionRef& ref) {
  // Leaf keys and source ids are numbered apart, so separate maps keep equal numbers from being
  // taken for repeats.
  auto& index = ref.leafKey != 0 ? byKey_ : bySource_;
  const auto [held, added] =
      index.try_emplace(ref.leafKey != 0 ? ref.leafKey : ref.sourceId, refs_.size());
  // A repeat returns the reference already held, so the caller can update it; null means ref was
  // added.
  if (!added) return &refs_[held->second];
  refs_.push_back(ref);
  return nullptr;
}

}  // namespace kv::selection_internal
