// The prepared selectability test of area selections.
#include "commands/selection/internal/selectable_entities.h"

#include <algorithm>

#include "document/document.h"

namespace kv::selection_internal {
namespace {

// Layer ids up to this size get a table entry each.
constexpr std::uint32_t kMaxFilterLayerId = 1u << 20;

}  // namespace

// The working set is copied here, so later changes to the isolation do not reach this object, and
// the document must outlive it. Isolation that is active with no entities leaves nothing
// selectable.
SelectableEntities::SelectableEntities(Document& document)
    : document_(document), workingSetActive_(document.isolationActive != 0) {
  if (workingSetActive_)
    workingSet_ = IdSet(document.isolatedEntities.begin(), document.isolatedEntities.end());
}

// Absent entities and style flags are refused before the layer and the working set are looked up.
bool SelectableEntities::operator()(std::uint64_t id) {
  const GeometryStore::EntityTraits traits = document_.store.entityTraits(id);
  if (traits.kind == EntityKind::kAbsent || traits.hiddenWipeout != 0) return false;
  if ((traits.styleFlags & (kStyleNotShownAlone | kStyleInvisible)) != 0) return false;
  if (!isLayerShown(traits.layerId)) return false;
  return !workingSetActive_ || workingSet_.contains(id);
}

bool SelectableEntities::isLayerShown(std::int32_t layerId) {
  // Neighbouring candidates often share a layer, so one remembered answer saves most lookups. The
  // flag is needed because lastLayer_ starts at 0, which could be a real id. A layer switched
  // during the selection may go unnoticed.
  if (layerKnown_ && layerId == lastLayer_) return lastLayerShown_;
  const LayerRecord* layer = document_.layers.findById(static_cast<std::uint32_t>(layerId));
  layerKnown_ = true;
  lastLayer_ = layerId;
  lastLayerShown_ = layer != nullptr && layer->isOn && !layer->isFrozen;
  return lastLayerShown_;
}

std::optional<EntityTraitFilter> SelectableEntities::traitFilter() const {
  if (workingSetActive_) return std::nullopt;
  std::uint32_t largest = 0;
  for (const LayerRecord& layer : document_.layers.records())
    largest = std::max(largest, layer.id);
  if (largest > kMaxFilterLayerId) return std::nullopt;
  EntityTraitFilter filter;
  filter.refusedStyleFlags = kStyleNotShownAlone | kStyleInvisible;
  // The table is indexed by layer id: ids 0, 3 and 7 give eight entries, and the gaps stay 0, so
  // an id without a layer is refused.
  filter.keptLayers.assign(std::size_t{largest} + 1, 0);
  for (const LayerRecord& record : document_.layers.records()) {
    // The record an id finds, should two share it.
    const LayerRecord* layer = document_.layers.findById(record.id);
    filter.keptLayers[record.id] = layer != nullptr && layer->isOn && !layer->isFrozen ? 1 : 0;
  }
  return filter;
}

}  // namespace kv::selection_internal
