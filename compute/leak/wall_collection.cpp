// Collecting walls: the segment rule, native entities, and the order in which the selection,
// the drawing, imported objects and references are walked.
#include "compute/leak/wall_collection.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "compute/leak/internal/wall_walk.h"
#include "core/layers/layer_table.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "xref/xref_registry.h"

namespace kv::vqm_leak {
namespace {

// Squared lengths at or below this are points, not walls.
constexpr double kMinWallLengthSquared = 1e-12;

// A negative layer id, or one the table does not know, counts as not an output layer, so such an
// entity still becomes a wall. Without this test, results drawn by an earlier run would be read
// back as walls.
bool onLeakOutputLayer(const Document& document, const EntityStyle& style) {
  if (style.layerId < 0) return false;
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style.layerId));
  return layer != nullptr && layer->name.starts_with(kLeakOutputLayerPrefix);
}

// The store keeps its sorted id list behind a non-const accessor; the document stays read-only
// here, so the list is used only when it is current.
std::vector<std::uint64_t> liveIdsAscending(const GeometryStore& store) {
  // Both paths give ascending ids, so segments are added in the same order whether or not the
  // stored list is current.
  if (store.idsDirty == 0) return store.sortedIds;
  std::vector<std::uint64_t> ids;
  ids.reserve(store.entityIndex.size());
  for (const auto& [id, ref] : store.entityIndex)
    ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool isShownAlone(const Document& document, std::uint64_t id) {
  return (document.store.entityStyleOrDefault(id).flags &
          (kStyleNotShownAlone | kStyleInvisible)) == 0;
}

bool addNativeWalls(WallWalk& walk, const Document& document, const AffineFunction2D& placement,
                    bool selected) {
  // With a selection, only the listed entities and block instances count; empty lists add nothing
  // and still succeed, as when only imported objects are selected.
  if (selected) {
    for (const std::uint64_t id : document.selectedEntities) {
      if (isShownAlone(document, id) && !addEntityWalls(walk.collection, document, id, placement)) {
        return false;
      }
    }
    for (const std::uint64_t instanceId : document.selectedInstances) {
      if (!walkBlockWalls(walk, document, instanceId, placement)) return false;
    }
    return true;
  }
  for (const std::uint64_t id : liveIdsAscending(document.store)) {
    if (isShownAlone(document, id) && !addEntityWalls(walk.collection, document, id, placement))
      return false;
  }
  return walkBlockWalls(walk, document, 0, placement);
}

}  // namespace

bool WallCollection::addSegment(Vec2 start, Vec2 end) {
  // The limit is tested before the length, so once the list is full even a point-sized segment
  // fails the collection.
  if (segments.size() >= segmentLimit) return fail("LEAKSIM wall segment limit exceeded");
  // This must precede the length test: with a NaN coordinate the squared length is NaN, the
  // comparison below is false and the segment would be stored.
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
      !std::isfinite(end.y)) {
    return fail("Non-finite wall position");
  }
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  // Length is measured after placement, with the cut at 1e-6: offsets of 3e-7 and 4e-7 give
  // 2.5e-13 and are dropped, while 1e-6 and 1e-6 give 2e-12 and stay.
  if (dx * dx + dy * dy <= kMinWallLengthSquared) return true;
  segments.push_back({start.x, start.y, end.x, end.y});
  return true;
}

bool WallCollection::addChain(std::span<const Vec2> points, bool closed,
                              const AffineFunction2D& placement) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (!addSegment(placement.apply(points[i - 1]), placement.apply(points[i]))) return false;
  }
  // Three closed points give two segments from the loop and a third here. If the last point
  // repeats the first, this segment has no length and addSegment drops it.
  if (closed && points.size() >= 3) {
    return addSegment(placement.apply(points.back()), placement.apply(points.front()));
  }
  return true;
}

bool WallCollection::fail(std::string reason) {
  if (message.empty()) message = std::move(reason);
  return false;
}

