// Selection by display colour and by layer.
#include "commands/selection/color_layer_selection.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/selection/block_content_walks.h"
#include "commands/selection/internal/selectable_entities.h"
#include "commands/selection/internal/selection_scope.h"
#include "commands/selection/internal/visited_leaves.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"

namespace kv {
namespace {

using selection_internal::isPromotedWholeSource;
using selection_internal::SelectableEntities;
using selection_internal::visitedLeafReference;
using selection_internal::VisitedLeaves;

// Drops the top byte before colours are compared, so 0xFF112233 and 0x00112233 both count as
// 0x112233.
constexpr std::uint32_t kRgbMask = 0xFFFFFF;

// What an entity without a style is drawn with.
EntityStyle unstyledEntity() {
  EntityStyle style;
  style.color = 0xFFFFFF;
  style.layerId = 0;
  // With the by-layer colour flag set, displayColor goes to layer 0 and does not read the white
  // above; without a record for layer 0 such an entity has no colour.
  style.flags = kStyleColorByLayer | kStyleLinetypeByLayer;
  style.linetypeScale = 1.0f;
  return style;
}

std::optional<std::uint32_t> displayColor(const Document& document, const EntityStyle& style) {
  if ((style.flags & kStyleColorByLayer) == 0) return style.color & kRgbMask;
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style.layerId));
  // A missing layer gives no colour, with no fallback to style.color, so the entity can neither
  // serve as a reference nor match one.
  if (layer == nullptr) return std::nullopt;
  return layer->color & kRgbMask;
}

// A null style matches no layer, layer 0 included; the style from unstyledEntity serves the colour
// lookup only.
bool onLayer(const EntityStyle* style, std::uint32_t layerId) {
  return style != nullptr && static_cast<std::uint32_t>(style->layerId) == layerId;
}

// The layer selection during BLOCKEDIT: the edited definition's entity components on the layer,
// in component order.
void selectEditedComponentsOnLayer(Document& document, std::uint64_t instanceId,
                                   std::uint32_t layerId) {
  // The instance leads to its definition. If either is gone, nothing is selected and the selection
  // stays as selectObjectsOnLayer cleared it.
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  if (instance == nullptr) return;
  const BlockDefinition* definition = document.blocks.findDefinition(instance->definitionId);
  if (definition == nullptr) return;
  std::vector<std::uint64_t> ids;
  for (const BlockComponent& component : definition->components) {
    if (component.kind != kBlockComponentEntity) continue;
    const std::uint64_t id = component.entityId;
    // Only presence in the store and the layer are checked here; SelectableEntities, which filters
    // entities outside BLOCKEDIT, is not consulted.
    if (document.store.containsEntity(id) && onLayer(document.store.entityStyle(id), layerId))
      ids.push_back(id);
  }
  document.setEntitySelection(std::move(ids));
}

// The visible leaves on the layer; a leaf met again under the same source, leaf id and key
// (another primitive of the same occurrence) widens the entry already selected.
void selectLeavesOnLayer(Document& document, std::uint32_t layerId) {
  // Dereferenced without a check, so the caller must have made sure that the drawing has a
  // semantic store.
  const DwgSemanticStore& store = *document.semanticStore;
  if (!store.worldBounds().isValid()) return;
  // The values are positions in the selection, not pointers, because push_back may move the
  // elements.
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, std::size_t> held;
  std::vector<DwgSemanticSelectionRef>& selected = document.selectedSemantic;
  store.visitVisible(
      store.worldBounds(),
      [&](const DwgSemanticLeafView& leaf) {
        if (isPromotedWholeSource(document, leaf)) return;
        // The null test has to come before the style is read on the next line; a leaf without
        // valid bounds is dropped too, as it could not widen an entry.
        if (leaf.primitive == nullptr || !leaf.bounds.isValid()) return;
        if (static_cast<std::uint32_t>(leaf.primitive->style.layerId) != layerId) return;
        const DwgSemanticSelectionRef ref = visitedLeafReference(leaf);
        // The size is read before the push, so it is the index the new entry will get. With three
        // entries held, a new leaf is recorded as 3 and stored at selected[3]; its next primitive
        // finds 3 and only widens that entry's box.
        const auto [entry, added] =
            held.try_emplace({ref.sourceId, ref.leafId, ref.leafKey}, selected.size());
        if (added) {
          selected.push_back(ref);
        } else {
          selected[entry->second].bounds.include(ref.bounds);
        }
      },
      0.0);
}

}  // namespace

