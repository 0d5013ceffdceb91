// The prepared selectability test of area selections.
#include "commands/selection/internal/selectable_entities.h"

#include "document/document.h"

namespace kv::selection_internal {

SelectableEntities::SelectableEntities(Document& document)
    : document_(document), workingSetActive_(document.isolationActive != 0) {
  if (workingSetActive_)
    workingSet_ = IdSet(document.isolatedEntities.begin(), document.isolatedEntities.end());
}

bool SelectableEntities::operator()(std::uint64_t id) {
  const GeometryStore::EntityTraits traits = document_.store.entityTraits(id);
  if (traits.kind == EntityKind::kAbsent || traits.hiddenWipeout != 0) return false;
  if ((traits.styleFlags & kStyleNotShownAlone) != 0) return false;
  if (!isLayerShown(traits.layerId)) return false;
  return !workingSetActive_ || workingSet_.contains(id);
}

bool SelectableEntities::isLayerShown(std::int32_t layerId) {
  if (layerKnown_ && layerId == lastLayer_) return lastLayerShown_;
  const LayerRecord* layer = document_.layers.findById(static_cast<std::uint32_t>(layerId));
  layerKnown_ = true;
  lastLayer_ = layerId;
  lastLayerShown_ = layer != nullptr && layer->isOn && !layer->isFrozen;
  return lastLayerShown_;
}

}  // namespace kv::selection_internal
