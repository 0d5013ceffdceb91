// Block instances expanded through their nested definitions by the shared block leaf walk, and
// the visit that culls, styles and emits each entity component.
#include <span>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/entity_emission.h"
#include "render/core/internal/entity_emission_detail.h"
#include "render/core/internal/scene_pass.h"
#include "render/core/scene_boxes.h"
#include "text/linetypes/block_member_style.h"

namespace kv::render {
namespace {

// Names the kinds whose bounds are not trusted for the margin test in visitComponent.
bool isDimensionOrText(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(EntityKind::kDimension) ||
         kind == static_cast<std::uint8_t>(EntityKind::kText);
}

}  // namespace

// The view must be in the coordinates of the visited drawing, not the world, since the walk
// compares it with block content before visit.placement is applied. Each leaf that the walk lets
// through ends in visitComponent.
void CoreSceneRenderer::traverseInstance(ScenePass& pass, const NativeVisit& visit,
                                         std::uint64_t instanceId, const Aabb2& view,
                                         double minimumExtent) {
  walkCulledInstanceLeaves(visit.drawing.blocks, instanceId, {view, minimumExtent},
                           [&](const BlockLeaf& leaf) { visitComponent(pass, visit, leaf); });
}

void CoreSceneRenderer::visitComponent(ScenePass& pass, const NativeVisit& visit,
                                       const BlockLeaf& component) {
  // The visit is counted before the other tests, so a leaf that is culled later still takes its
  // number and a resumed slice counts the same way.
  if (!pass.admitVisit()) return;
  const Document& drawing = visit.drawing;
  const EntityStyle* own = drawing.store.entityStyle(component.entityId);
  if (!drawing.isInWorkingScope(component.instanceId) || own == nullptr ||
      (own->flags & kStyleInvisible) != 0)
    return;
  // Visibility was tested on the entity's own style; layer, flags and look are taken from the
  // style resolved for this leaf from here on.
  const EntityStyle shown = blockLeafStyle(*own, drawing.blocks, component, drawing.layers);
  const EntityStyle* style = &shown;
  const auto layerId = static_cast<std::uint32_t>(style->layerId);
  if (visit.paperLayer && *visit.paperLayer == layerId) return;
  const LayerRecord* layer = drawing.layers.findById(layerId);
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  if (pass.options.plotMode != 0 && !layer->isPlottable) return;

  // Entity coordinates go through the leaf's placement first and then through the drawing's
  // placement into the world.
  const AffineFunction2D world = AffineFunction2D::compose(visit.placement, component.placement);
  const Aabb2 box =
      forwardBox(const_cast<GeometryStore&>(drawing.store).entityBounds(component.entityId), world);
  // A dimension's or text's box may leave out text that still reaches into the view.
  if (!isDimensionOrText(drawing.store.entityKind(component.entityId)) && box.isValid() &&
      !box.intersects(visit.marginBox)) {
    return;
  }
  if (visit.planeStack != nullptr && !visit.planeStack->boxMayBeVisible(box)) return;
  if (visit.clipStack != nullptr && !visit.clipStack->boxMayBeVisible(box)) return;

  // The visit's clips are copied as they are, being in world coordinates already. The leaf's clips
  // are relative to the drawing and need visit.placement composed in front, or they would cut at
  // the wrong place in a referenced drawing.
  std::vector<ClipStackEntry> entries(visit.clips.begin(), visit.clips.end());
  for (const ClipStackEntry& entry :
       std::span<const ClipStackEntry>(component.clipStack, component.clipCount)) {
    entries.push_back({entry.boundary, AffineFunction2D::compose(visit.placement, entry.placement),
                       entry.ownerId});
  }
  // This stack holds both sets of clips, so it replaces visit.clipStack when the entity is
  // emitted.
  const ClipStack clipStack = buildClipStack(entries);
  if (!clipStack.entries.empty() && !clipStack.boxMayBeVisible(box)) return;

  Aabb2 componentView = Aabb2::empty();
  // A placement without an inverse, such as one with a scale of 0, cannot carry the view back into
  // entity coordinates; the emitter then gets a null view box.
  const bool hasView = world.inverse().has_value();
  if (hasView) componentView = localViewBox(world, pass.frame.viewRect);

  const ResolvedStyleEntry& resolved = pass.styles.resolve(drawing, *style, visit.plotStyles);
  const PrimitiveStyle primitiveStyle = internal::primitiveStyleOf(
      resolved.resolved, visit.probe.insideSelectedBlock(component.entityId, component.instanceId),
      visit.probe.instanceLocked(component.instanceId) || (style->flags & kStyleNotEditable) != 0 ||
          layer->isLocked,
      visit.nested || (style->flags & kStyleReferenceContent) != 0);
  const std::uint64_t instance = component.instanceId;
  // The key mixes entity and instance, so one entity shown by two instances gets different keys
  // for its hatches. Unsigned overflow wraps by definition and does no harm here.
  const std::uint64_t h =
      component.entityId + (instance << 6) + (instance >> 2) + 0x9e3779b97f4a7c15ull;
  const std::uint64_t key = h ^ ((h << 7) + instance + (h >> 3) + 0xbf58476d1ce4e5b9ull);
  emitEntityPrimitives({drawing, component.entityId, world, pass.backend, primitiveStyle,
                        visit.plotStyles, &pass.options, hasView ? &componentView : nullptr,
                        &hatchCache_, key, &clipStack, visit.planeStack, component.attributeValue,
                        &resolved.resolved, pass.frame.viewRect.maxY - pass.frame.viewRect.minY,
                        pass.frame.unitsPerPixel});
  ++pass.stats.componentsDrawn;
}

}  // namespace kv::render
