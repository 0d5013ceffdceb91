// The extent and layer actions over the block leaf walk.
#include "commands/selection/block_content_walks.h"

#include <functional>
#include <span>

#include "commands/selection/entity_area_tests.h"
#include "commands/selection/hit_testing.h"
#include "document/document.h"

namespace kv {

void BlockExtentVisitor::operator()(const BlockLeaf& leaf) {
  const EntityStyle* style = document.store.entityStyle(leaf.entityId);
  if (style == nullptr) return;
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style->layerId));
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  bounds.include(transformBox(document.store.entityBounds(leaf.entityId), leaf.placement));
}

void BlockBoundsVisitor::operator()(const BlockLeaf& leaf) {
  if (hit) return;
  const EntityStyle* style = document.store.entityStyle(leaf.entityId);
  if (style == nullptr) return;
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(style->layerId));
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  const ClipStack clip =
      buildClipStack(std::span<const ClipStackEntry>(leaf.clipStack, leaf.clipCount));
  hit = entityTouchesBox(document, leaf.entityId, box, leaf.placement, &clip);
}

void BlockLayerVisitor::operator()(const BlockLeaf& leaf) {
  const EntityStyle* style = document.store.entityStyle(leaf.entityId);
  if (style != nullptr && static_cast<std::uint32_t>(style->layerId) == layerId) found = true;
}

Aabb2 blockContentExtent(Document& document, std::uint64_t instanceId) {
  BlockExtentVisitor visitor{document, Aabb2::empty()};
  walkBlockLeaves(document.blocks, instanceId, std::ref(visitor));
  return visitor.bounds;
}

bool blockContentUsesLayer(const Document& document, std::uint64_t instanceId,
                           std::uint32_t layerId) {
  BlockLayerVisitor visitor{document, layerId, false};
  walkBlockLeaves(document.blocks, instanceId, std::ref(visitor));
  return visitor.found;
}

}  // namespace kv
