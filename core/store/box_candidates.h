// The candidates of window and crossing boxes, kept by their entity traits as the index finds
// them, and split for a crossing by whether a geometry test can still refuse them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/store/geometry_store.h"

namespace kv {

// Which entities a box query keeps, judged by their traits alone.
struct EntityTraitFilter {
  // Indexed by layer id: non-zero for a layer whose entities are kept; ids beyond it are not.
  std::vector<std::uint8_t> keptLayers;
  // An entity whose style has any of these flags is left out.
  std::uint16_t refusedStyleFlags = 0;

  // Live, not a hidden wipeout, none of the refused flags, on a kept layer.
  bool keeps(const GeometryStore::EntityTraits& traits) const {
    if (traits.kind == EntityKind::kAbsent || traits.hiddenWipeout != 0) return false;
    if ((traits.styleFlags & refusedStyleFlags) != 0) return false;
    const auto layer = static_cast<std::uint64_t>(static_cast<std::uint32_t>(traits.layerId));
    return traits.layerId >= 0 && layer < keptLayers.size() && keptLayers[layer] != 0;
  }

  // Whether every entity the summary stands for is kept.
  bool keepsAll(const GeometryStore::EntityTraitsSummary& summary) const {
    if (!summary.layers || summary.anyAbsentOrHiddenWipeout) return false;
    if ((summary.anyStyleFlags & refusedStyleFlags) != 0) return false;
    return std::all_of(summary.layers->begin(), summary.layers->end(), [&](std::uint32_t layer) {
      return layer < keptLayers.size() && keptLayers[layer] != 0;
    });
  }
};

// The kept live entities whose bounds lie inside the box, borders included, ascending: what
// queryEntitiesWithinBounds finds, less what the filter leaves out.
void queryKeptEntitiesWithinBounds(GeometryStore& store, const Aabb2& box,
                                   const EntityTraitFilter& filter,
                                   std::vector<std::uint64_t>& output);

// The live entities whose bounds meet the box, less those the filter (when given) leaves out,
// split in two ascending lists without common ids: settled holds lines and paths of two or more
// points whose bounds the index found inside the box, so their outline meets it; unsettled holds
// the rest. Both queries rebuild a stale index first and throw the build's errors.
void queryCrossingCandidates(GeometryStore& store, const Aabb2& box,
                             const EntityTraitFilter* filter, std::vector<std::uint64_t>& settled,
                             std::vector<std::uint64_t>& unsettled);

}  // namespace kv
