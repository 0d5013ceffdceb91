#include "commands/selection/area_selection.h"

#include <algorithm>
#include <span>
#include <vector>

#include "commands/selection/block_content_walks.h"
#include "commands/selection/entity_area_tests.h"
#include "commands/selection/internal/selectable_entities.h"
#include "commands/selection/internal/selection_scope.h"
#include "commands/selection/reference_selection.h"
#include "commands/selection/semantic_area_selection.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/clip/clip_stack.h"
#include "core/store/box_candidates.h"
#include "document/document.h"

namespace kv {
namespace {

using selection_internal::forEachShownEditComponent;
using selection_internal::SelectableEntities;

constexpr std::size_t kTraitsReadAhead = 16;

// During BLOCKEDIT a selectable entity's member bounds may be those of an edited component,
// placed by its instance, so each candidate's bounds are read one by one.
void selectTopLevelEntitiesInBlockEdit(Document& document, const Aabb2& box, bool crossing,
                                       BoundsSelection& result) {
  std::vector<std::uint64_t> candidates;
  // Ascending and without duplicates.
  document.store.queryEntitiesInBounds(box, candidates);
  for (const std::uint64_t id : candidates) {
    // Missing entities have no style and are not selectable.
    if (!document.isEntitySelectable(id)) continue;
    const Aabb2 bounds = selectionMemberBounds(document, PickHit{id, 0});
    if (!bounds.isValid()) continue;
    const bool hit = crossing ? entityTouchesBox(document, id, box, AffineFunction2D{}, nullptr)
                              : bounds.liesWithin(box);
    if (hit) result.entityIds.push_back(id);
  }
}

// Keeps the selectable ids of a candidate list in place, and with touches given only those it
// accepts as well.
template <typename Touches>
void keepSelectable(Document& document, SelectableEntities& selectable,
                    std::vector<std::uint64_t>& ids, Touches&& touches) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // The candidates lie all over the traits table: fetching ahead keeps several reads going.
    if (k + kTraitsReadAhead < ids.size())
      document.store.prefetchEntityTraits(ids[k + kTraitsReadAhead]);
    const std::uint64_t id = ids[k];
    if (selectable(id) && touches(id)) ids[kept++] = id;
  }
  ids.resize(kept);
}

// Outside BLOCKEDIT a selectable entity's member bounds are its stored bounds, which the
// spatial index tests itself, keeping only selectable entities where it can: a window asks it for
// what lies inside; a crossing asks for what meets the box and tests the geometry of the
// candidates whose bounds do not settle it.
void selectTopLevelEntities(Document& document, const Aabb2& box, bool crossing,
                            BoundsSelection& result) {
  if (document.activeBlockEditInstance() != 0) {
    selectTopLevelEntitiesInBlockEdit(document, box, crossing, result);
    return;
  }
  SelectableEntities selectable(document);
  const std::optional<EntityTraitFilter> filter = selectable.traitFilter();
  const EntityTraitFilter* indexFilter = filter ? &*filter : nullptr;
  if (!crossing) {
    // Ascending and without duplicates.
    if (filter) {
      queryKeptEntitiesWithinBounds(document.store, box, *filter, result.entityIds);
      return;
    }
    document.store.queryEntitiesWithinBounds(box, result.entityIds);
    keepSelectable(document, selectable, result.entityIds, [](std::uint64_t) { return true; });
    return;
  }
  std::vector<std::uint64_t> settled;
  std::vector<std::uint64_t> unsettled;
  // Both ascending, without duplicates and without common ids.
  queryCrossingCandidates(document.store, box, indexFilter, settled, unsettled);
  const auto touches = [&](std::uint64_t id) {
    return entityTouchesBox(document, id, box, AffineFunction2D{}, nullptr);
  };
  if (filter) {
    std::erase_if(unsettled, [&](std::uint64_t id) { return !touches(id); });
  } else {
    keepSelectable(document, selectable, settled, [](std::uint64_t) { return true; });
    keepSelectable(document, selectable, unsettled, touches);
  }
  result.entityIds.resize(settled.size() + unsettled.size());
  std::merge(settled.begin(), settled.end(), unsettled.begin(), unsettled.end(),
             result.entityIds.begin());
}