std::optional<std::uint32_t> resolvedEntityColor(const Document& document, std::uint64_t id) {
  // Tested first so that a null style below can only mean an entity without a style, not a missing
  // entity.
  if (!document.store.containsEntity(id)) return std::nullopt;
  const EntityStyle* style = document.store.entityStyle(id);
  return displayColor(document, style != nullptr ? *style : unstyledEntity());
}

std::optional<ColorSelectionResult> selectByResolvedColor(Document& document,
                                                          std::uint64_t referenceId) {
  if (referenceId == 0) return std::nullopt;
  const std::optional<std::uint32_t> color = resolvedEntityColor(document, referenceId);
  if (!color) return std::nullopt;
  ColorSelectionResult result{*color, {}};
  SelectableEntities selectable(document);
  for (const std::uint64_t id : document.store.entityIds()) {
    // Candidates whose by-layer layer is missing have no colour and are passed over.
    if (selectable(id) && resolvedEntityColor(document, id) == color)
      result.selection.entityIds.push_back(id);
  }
  return result;
}

// Works in two passes: the first finds the reference leaf near its bounds and takes its colour,
// the second walks the whole world box and collects the leaves of that colour. A leaf's style
// colour is used directly, without the layer lookup that native entities go through.
std::optional<ColorSelectionResult> selectSemanticByResolvedColor(
    const Document& document, const DwgSemanticSelectionRef& reference) {
  if (!document.semanticStore || reference.sourceId == 0 || !reference.bounds.isValid())
    return std::nullopt;
  const DwgSemanticStore& store = *document.semanticStore;
  // The search box grows by twice the tolerance, and by at least 1e-9 so that a reference of zero
  // width or height still gets a box with some area. A tolerance of 0.5 turns an x range of 10 to
  // 12 into 9 to 13.
  const double pad = std::max(2.0 * reference.tolerance, 1e-9);
  const Aabb2& b = reference.bounds;
  std::optional<std::uint32_t> color;
  store.visitVisible(
      {b.minX - pad, b.minY - pad, b.maxX + pad, b.maxY + pad},
      [&](const DwgSemanticLeafView& leaf) {
        // The callback cannot stop the visit, so testing color first lets the first matching leaf
        // win and makes the later calls return at once.
        if (color || isPromotedWholeSource(document, leaf) || leaf.primitive == nullptr) return;
        // Source and leaf id identify the reference; its leafKey takes no part in the match.
        if (leaf.reference == reference.sourceId && leaf.instanceKey == reference.leafId)
          color = leaf.primitive->style.color & kRgbMask;
      },
      0.0);
  if (!color) return std::nullopt;
  ColorSelectionResult result{*color, {}};
  // Without a valid world box there is nothing to walk, and the result carries the colour with no
  // leaves.
  if (!store.worldBounds().isValid()) return result;
  VisitedLeaves found;
  store.visitVisible(
      store.worldBounds(),
      [&](const DwgSemanticLeafView& leaf) {
        if (isPromotedWholeSource(document, leaf) || leaf.primitive == nullptr) return;
        // The first entry of a leaf stays as it was found.
        if ((leaf.primitive->style.color & kRgbMask) == *color)
          found.add(visitedLeafReference(leaf));
      },
      0.0);
  result.selection.semanticRefs = found.take();
  return result;
}

void selectObjectsOnLayer(Document& document, std::uint32_t layerId) {
  // Clearing comes first so that the early returns below leave an empty selection, not the
  // previous one.
  document.clearSelection();
  const LayerRecord* layer = document.layers.findById(layerId);
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  if (const std::uint64_t editInstance = document.activeBlockEditInstance(); editInstance != 0) {
    selectEditedComponentsOnLayer(document, editInstance, layerId);
    return;
  }
  std::vector<std::uint64_t> entities;
  SelectableEntities selectable(document);
  for (const std::uint64_t id : document.store.entityIds()) {
    if (onLayer(document.store.entityStyle(id), layerId) && selectable(id)) entities.push_back(id);
  }
  document.setEntitySelection(std::move(entities));
  std::vector<std::uint64_t> instances;
  // Only the children of 0 are candidates; a use of the layer in a nested block selects the
  // top-level instance that holds it.
  for (const std::uint64_t id : document.blocks.childInstances(0)) {
    if (document.isInWorkingScope(id) && blockContentUsesLayer(document, id, layerId))
      instances.push_back(id);
  }
  document.setInstanceSelection(std::move(instances));
  // selectLeavesOnLayer relies on this test, and it appends to selectedSemantic, so it also relies
  // on the clearing at the top.
  if (document.semanticStore) selectLeavesOnLayer(document, layerId);
}

}  // namespace kv
