// A drawing's own visible content: top-level entities, the leaves of its block instances and
// its imported DWG content.
#include <optional>

#include "core/blocks/block_leaf_walk.h"
#include "core/blocks/block_tree.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/view/internal/visible_bounds_detail.h"
#include "render/view/visible_bounds.h"

namespace kv::viewfit_detail {
namespace {

// The share of DWG content the robust box keeps, so that a few far strays do not shrink the
// view of the rest.
constexpr double kDenseDwgFraction = 0.985;

// What prints: on, thawed and plottable.
bool layerPlots(const LayerRecord* layer) {
  return layer != nullptr && layer->isOn && !layer->isFrozen && layer->isPlottable;
}

const LayerRecord* layerOf(const Document& document, std::int32_t layerId) {
  return document.layers.findById(static_cast<std::uint32_t>(layerId));
}

// A ray has no end, so its base point stands for it.
Aabb2 rayBaseOrBounds(GeometryStore& store, std::uint64_t id, const Aabb2& bounds) {
  if (store.entityKind(id) != static_cast<std::uint8_t>(EntityKind::kLine)) return bounds;
  const std::optional<LineRecord> line = store.findLine(id);
  if (!line || line->isRay == 0) return bounds;
  Aabb2 base;
  base.expand(line->a);
  return base;
}

Aabb2 measuredBox(const Document& document, std::uint64_t id, bool forPlot) {
  // The bounds cache is the store's own business; measuring changes no record.
  GeometryStore& store = const_cast<GeometryStore&>(document.store);
  const Aabb2 bounds =
      forPlot ? textAwareEntityBounds(document, id, document.textFont) : store.entityBounds(id);
  return rayBaseOrBounds(store, id, bounds);
}

// An attribute shows its instance's value in its definition's text, which may hold other words
// or none at all: it is measured with the value.
Aabb2 attributeValueBox(const Document& document, std::uint64_t id, const std::string& value,
                        bool forPlot) {
  std::optional<TextRecord> text = document.store.findText(id);
  if (!text) return measuredBox(document, id, forPlot);
  text->text = value;
  return forPlot ? textAwareTextBounds(*text, document.textFont) : textRecordBounds(*text);
}

void addTopLevelEntities(const Document& document, bool forPlot, Aabb2& accumulator, bool& found) {
  GeometryStore& store = const_cast<GeometryStore&>(document.store);
  for (const std::uint64_t id : store.entityIds()) {
    // Frozen layers still count here: zoom extents shows what is switched on.
    if (!document.isEntityVisible(id)) continue;
    if (forPlot && !layerPlots(layerOf(document, store.entityStyleOrDefault(id).layerId))) {
      continue;
    }
    accumulateBounds(accumulator, found, measuredBox(document, id, forPlot));
  }
}

// The DWG content's box; true when it ends the measuring.
bool addDwgContent(const Document& document, bool fullExtents, bool forPlot, Aabb2& accumulator,
                   bool& found) {
  const DwgSemanticStore* semantic = document.semanticStore.get();
  if (semantic == nullptr) return false;
  if (forPlot) {
    const Aabb2& overall = semantic->worldBounds();
    if (!overall.isValid()) return false;
    semantic->visitVisible(
        overall,
        [&](const DwgSemanticLeafView& leaf) {
          if (leaf.primitive == nullptr ||
              !layerPlots(layerOf(document, leaf.primitive->style.layerId))) {
            return;
          }
          accumulateBounds(accumulator, found, leaf.bounds);
        },
        0.0);
    return false;
  }
  Aabb2 dwgBox = fullExtents ? semantic->worldBounds() : semantic->denseBounds(kDenseDwgFraction);
  if (!dwgBox.isValid()) dwgBox = semantic->worldBounds();
  if (!dwgBox.isValid()) return false;
  accumulateBounds(accumulator, found, dwgBox);
  return true;
}

}  // namespace

void accumulateBounds(Aabb2& accumulator, bool& found, const Aabb2& box) {
  if (!box.isValid()) return;
  accumulator.include(box);
  found = true;
}

void BlockBoundsWalker::addLeaf(const BlockLeaf& leaf) const {
  const Document& document = *context_.document;
  if (!document.isInWorkingScope(leaf.instanceId)) return;
  const EntityStyle* style = document.store.entityStyle(leaf.entityId);
  if (style == nullptr || (style->flags & kStyleInvisible) != 0) return;
  const LayerRecord* layer = layerOf(document, style->layerId);
  // Unlike top-level entities, block content on a frozen layer is left out.
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  if (context_.forPlot && !layer->isPlottable) return;
  const Aabb2 box =
      leaf.attributeValue != nullptr
          ? attributeValueBox(document, leaf.entityId, *leaf.attributeValue, context_.forPlot)
          : measuredBox(document, leaf.entityId, context_.forPlot);
  if (!box.isValid()) return;
  Aabb2& accumulator = *context_.accumulator;
  for (const Vec2 corner : {Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY},
                            Vec2{box.maxX, box.maxY}, Vec2{box.minX, box.maxY}}) {
    accumulator.expand(leaf.placement.apply(corner));
  }
  *context_.found = true;
}

void addBlockInstanceBounds(const BlockTree& tree, const BlockBoundsContext& context) {
  const BlockBoundsWalker walker(context);
  walkBlockLeaves(tree, 0, [&walker](const BlockLeaf& leaf) { walker.addLeaf(leaf); });
}

Aabb2 ownVisibleBounds(const Document& document, bool fullExtents, bool forPlot) {
  Aabb2 accumulator;
  bool found = false;
  addTopLevelEntities(document, forPlot, accumulator, found);
  addBlockInstanceBounds(document.blocks, {&document, forPlot, &accumulator, &found});
  if (addDwgContent(document, fullExtents, forPlot, accumulator, found)) return accumulator;
  return found ? accumulator : Aabb2::empty();
}

}  // namespace kv::viewfit_detail