bool WallWalk::enterPlacement() {
  // The count lives in the walk, so all placements of one collection share it; the millionth entry
  // passes and the next one fails.
  if (placementsEntered >= kMaxWallWalkPlacements) {
    return collection.fail("LEAKSIM: XREF placement limit exceeded");
  }
  ++placementsEntered;
  return true;
}

bool addEntityWalls(WallCollection& collection, const Document& document, std::uint64_t entityId,
                    const AffineFunction2D& placement) {
  const GeometryStore& store = document.store;
  // True here means there is nothing to add, not that walls were found; false is kept for failures
  // that end the whole collection.
  if (!store.containsEntity(entityId)) return true;
  if (onLeakOutputLayer(document, store.entityStyleOrDefault(entityId))) return true;
  switch (static_cast<EntityKind>(store.entityKind(entityId))) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(entityId);
      // A ray has no far end to be a wall.
      if (!line || line->isRay != 0) return true;
      return collection.addSegment(placement.apply(line->a), placement.apply(line->b));
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = store.pathRecord(entityId);
      if (path == nullptr) return true;
      return collection.addChain(store.pathPoints(entityId), path->closed != 0, placement);
    }
    case EntityKind::kSurface:
      for (std::uint32_t loop = 0; loop < store.surfaceLoopCount(entityId); ++loop) {
        if (!collection.addChain(store.surfaceLoopPoints(entityId, loop), true, placement))
          return false;
      }
      return true;
    default:
      return true;
  }
}

bool materializeDwgWalls(WallWalk& walk, const Document& document,
                         const AffineFunction2D& placement, bool selected) {
  // Selected imported objects are added one by one later in collectWalls, so a selection needs no
  // conversion of the whole drawing.
  if (document.semanticStore == nullptr || selected) {
    return addNativeWalls(walk, document, placement, selected);
  }
  if (!walk.materializer) {
    return walk.collection.fail("LEAKSIM: DWG geometry requires the native materializer");
  }
  // Keyed by the document's address, so a source drawing placed in fifty cells is copied and
  // converted once. The entry is filled only after the materializer succeeds.
  std::shared_ptr<const Document>& native = walk.materialized[&document];
  if (native == nullptr) {
    auto copy = std::make_shared<Document>(document);
    std::string reason;
    if (!walk.materializer(*copy, &reason)) {
      return walk.collection.fail(
          reason.empty() ? "LEAKSIM: could not materialize imported DWG geometry" : reason);
    }
    native = std::move(copy);
  }
  return addNativeWalls(walk, *native, placement, false);
}

WallCollection collectWalls(const Document& document, std::uint64_t segmentLimit,
                            const DwgMaterializer& materializer) {
  WallCollection collection;
  collection.segmentLimit = segmentLimit;
  if (!document.blockEditStack.empty() || document.editScopeRoot != 0) {
    collection.fail("Exit BLOCKEDIT/XREFEDIT before LEAKSIM");
    return collection;
  }
  // Any one kind of selection keeps the walk off the rest of the drawing and off its references.
  const bool selected = !document.selectedEntities.empty() || !document.selectedInstances.empty() ||
                        !document.selectedSemantic.empty();
  const std::shared_ptr<XrefRegistry> registry = document.activeXrefRegistry();
  WallWalk walk{collection, materializer, 0, {}};
  // Failures are reported through the collection's message, so returning the collection as it
  // stands is enough to pass the reason on.
  if (!materializeDwgWalls(walk, document, AffineFunction2D{}, selected)) return collection;

  for (const DwgSemanticSelectionRef& reference : document.selectedSemantic) {
    if (!addSelectedImportedWalls(walk, document, reference)) return collection;
  }
  if (selected) return collection;
  // A missing registry is an error only when the drawing lists reference nodes; otherwise there is
  // nothing more to walk.
  if (registry == nullptr) {
    if (!document.xrefTree.nodes.empty()) collection.fail("LEAKSIM: unresolved XREF registry");
    return collection;
  }
  // The drawing's own placements: those of the source it stands for when it is itself a
  // referenced drawing linked to its host's registry, else the host's.
  walkXrefWalls(walk, document, document.xrefOwnerKey, AffineFunction2D{}, 0);
  return collection;
}

}  // namespace kv::vqm_leak
