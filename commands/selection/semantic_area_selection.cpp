#include "commands/selection/semantic_area_selection.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "commands/selection/internal/selection_scope.h"
#include "commands/selection/semantic_leaf_hits.h"
#include "core/clip/clip_stack.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

using selection_internal::isLeafLayerShown;
using selection_internal::isPromotedWholeSource;

bool isLeafSelectable(const Document& document, const DwgSemanticLeafView& leaf, const Aabb2& box) {
  if (isPromotedWholeSource(document, leaf)) return false;
  if (leaf.primitive == nullptr || !leaf.bounds.isValid()) return false;
  if (leaf.primitive->kind == DwgPrimitiveKind::Fill &&
      leaf.primitive->material.kind == kMaterialHiddenWipeout)
    return false;
  if (!isLeafLayerShown(document, *leaf.primitive)) return false;
  if (leaf.clipEntries != nullptr && leaf.clipEntryCount != 0) {
    const ClipStack clip =
        buildClipStack(std::span<const ClipStackEntry>(leaf.clipEntries, leaf.clipEntryCount));
    if (!clip.entries.empty() && !clip.boxMayBeVisible(box)) return false;
  }
  return true;
}

DwgSemanticSelectionRef boxReference(const DwgSemanticLeafView& leaf) {
  const Aabb2& b = leaf.bounds;
  const double side = std::max(b.maxX - b.minX, b.maxY - b.minY);
  return {leaf.reference,
          leaf.instanceKey,
          b,
          Vec2{(b.minX + b.maxX) * 0.5, (b.minY + b.maxY) * 0.5},
          std::max(0.05 * side, 1e-9),
          leaf.rootKey};
}

}  // namespace

std::vector<DwgSemanticSelectionRef> selectSemanticByBounds(const Document& document,
                                                            const Aabb2& box, bool crossing) {
  std::vector<DwgSemanticSelectionRef> refs;
  // A visit's leaf has a leaf key exactly when it has a leaf id (both name its INSERT cells), so
  // the same-leaf rule reduces to the key, or the source for a model-space leaf.
  std::unordered_map<std::uint64_t, std::size_t> byKey;
  std::unordered_map<std::uint64_t, std::size_t> bySource;
  if (document.editScopeRoot != 0 || !document.semanticStore || !box.isValid()) return refs;
  document.semanticStore->visitVisible(
      box,
      [&](const DwgSemanticLeafView& leaf) {
        if (!isLeafSelectable(document, leaf, box)) return;
        const bool hit = crossing ? semanticLeafTouchesBox(leaf, box) : leaf.bounds.liesWithin(box);
        if (!hit) return;
        const DwgSemanticSelectionRef ref = boxReference(leaf);
        auto& index = ref.leafKey != 0 ? byKey : bySource;
        const auto [held, added] =
            index.try_emplace(ref.leafKey != 0 ? ref.leafKey : ref.sourceId, refs.size());
        if (added)
          refs.push_back(ref);
        else
          refs[held->second].bounds.include(ref.bounds);
      },
      0.0);
  return refs;
}

}  // namespace kv
