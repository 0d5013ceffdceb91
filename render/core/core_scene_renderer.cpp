// The frame bracket, the walk of one drawing's own content and the budget that cuts a frame
// into slices.
#include "render/core/core_scene_renderer.h"

#include <algorithm>
#include <optional>

#include "commands/selection/selection_probe.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/core/entity_emission.h"
#include "render/core/internal/entity_emission_detail.h"
#include "render/core/internal/scene_pass.h"
#include "render/core/scene_boxes.h"

namespace kv::render {
namespace {

// One slice of a budgeted frame lasts at most this long.
constexpr std::chrono::nanoseconds kSliceDuration{8'000'000};
// Draw-order keys of content without a stored handle sort after every real handle.
constexpr std::uint64_t kUnhandledKeyBase = std::uint64_t{1} << 62;

// The store's spatial index, bounds cache and content flags fill on demand; asking them leaves
// the drawing unchanged, so a drawing shown read-only may still be asked.
GeometryStore& queryableStore(const Document& drawing) {
  return const_cast<GeometryStore&>(drawing.store);
}

// No value means that no layer is held back, either because the option is off or because the
// drawing has no such layer.
std::optional<std::uint32_t> paperLayerOf(const Document& drawing,
                                          const SceneRenderOptions& options) {
  if (options.hidePaperLayer == 0) return std::nullopt;
  return drawing.layers.findIdByName("PAPER");
}

// A stored handle is the key itself, so handle 0x2A gives 42. Without one the sequence is moved up
// by 2^62, so sequence 3 lands behind the real handles; an unknown instance uses its id in the
// same way.
std::int64_t instanceSortKey(const Document& drawing, std::uint64_t instanceId) {
  const BlockInstance* instance = drawing.blocks.findInstance(instanceId);
  if (instance == nullptr) return static_cast<std::int64_t>(instanceId + kUnhandledKeyBase);
  if (instance->sourceHandle != 0) return static_cast<std::int64_t>(instance->sourceHandle);
  return static_cast<std::int64_t>(instance->sequence + kUnhandledKeyBase);
}

}  // namespace

// Returns false for visits that earlier slices have done, true for one to do now, and throws when
// the slice is used up. With resumeIndex 0 and 100 draws per slice, visits 0 to 99 are admitted
// and visit 100 throws. The next slice counts from 0 again, skips the first 100 and admits visit
// 100. This works only if the walk visits the same things in the same order each time.
bool ScenePass::admitVisit() {
  SceneRenderBudget* budget = options.progress;
  if (budget == nullptr) return true;
  if (budget->visitCounter++ < budget->resumeIndex) return false;
  // The first visit of a slice is admitted even after the deadline, so each slice that reaches new
  // content moves the frame forward.
  if (budget->drawnThisSlice != 0 && (budget->drawnThisSlice >= budget->maxDrawsPerSlice ||
                                      std::chrono::steady_clock::now() >= budget->deadline)) {
    // The exception leaves all nested walks at once. It is thrown before resumeIndex advances, so
    // the refused visit is the first one of the next slice.
    throw SceneYield{};
  }
  ++budget->resumeIndex;
  ++budget->drawnThisSlice;
  return true;
}

SceneRenderStats CoreSceneRenderer::render(const Document& drawing, const FrameInfo& frame,
                                           IRenderBackend& backend,
                                           const SceneRenderOptions& options) {
  return renderFrame(drawing, frame, backend, options, 0);
}

SceneRenderStats CoreSceneRenderer::renderInstance(const Document& drawing, const FrameInfo& frame,
                                                   IRenderBackend& backend,
                                                   const SceneRenderOptions& options,
                                                   std::uint64_t instanceId) {
  // Id 0 must be caught here, because renderFrame takes 0 to mean the whole drawing. The backend
  // still gets a complete, empty frame.
  if (instanceId == 0) {
    backend.beginFrame(frame);
    backend.endFrame();
    return {};
  }
  return renderFrame(drawing, frame, backend, options, instanceId);
}

// Runs one slice, or the whole frame when there is no budget. An invalid view rectangle draws
// nothing but still begins and ends the frame.
SceneRenderStats CoreSceneRenderer::renderFrame(const Document& drawing, const FrameInfo& frame,
                                                IRenderBackend& backend,
                                                const SceneRenderOptions& options,
                                                std::uint64_t onlyInstance) {
  SceneRenderStats stats;
  backend.beginFrame(frame);
  if (frame.viewRect.isValid()) {
    const StyleMedium medium = options.plotMode != 0 ? StyleMedium::kPaper : StyleMedium::kCanvas;
    ScenePass pass{frame,
                   backend,
                   options,
                   stats,
                   {},
                   0,
                   {options.xrefDepthLimit, options.legacyLinkDepthLimit},
                   ResolvedStyleMemo(medium)};
    std::vector<ClippingPlaneStackEntry> planes;
    if (drawing.clipPlaneEnabled != 0) {
      planes.push_back({drawing.clipPlanePoint, drawing.clipPlaneDirection, AffineFunction2D{}});
    }
    if (drawing.xrefOwnerKey != 0) pass.path.push_back(drawing.xrefOwnerKey);
    // Only the counters of the slice start over. The budget's resumeIndex and drawLists are left
    // alone, as they carry the frame from one slice to the next.
    if (SceneRenderBudget* budget = options.progress) {
      budget->visitCounter = 0;
      budget->drawnThisSlice = 0;
      budget->invocationCounter = 0;
      budget->deadline = std::chrono::steady_clock::now() + kSliceDuration;
    }
    try {
      renderProjected(pass, drawing, AffineFunction2D{}, {}, planes, false, true,
                      drawing.xrefOwnerKey, 0, onlyInstance);
    } catch (const SceneYield&) {
      // Running out of budget is a normal end of the slice: the statistics mark the frame as
      // incomplete, and endFrame below still runs.
      stats.completed = 0;
    }
    stats.viewCacheRebuilds = entityCache_.rebuilds();
    stats.viewCacheHits = entityCache_.hits();
  }
  backend.endFrame();
  return stats;
}

// Draws one drawing at a placement: native entities and block instances first, then semantic
// leaves, then references. The stacks built here are handed on by pointer, so the visit must not
// outlive this call.
void CoreSceneRenderer::renderProjected(ScenePass& pass, const Document& drawing,
                                        const AffineFunction2D& placement,
                                        std::span<const ClipStackEntry> clips,
                                        std::span<const ClippingPlaneStackEntry> planes,
                                        bool nested, bool expandReferences, std::uint64_t ownerId,
                                        std::uint64_t depth, std::uint64_t onlyInstance) {
  const Aabb2 localView = localViewBox(placement, pass.frame.viewRect);
  if (!localView.isValid()) return;
  const ClipStack clipStack = buildClipStack(clips);
  const ClippingPlaneStack planeStack = buildClippingPlaneStack(planes);
  // An empty stack becomes null, which lets the visits skip the test altogether.
  const ClipStack* clipStackInUse = clipStack.entries.empty() ? nullptr : &clipStack;
  const ClippingPlaneStack* planeStackInUse = planeStack.planes.empty() ? nullptr : &planeStack;

  const bool plotStyles = pass.options.overridePlotStyles != 0 ? pass.options.plotStylesEnabled != 0
                                                               : drawing.plotStyleDisplay != 0;
  // The option holds back native entities of the top drawing only; at a depth above 0 they are
  // drawn regardless.
  const bool drawNative = pass.options.drawNativeEntities != 0 || depth > 0;
  SelectionProbe probe(drawing);
  const NativeVisit visit{drawing,
                          placement,
                          clipStackInUse,
                          planeStackInUse,
                          paperLayerOf(drawing, pass.options),
                          nested,
                          localView,
                          drawNative && !nested ? &selectedCache_.get(drawing) : nullptr,
                          plotStyles,
                          clips,
                          cullingMarginBox(pass.frame, drawing.plotStyles, plotStyles),
                          probe};
  // With a single instance asked for, the drawing's other entities, its leaves and its references
  // are left out.
  if (onlyInstance != 0) {
    traverseInstance(pass, visit, onlyInstance, localView, 0.0);
    return;
  }
  if (drawNative) drawNativeContent(pass, visit);
  if (drawing.semanticStore && (pass.options.drawSemanticLeaves != 0 || depth > 0)) {
    drawSemanticLeaves(pass, visit);
  }
  if (pass.options.drawReferences == 0) return;
  if (drawing.activeXrefRegistry()) {
    expandXrefs(pass, drawing, placement, localView, clips, planes, expandReferences, ownerId,
                depth);
  } else {
    expandLegacyLinks(pass, drawing, placement, localView, clips, planes, expandReferences, depth);
  }
}

// Works in one of two ways. Immediate mode draws entities as the query returns them and then the
// instances. Deferred mode first gathers both in a draw list, which can be sorted by handle and
// replayed by a later slice.
void CoreSceneRenderer::drawNativeContent(ScenePass& pass, const NativeVisit& visit) {
  const Document& drawing = visit.drawing;
  const Aabb2& localView = visit.localView;
  DrawListCacheEntry localEntry;
  // In a budgeted frame the nth call takes the nth stored list. The counter restarts at 0 in each
  // slice, so a drawing finds its own list again as long as the calls come in the same order.
  DrawListCacheEntry& entry =
      pass.options.progress != nullptr
          ? pass.options.progress->drawLists[pass.options.progress->invocationCounter++]
          : localEntry;
  GeometryStore& store = queryableStore(drawing);
  // A completed entry keeps its ids, so later slices neither repeat the query nor see another
  // order.
  if (entry.complete == 0) store.queryEntitiesInBounds(localView, entry.entityIds);
  pass.stats.nativeCandidates += entry.entityIds.size();
  // The flags must be brought up to date before hasVisibleWipeouts is read on the next line.
  store.refreshContentFlags();
  // A wipeout covers what was drawn before it, so its place among entities and instances matters.
  const bool sortByHandle = store.hasVisibleWipeouts != 0;
  const bool deferred = sortByHandle || pass.options.progress != nullptr;

  if (entry.complete == 0) {
    if (deferred) {
      entry.drawList.clear();
      entry.drawList.reserve(entry.entityIds.size());
      for (std::uint64_t i = 0; i < entry.entityIds.size(); ++i) {
        const std::uint64_t id = entry.entityIds[i];
        if (!drawing.isEntityVisible(id)) continue;
        // The index points into entityIds, not into the draw list; the two differ once an
        // invisible entity has been skipped. The last field, 0 here and 1 for instances, tells
        // which array the index belongs to.
        entry.drawList.push_back({static_cast<std::int64_t>(drawing.store.entityHandle(id)), i, 0});
      }
    } else {
      for (const std::uint64_t id : entry.entityIds)
        visitNativeEntity(pass, visit, id);
    }
    entry.instanceHits.clear();
    for (const ui::InstanceBox& hit : instanceCache_.query(drawing.blocks, localView)) {
      entry.instanceHits.push_back({hit.id, hit.worldBox});
    }
    // Immediate mode hands each instance hit straight to the block traversal; deferred mode
    // queues it in handle order with the entities.
    for (std::uint64_t i = 0; i < entry.instanceHits.size(); ++i) {
      if (deferred) {
        entry.drawList.push_back({instanceSortKey(drawing, entry.instanceHits[i].id), i, 1});
      } else {
        traverseInstance(pass, visit, entry.instanceHits[i].id, localView, 0.0);
      }
    }
  }
  if (!deferred) return;
  if (sortByHandle && entry.complete == 0) {
    // An instance with handle 0x20 moves ahead of an entity with handle 0x30, although entities
    // were queued first. The stable sort keeps the queued order for equal keys. Without wipeouts
    // the list stays unsorted, in the order immediate mode uses.
    std::stable_sort(
        entry.drawList.begin(), entry.drawList.end(),
        [](const DrawRecord& a, const DrawRecord& b) { return a.sortKey < b.sortKey; });
  }
  // Set before the first visit, because a visit may throw SceneYield and the next slice must find
  // the list finished.
  entry.complete = 1;
  // The query and the sort may have used up the slice's time, so the clock starts again as long as
  // nothing has been drawn.
  if (SceneRenderBudget* budget = pass.options.progress; budget && budget->drawnThisSlice == 0) {
    budget->deadline = std::chrono::steady_clock::now() + kSliceDuration;
  }
  for (const DrawRecord& record : entry.drawList) {
    if (record.isInstance != 0) {
      traverseInstance(pass, visit, entry.instanceHits[record.index].id, localView, 0.0);
    } else {
      visitNativeEntity(pass, visit, entry.entityIds[record.index]);
    }
  }
}

// Needs a drawing with a semantic store, which renderProjected checks before the call. Both walks
// feed the same visitor and differ only in the order of the leaves.
void CoreSceneRenderer::drawSemanticLeaves(ScenePass& pass, const NativeVisit& visit) {
  const DwgSemanticStore& store = *visit.drawing.semanticStore;
  const DwgLeafVisitor visitor = [&](const DwgSemanticLeafView& leaf) {
    visitSemanticLeaf(pass, visit, leaf);
  };
  // Wipeouts hide what lies below them only when leaves arrive in draw order.
  if (store.hasVisibleWipeoutIn(visit.localView)) {
    store.visitVisibleInDrawOrder(visit.localView, visitor, 0.0);
  } else {
    store.visitVisible(visit.localView, visitor, 0.0);
  }
}

// Applies the cheaper tests first and resolves the style only for an entity that passed the paper
// layer, plane and clip tests.
void CoreSceneRenderer::visitNativeEntity(ScenePass& pass, const NativeVisit& visit,
                                          std::uint64_t id) {
  // This return comes before the visit is counted, so the option must not change between the
  // slices of one frame.
  if (pass.options.instancesOnly != 0 && !visit.nested) return;
  if (!pass.admitVisit()) return;
  const Document& drawing = visit.drawing;
  // Immediate mode passes ids straight from the bounds query, so visibility has to be tested here
  // too.
  if (!drawing.isEntityVisible(id)) return;
  const EntityStyle* style = drawing.store.entityStyle(id);
  if (visit.paperLayer && style && static_cast<std::uint32_t>(style->layerId) == *visit.paperLayer)
    return;
  const Aabb2 box = forwardBox(queryableStore(drawing).entityBounds(id), visit.placement);
  if (visit.planeStack != nullptr && !visit.planeStack->boxMayBeVisible(box)) return;
  if (visit.clipStack != nullptr && !visit.clipStack->boxMayBeVisible(box)) return;
  // The selection set is null in nested drawings, whose entities therefore never show as selected.
  const bool selected = visit.selected != nullptr && visit.selected->contains(id);
  // The conditional yields a temporary copy in both cases, and binding it to the reference keeps
  // it alive to the end of the method. An entity without a style gets the default one.
  const EntityStyle& own = style != nullptr ? *style : EntityStyle{};
  // The memo holds the style's layer, so testing it here costs no lookup of its own.
  const ResolvedStyleEntry& resolved = pass.styles.resolve(drawing, own, visit.plotStyles);
  const LayerRecord* layer = resolved.layer;
  // A frozen layer shows nothing, as block content and drawing leaves on it show nothing.
  if (layer != nullptr && layer->isFrozen) return;
  // A plot is stricter than the screen: an entity whose layer record is missing is left out of a
  // plot but still drawn on the canvas.
  if (pass.options.plotMode != 0 && (layer == nullptr || !layer->isOn || !layer->isPlottable))
    return;
  const PrimitiveStyle primitiveStyle = internal::primitiveStyleOf(
      resolved.resolved, selected,
      (own.flags & kStyleNotEditable) != 0 || (layer != nullptr && layer->isLocked),
      visit.nested || (own.flags & kStyleReferenceContent) != 0);
  // This is the key visitComponent computes, with an instance of 0, so an entity drawn directly
  // does not share the key formed for it inside an instance.
  const std::uint64_t t = id + 0x9e3779b97f4a7c15ull;
  const std::uint64_t key = t ^ ((t << 7) + (t >> 3) + 0xbf58476d1ce4e5b9ull);
  emitEntityPrimitives({drawing, id, visit.placement, pass.backend, primitiveStyle,
                        visit.plotStyles, &pass.options, &visit.localView, &hatchCache_, key,
                        visit.clipStack, visit.planeStack, nullptr, &resolved.resolved,
                        pass.frame.viewRect.maxY - pass.frame.viewRect.minY,
                        pass.frame.unitsPerPixel});
  ++pass.stats.nativeDrawn;
}

}  // namespace kv::render