void selectBlockEditComponents(Document& document, const Aabb2& box, bool crossing,
                               BoundsSelection& result) {
  forEachShownEditComponent(document, [&](std::uint64_t id, const AffineFunction2D& world) {
    const Aabb2 bounds = selectionMemberBounds(document, PickHit{id, 0});
    if (!bounds.isValid()) return;
    const bool hit =
        crossing ? entityTouchesBox(document, id, box, world, nullptr) : bounds.liesWithin(box);
    if (hit && std::ranges::find(result.entityIds, id) == result.entityIds.end())
      result.entityIds.push_back(id);
  });
}

// Whether a visible content leaf of the instance touches the box.
bool contentCrossesBox(Document& document, std::uint64_t instanceId, const Aabb2& box) {
  BlockBoundsVisitor visitor{document, box};
  walkBlockLeaves(document.blocks, instanceId,
                  [&visitor](const BlockLeaf& leaf) { visitor(leaf); });
  return visitor.hit;
}

bool instanceIsHit(Document& document, std::uint64_t instanceId, const Aabb2& box, bool crossing,
                   const InstanceClipBoundary& editRootClip) {
  const Aabb2 bounds = selectionMemberBounds(document, PickHit{0, instanceId});
  if (editRootClip.isValid() && editRootClip.inverted == 0 && bounds.isValid() &&
      !bounds.intersects(editRootClip.bounds))
    return false;
  const XclipBoundary* clip = document.blocks.instanceClip(instanceId);
  const bool clipped = clip != nullptr && clip->isActive();
  const AffineFunction2D world = document.blocks.instanceWorldTransform(instanceId);
  if (clipped) {
    const ClipStackEntry entry{clip, world, instanceId};
    const ClipStack stack = buildClipStack(std::span<const ClipStackEntry>(&entry, 1));
    if (!stack.boxMayBeVisible(box)) return false;
  } else if (!bounds.isValid()) {
    return false;
  }
  if (document.isXrefInstance(instanceId) && !document.xrefRegistryWeak.expired()) return false;
  if (clipped) {
    if (!crossing) return clip->liesWithinBox(world, box);
    if (clip->outlineTouchesBox(world, box)) return true;
  } else if (!crossing) {
    return bounds.liesWithin(box);
  }
  return bounds.intersects(box) && contentCrossesBox(document, instanceId, box);
}

void selectInstances(Document& document, const Aabb2& box, bool crossing, BoundsSelection& result) {
  const InstanceClipBoundary editRootClip = document.editScopeRoot != 0
                                                ? document.worldClipBoundary(document.editScopeRoot)
                                                : InstanceClipBoundary{};
  for (const std::uint64_t id :
       document.blocks.childInstances(document.activeBlockEditInstance())) {
    if (!document.isInstanceSelectable(id)) continue;
    if (document.editScopeRoot != 0 && !document.isWithinEditScope(id)) continue;
    if (instanceIsHit(document, id, box, crossing, editRootClip)) result.instanceIds.push_back(id);
  }
}

}  // namespace

BoundsSelection selectByBounds(Document& document, const Aabb2& box, bool crossing) {
  BoundsSelection result;
  if (crossing) {
    result.polygon = std::vector<Vec2>{
        {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
  }
  if (!box.isValid()) return result;
  if (document.editScopeRoot != 0 &&
      !document.worldClipBoundary(document.editScopeRoot).mayShowBox(box))
    return result;
  if (document.editScopeRoot == 0) selectTopLevelEntities(document, box, crossing, result);
  selectBlockEditComponents(document, box, crossing, result);
  selectInstances(document, box, crossing, result);
  if (document.editScopeRoot == 0) {
    for (const std::uint64_t id : selectXrefPlacements(document, box, crossing)) {
      if (std::ranges::find(result.instanceIds, id) == result.instanceIds.end())
        result.instanceIds.push_back(id);
    }
  }
  result.semanticRefs = selectSemanticByBounds(document, box, crossing);
  return result;
}

}  // namespace kv
