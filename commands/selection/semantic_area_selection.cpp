// The imported-DWG leaves a window or crossing box selects.
#include "commands/selection/semantic_area_selection.h"

#include <span>

#include "commands/selection/internal/selection_scope.h"
#include "commands/selection/internal/visited_leaves.h"
#include "commands/selection/semantic_leaf_hits.h"
#include "core/clip/clip_stack.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

using selection_internal::isLeafLayerShown;
using selection_internal::isPromotedWholeSource;
using selection_internal::visitedLeafReference;
using selection_internal::VisitedLeaves;

// Conditions shared by window and crossing selection, tested before any geometry of the leaf is
// examined.
bool isLeafSelectable(const Document& document, const DwgSemanticLeafView& leaf, const Aabb2& box) {
  if (isPromotedWholeSource(document, leaf)) return false;
  if (leaf.primitive == nullptr || !leaf.bounds.isValid()) return false;
  if (leaf.primitive->kind == DwgPrimitiveKind::Fill &&
      leaf.primitive->material.kind == kMaterialHiddenWipeout)
    return false;
  if (!isLeafLayerShown(document, *leaf.primitive)) return false;
  // Drops a leaf when its clip rules out the whole box. Window selection makes no finer clip test
  // than this one; crossing goes on to clip the geometry itself. Entries that build an empty stack
  // count as no clip.
  if (leaf.clipEntries != nullptr && leaf.clipEntryCount != 0) {
    const ClipStack clip =
        buildClipStack(std::span<const ClipStackEntry>(leaf.clipEntries, leaf.clipEntryCount));
    if (!clip.entries.empty() && !clip.boxMayBeVisible(box)) return false;
  }
  return true;
}

}  // namespace

std::vector<DwgSemanticSelectionRef> selectSemanticByBounds(const Document& document,
                                                            const Aabb2& box, bool crossing) {
  if (document.editScopeRoot != 0 || !document.semanticStore || !box.isValid()) return {};
  VisitedLeaves found;
  document.semanticStore->visitVisible(
      box,
      [&](const DwgSemanticLeafView& leaf) {
        if (!isLeafSelectable(document, leaf, box)) return;
        // Crossing tests the leaf's actual geometry, while a window needs the leaf's whole bounds
        // inside the box.
        const bool hit = crossing ? semanticLeafTouchesBox(leaf, box) : leaf.bounds.liesWithin(box);
        if (!hit) return;
        const DwgSemanticSelectionRef ref = visitedLeafReference(leaf);
        // A leaf met again widens the reference already held: pieces spanning x 0 to 2 and x 5 to
        // 6 end as one reference spanning 0 to 6.
        if (DwgSemanticSelectionRef* held = found.add(ref)) held->bounds.include(ref.bounds);
      },
      0.0);
  return found.take();
}

}  // namespace kv
