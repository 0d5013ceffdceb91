/*
 * Answers point picks by letting several kinds of candidate compete for one running best.
 * pickNearest floors the tolerance, then offers canvas entities, edited block components, block
 * instances and reference placements in that order to a shared PickState, whose offer rules settle
 * who wins. The order matters: the tie rules for instances compare against an entity that is
 * already held. Imported leaves go through nearestSemanticSelectable, which keeps a best of its
 * own and does not rank leaves against the other kinds.
 */
#include "commands/selection/pick.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "commands/selection/block_content_walks.h"
#include "commands/selection/block_space_pick.h"
#include "commands/selection/entity_pick.h"
#include "commands/selection/hit_testing.h"
#include "commands/selection/internal/selection_scope.h"
#include "commands/selection/reference_selection.h"
#include "commands/selection/semantic_leaf_hits.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/clip/clip_stack.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

using selection_internal::forEachShownEditComponent;
using selection_internal::isLeafLayerShown;
using selection_internal::isPromotedWholeSource;

constexpr double kUnpickedDistance = std::numeric_limits<double>::infinity();
// Replaces a zero or negative tolerance; a negative one would turn away even a distance of 0.
constexpr double kMinTolerance = 1e-12;
// Instances win ties within this share of the tolerance.
constexpr double kTieShare = 1e-6;

// The best candidate so far and its distance.
struct PickState {
  Document& document;
  Vec2 point;
  double tolerance;
  double tieTolerance;
  double best = kUnpickedDistance;
  std::optional<PickHit> hit;

  // False while nothing is held, so the tie and surface rules apply only against an entity.
  // Between two instances the strictly nearer one wins.
  bool hitIsEntity() const { return hit && !hit->isInstance(); }

  // The strict comparison keeps the earlier of two equally near entities.
  void offerEntity(std::uint64_t id, double d) {
    if (d <= tolerance && d < best) {
      best = d;
      hit = PickHit{id, 0};
    }
  }

  void offerInstance(std::uint64_t id, double d) {
    // Written as a negation so that a NaN distance is turned away too.
    if (!(d <= tolerance)) return;
    const bool nearTie = hitIsEntity() && std::fabs(d - best) <= tieTolerance;
    // A held surface gives way to an instance anywhere within the tolerance. With tolerance 0.5, a
    // surface at 0 and an instance at 0.4, the instance wins and best rises to 0.4, so a later
    // instance at 0.3 can still replace it.
    const bool overSurface =
        hitIsEntity() &&
        static_cast<EntityKind>(document.store.entityKind(hit->entityId)) == EntityKind::kSurface;
    if (d < best || nearTie || overSurface) {
      best = d;
      hit = PickHit{0, id};
    }
  }

  // Needs no tolerance test of its own, because nearestXrefPlacement reports only distances within
  // the tolerance it was given.
  void offerPlacement(std::uint64_t id, double d) {
    if (d < best || (hitIsEntity() && std::fabs(d - best) <= tieTolerance)) {
      best = d;
      hit = PickHit{0, id};
    }
  }
};

// Offered first, so the nearest entity is the only one that can win.
void pickTopLevelEntities(PickState& state) {
  Document& document = state.document;
  if (const std::optional<std::uint64_t> id =
          nearestCanvasEntity(document, state.point, state.tolerance)) {
    // The search yields just an id, so the distance is measured here to rank the entity against
    // later candidates.
    state.offerEntity(*id, entityPickDistance(document, *id, state.point, state.tolerance));
  }
}

void pickBlockEditComponents(PickState& state) {
  forEachShownEditComponent(state.document, [&](std::uint64_t id, const AffineFunction2D& world) {
    state.offerEntity(
        id, blockSpacePickDistance(state.document, id, world, state.point, state.tolerance));
  });
}

// Measures an instance by its active clip outline if it has one, else by the nearest of its
// leaves. While a reference is edited in place both shortcuts are skipped and the leaves decide.
double instanceDistance(PickState& state, std::uint64_t instanceId, bool referencesLive) {
  Document& document = state.document;
  const bool inPlaceEdit = document.editScopeRoot != 0;
  if (!inPlaceEdit) {
    // With a live registry references are picked through their placements.
    if (referencesLive && document.isXrefInstance(instanceId)) return kUnpickedDistance;
    const XclipBoundary* clip = document.blocks.instanceClip(instanceId);
    // The outline is the whole pick target of a clipped instance. With tolerance 1, a point on a
    // content line but 5 units from the outline misses.
    if (clip != nullptr && clip->isActive()) {
      return clip->outlineDistance(document.blocks.instanceWorldTransform(instanceId), state.point);
    }
  }
  // The distance starts at infinity, so an instance with no leaf in reach returns infinity and
  // offerInstance drops it.
  BlockPickVisitor visitor{document, kUnpickedDistance, state.point, state.tolerance, inPlaceEdit};
  walkBlockLeaves(document.blocks, instanceId,
                  [&visitor](const BlockLeaf& leaf) { visitor(leaf); });
  return visitor.distance;
}

