// Block instances expanded through their nested definitions into entity components, with the
// clips of instances and nested inserts collected on the way down.
#include <algorithm>

#include "commands/selection/selection_probe.h"
#include "core/blocks/block_records.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/entity_emission.h"
#include "render/core/internal/scene_pass.h"
#include "render/core/scene_boxes.h"
#include "render/core/view_boxes.h"

namespace kv::render {
namespace {

constexpr std::uint64_t kMaxBlockDepth = 64;
constexpr std::uint64_t kNestedClipTag = std::uint64_t{1} << 63;

// Whether a kept-inside clip of the list lies wholly away from the box.
bool clippedAway(std::span<const ClipStackEntry> clips, const Aabb2& box) {
  if (clips.empty()) return false;
  const ClipStack stack = buildClipStack(clips);
  if (stack.withinBudget == 0) return false;
  return std::any_of(stack.entries.begin(), stack.entries.end(), [&](const PreparedClipEntry& e) {
    return e.inverted == 0 && e.bounds.isValid() && !e.bounds.intersects(box);
  });
}

bool isDimensionOrText(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(EntityKind::kDimension) ||
         kind == static_cast<std::uint8_t>(EntityKind::kText);
}

}  // namespace

void CoreSceneRenderer::traverseInstance(ScenePass& pass, const NativeVisit& visit,
                                         std::uint64_t instanceId, const Aabb2& view,
                                         double minimumExtent) {
  if (!view.isValid()) return;
  const BlockTree& tree = visit.drawing.blocks;
  const BlockInstance* instance = tree.findInstance(instanceId);
  if (instance == nullptr) return;
  InstanceTraversal state{pass, visit, {}, {}, view, std::max(minimumExtent, 0.0)};
  state.clips.reserve(8);
  const AffineFunction2D placement = instance->parentInstanceId != 0
                                         ? tree.instanceWorldTransform(instanceId)
                                         : instance->placement;
  expandInstance(state, instance->definitionId, instanceId, placement, instance->attributeValues,
                 0);
}

void CoreSceneRenderer::expandInstance(InstanceTraversal& state, std::uint32_t definitionId,
                                       std::uint64_t instanceId,
                                       const AffineFunction2D& placement,
                                       std::span<const BlockAttributeValue> overrides,
                                       std::uint64_t depth) {
  if (depth > kMaxBlockDepth) return;
  if (std::find(state.path.begin(), state.path.begin() + static_cast<std::ptrdiff_t>(depth),
                definitionId) != state.path.begin() + static_cast<std::ptrdiff_t>(depth)) {
    return;
  }
  const BlockTree& tree = state.visit.drawing.blocks;
  const BlockDefinition* definition = tree.findDefinition(definitionId);
  if (definition == nullptr) return;
  const std::size_t clipLength = state.clips.size();
  const BlockInstance* instance = tree.findInstance(instanceId);
  if (instance != nullptr && instance->clip.isActive() &&
      (state.clips.empty() || state.clips.back().ownerId != instanceId)) {
    state.clips.push_back({&instance->clip, placement, instanceId});
  }
  const bool movedByOverride = std::any_of(overrides.begin(), overrides.end(),
                                           [](const auto& o) { return o.hasPlacement != 0; });
  if (!movedByOverride) {
    const Aabb2 box = ui::definitionWorldBox(*definition, placement);
    if (box.isValid()) {
      const double larger = std::max(box.maxX - box.minX, box.maxY - box.minY);
      if (!box.intersects(state.view) || clippedAway(state.clips, box) ||
          (state.minimumExtent > 0.0 && state.minimumExtent >= larger)) {
        state.clips.resize(clipLength);
        return;
      }
    }
  }
  state.path[depth] = definitionId;
  for (const BlockComponent& component : definition->components) {
    if (component.kind == kBlockComponentNestedInsert && component.definitionId != 0) {
      const std::size_t before = state.clips.size();
      const std::uint64_t childId = tree.findChildInstance(instanceId, component.componentId);
      const BlockInstance* child = childId != 0 ? tree.findInstance(childId) : nullptr;
      const AffineFunction2D composed = AffineFunction2D::compose(
          placement, child != nullptr ? child->placement : component.placement);
      if (component.clip.isActive()) {
        state.clips.push_back({&component.clip, composed, component.componentId | kNestedClipTag});
      }
      if (child != nullptr) {
        expandInstance(state, child->definitionId, childId, composed, child->attributeValues,
                       depth + 1);
      } else {
        expandInstance(state, component.definitionId, instanceId, composed,
                       component.attributeValues, depth + 1);
      }
      state.clips.resize(before);
    } else if (component.kind == kBlockComponentEntity && component.entityId != 0) {
      ComponentView view{component.entityId, instanceId, component.componentId, placement,
                         nullptr, state.clips};
      if (!component.attributeTag.empty()) {
        const auto match = std::find_if(overrides.begin(), overrides.end(), [&](const auto& o) {
          return o.tag == component.attributeTag;
        });
        if (match != overrides.end()) {
          if (match->hasPlacement != 0) {
            view.placement = AffineFunction2D::compose(placement, match->placement);
          }
          view.textOverride = &match->value;
        }
      }
      visitComponent(state.pass, state.visit, view);
    }
  }
  state.clips.resize(clipLength);
}

void CoreSceneRenderer::visitComponent(ScenePass& pass, const NativeVisit& visit,
                                       const ComponentView& component) {
  if (!pass.admitVisit()) return;
  const Document& drawing = visit.drawing;
  const EntityStyle* style = drawing.store.entityStyle(component.entityId);
  if (!drawing.isInWorkingScope(component.instanceId) || style == nullptr) return;
  const auto layerId = static_cast<std::uint32_t>(style->layerId);
  if (visit.paperLayer && *visit.paperLayer == layerId) return;
  const LayerRecord* layer = drawing.layers.findById(layerId);
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  if (pass.options.plotMode != 0 && !layer->isPlottable) return;

  const AffineFunction2D world = AffineFunction2D::compose(visit.placement, component.placement);
  const Aabb2 box = forwardBox(
      const_cast<GeometryStore&>(drawing.store).entityBounds(component.entityId), world);
  // A dimension's or text's box may leave out text that still reaches into the view.
  if (!isDimensionOrText(drawing.store.entityKind(component.entityId)) && box.isValid() &&
      !box.intersects(visit.marginBox)) {
    return;
  }
  if (visit.planeStack != nullptr && !visit.planeStack->boxMayBeVisible(box)) return;
  if (visit.clipStack != nullptr && !visit.clipStack->boxMayBeVisible(box)) return;

  std::vector<ClipStackEntry> entries(visit.clips.begin(), visit.clips.end());
  for (const ClipStackEntry& entry : component.clips) {
    entries.push_back(
        {entry.boundary, AffineFunction2D::compose(visit.placement, entry.placement),
         entry.ownerId});
  }
  const ClipStack clipStack = buildClipStack(entries);
  if (!clipStack.entries.empty() && !clipStack.boxMayBeVisible(box)) return;

  Aabb2 componentView = Aabb2::empty();
  const bool hasView = world.inverse().has_value();
  if (hasView) componentView = localViewBox(world, pass.frame.viewRect);

  const PrimitiveStyle primitiveStyle = buildPrimitiveStyle(
      drawing, component.entityId,
      visit.probe.insideSelectedBlock(component.entityId, component.instanceId),
      visit.probe.instanceLocked(component.instanceId), visit.nested, visit.plotStyles);
  const std::uint64_t instance = component.instanceId;
  const std::uint64_t h = component.entityId + (instance << 6) + (instance >> 2) +
                          0x9e3779b97f4a7c15ull;
  const std::uint64_t key = h ^ ((h << 7) + instance + (h >> 3) + 0xbf58476d1ce4e5b9ull);
  emitEntityPrimitives({drawing, component.entityId, world, pass.backend, primitiveStyle,
                        visit.plotStyles, &pass.options, hasView ? &componentView : nullptr,
                        &hatchCache_, key, &clipStack, visit.planeStack,
                        component.textOverride});
  ++pass.stats.componentsDrawn;
}

}  // namespace kv::render
