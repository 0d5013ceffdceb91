// The table of entity traits that area selection reads for every candidate instead of going
// through the id map, rebuilt once per revision of the store.
#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/store/geometry_store.h"
#include "core/store/internal/record_access.h"

namespace kv {
namespace {

// A table is kept while the largest live id stays below this many slots per live entity plus a
// fixed allowance; drawings whose ids were spread by remapping are read through the id map.
constexpr std::uint64_t kSlotsPerLiveEntity = 2;
constexpr std::uint64_t kSlotAllowance = 65536;
// The summary lists the layers while every layer id is at most this.
constexpr std::uint32_t kMaxListedLayerId = 1u << 20;

GeometryStore::EntityTraits traitsOf(const GeometryStore& store, EntityRef ref) {
  GeometryStore::EntityTraits traits;
  const bool live = internal::visitRecordAt(store, ref, [&traits](const auto& record) {
    using Record = std::decay_t<decltype(record)>;
    traits.styleFlags = record.style.flags;
    traits.layerId = record.style.layerId;
    if constexpr (std::is_same_v<Record, SurfaceRecord>)
      traits.hiddenWipeout = record.material.kind == kMaterialHiddenWipeout ? 1 : 0;
  });
  if (live) traits.kind = ref.kind;
  return traits;
}

std::shared_ptr<const GeometryStore::EntityTraitsTable> buildTraitsTable(
    const GeometryStore& store) {
  auto table = std::make_shared<GeometryStore::EntityTraitsTable>();
  table->revision = store.revision;
  std::uint64_t largest = 0;
  for (const auto& [id, ref] : store.entityIndex)
    largest = std::max(largest, id);
  const std::uint64_t live = store.entityIndex.size();
  if (live == 0 || largest / kSlotsPerLiveEntity > live + kSlotAllowance) return table;
  table->byId.resize(largest + 1);
  GeometryStore::EntityTraitsSummary& summary = table->summary;
  std::vector<std::uint8_t> layerSeen;
  std::vector<std::uint32_t> layers;
  bool layersListed = true;
  for (const auto& [id, ref] : store.entityIndex) {
    const GeometryStore::EntityTraits traits = traitsOf(store, ref);
    table->byId[id] = traits;
    summary.anyStyleFlags |= traits.styleFlags;
    if (traits.kind == EntityKind::kAbsent || traits.hiddenWipeout != 0)
      summary.anyAbsentOrHiddenWipeout = true;
    const auto layer = static_cast<std::uint32_t>(traits.layerId);
    if (traits.layerId < 0 || layer > kMaxListedLayerId) {
      layersListed = false;
      continue;
    }
    if (layer >= layerSeen.size()) layerSeen.resize(std::size_t{layer} + 1, 0);
    if (std::exchange(layerSeen[layer], 1) == 0) layers.push_back(layer);
  }
  if (layersListed) summary.layers = std::move(layers);
  return table;
}

}  // namespace

GeometryStore::EntityTraits GeometryStore::entityTraits(std::uint64_t id) {
  if (!traitsTable || traitsTable->revision != revision) traitsTable = buildTraitsTable(*this);
  const std::vector<EntityTraits>& byId = traitsTable->byId;
  if (id < byId.size()) return byId[id];
  // A filled table covers every live id; an empty one stands for a sparse or empty store.
  if (!byId.empty()) return {};
  const auto found = entityIndex.find(id);
  return found == entityIndex.end() ? EntityTraits{} : traitsOf(*this, found->second);
}

const GeometryStore::EntityTraitsSummary& GeometryStore::entityTraitsSummary() {
  if (!traitsTable || traitsTable->revision != revision) traitsTable = buildTraitsTable(*this);
  return traitsTable->summary;
}

void GeometryStore::prefetchEntityTraits(std::uint64_t id) const {
  if (!traitsTable || traitsTable->revision != revision) return;
  if (id < traitsTable->byId.size()) __builtin_prefetch(&traitsTable->byId[id]);
}

}  // namespace kv