void pickInstances(PickState& state) {
  Document& document = state.document;
  const bool referencesLive = !document.xrefRegistryWeak.expired();
  for (const std::uint64_t id :
       document.blocks.childInstances(document.activeBlockEditInstance())) {
    if (!document.isInstanceSelectable(id)) continue;
    if (document.editScopeRoot != 0 && !document.isWithinEditScope(id)) continue;
    state.offerInstance(id, instanceDistance(state, id, referencesLive));
  }
}

void scanAllEntities(PickState& state) {
  Document& document = state.document;
  const Aabb2 box = pickBoxAround(state.point, state.tolerance);
  const std::span<const std::uint64_t> ids = document.store.entityIds();
  // Copied so that the loop does not run over the store's own span while the document is in use;
  // containsEntity then drops an id that is gone.
  const std::vector<std::uint64_t> all(ids.begin(), ids.end());
  for (const std::uint64_t id : all) {
    if (!document.store.containsEntity(id) || !document.isEntitySelectable(id)) continue;
    const Aabb2 bounds = document.store.entityBounds(id);
    // The cheap box test spares the distance measurement for entities that cannot be in reach.
    if (!bounds.isValid() || !bounds.intersects(box)) continue;
    state.offerEntity(id, entityPickDistance(document, id, state.point, state.tolerance));
  }
}

}  // namespace

std::optional<PickHit> pickNearest(Document& document, Vec2 point, double tolerance,
                                   bool fullScan) {
  const double tol = std::max(tolerance, kMinTolerance);
  const bool inPlaceEdit = document.editScopeRoot != 0;
  if (inPlaceEdit) {
    // A point outside the edited reference's clip finds nothing; an invalid clip sets no limit.
    const InstanceClipBoundary clip = document.worldClipBoundary(document.editScopeRoot);
    if (clip.isValid() && !clip.containsPoint(point)) return std::nullopt;
  }
  // The tie tolerance is a millionth of the tolerance with its own floor: 0.5 gives 5e-7, while a
  // tolerance below 1e-6 gives 1e-12.
  PickState state{document,          point, tol, std::max(tol * kTieShare, kMinTolerance),
                  kUnpickedDistance, {}};
  if (!inPlaceEdit) pickTopLevelEntities(state);
  pickBlockEditComponents(state);
  pickInstances(state);
  if (!inPlaceEdit) {
    if (const std::optional<XrefPlacementHit> placement =
            nearestXrefPlacement(document, point, tol)) {
      state.offerPlacement(placement->instanceId, placement->distance);
    }
  }
  // Any hit so far, an instance included, makes the full scan unnecessary.
  if (fullScan && !state.hit && !inPlaceEdit) scanAllEntities(state);
  return state.hit;
}

std::optional<DwgSemanticSelectionRef> nearestSemanticSelectable(const Document& document,
                                                                 Vec2 point, double tolerance,
                                                                 bool fullScan) {
  if (document.editScopeRoot != 0 || !document.semanticStore) return std::nullopt;
  const double tol = std::max(tolerance, kMinTolerance);
  const Aabb2 query = pickBoxAround(point, tol);
  double best = kUnpickedDistance;
  std::optional<DwgSemanticSelectionRef> result;
  // One visitor serves both the indexed visit and the linear scan, so a leaf passes the same
  // filters either way.
  const DwgLeafVisitor test = [&](const DwgSemanticLeafView& leaf) {
    if (isPromotedWholeSource(document, leaf)) return;
    if (leaf.primitive == nullptr || !isLeafLayerShown(document, *leaf.primitive)) return;
    if (leaf.clipEntries != nullptr && leaf.clipEntryCount != 0) {
      const ClipStack clip =
          buildClipStack(std::span<const ClipStackEntry>(leaf.clipEntries, leaf.clipEntryCount));
      // A leaf whose clips can show nothing in the pick box is dropped before its distance is
      // measured.
      if (!clip.entries.empty() && !clip.boxMayBeVisible(query)) return;
    }
    const double d = semanticLeafPickDistance(leaf, point, tol);
    // Of equally near leaves the first visited stays, so the result depends on visiting order.
    if (d <= tol && d < best) {
      best = d;
      result = DwgSemanticSelectionRef{leaf.reference, leaf.instanceKey, leaf.bounds, point, tol,
                                       leaf.rootKey};
    }
  };
  document.semanticStore->visitVisible(query, test, 0.0);
  if (fullScan && !result)
    DwgSemanticLinearScan::visit(*document.semanticStore, query, {test, test}, 0.0);
  return result;
}

}  // namespace kv
