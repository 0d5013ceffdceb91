/*
 * Decides from layer state, style flags and the edit overlay which content a selection may
 * consider, and walks the entities of the block being edited. Native entities and imported leaves
 * end in the same layer test, but an entity's style is first looked up in the store while a leaf
 * carries its own. The walk goes from the active instance through its definition to the
 * components. No answer is kept here, so each call reflects the document as it then is.
 */
#include "commands/selection/internal/selection_scope.h"

#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"

namespace kv::selection_internal {
namespace {

bool isShownLayer(const Document& document, std::int64_t layerId) {
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(layerId));
  return layer != nullptr && layer->isOn && !layer->isFrozen;
}

}  // namespace

bool isContentShown(const Document& document, std::uint64_t entityId) {
  const EntityStyle* style = document.store.entityStyle(entityId);
  return style != nullptr && (style->flags & kStyleInvisible) == 0 &&
         isShownLayer(document, style->layerId);
}

void forEachShownEditComponent(
    Document& document,
    const std::function<void(std::uint64_t entityId, const AffineFunction2D& world)>& visit) {
  const std::uint64_t instanceId = document.activeBlockEditInstance();
  if (instanceId == 0) return;
  const BlockInstance* instance = document.blocks.findInstance(instanceId);
  if (instance == nullptr) return;
  const BlockDefinition* definition = document.blocks.findDefinition(instance->definitionId);
  if (definition == nullptr) return;
  const AffineFunction2D world = document.blocks.instanceWorldTransform(instanceId);
  // The visitor must not add or remove components of this definition, as the loop is still running
  // over them.
  for (const BlockComponent& component : definition->components) {
    if (component.kind != kBlockComponentEntity) continue;
    const std::uint64_t id = component.entityId;
    if (document.store.containsEntity(id) && isContentShown(document, id)) visit(id, world);
  }
}

bool isLeafLayerShown(const Document& document, const DwgSemanticPrimitive& primitive) {
  return isShownLayer(document, primitive.style.layerId);
}

bool isPromotedWholeSource(const Document& document, const DwgSemanticLeafView& leaf) {
  // A placed occurrence has a key that is not zero and so fails before the overlay is asked.
  return leaf.instanceKey == 0 && leaf.rootKey == 0 &&
         document.dwgEditOverlay.contains(leaf.reference);
}

}  // namespace kv::selection_internal
