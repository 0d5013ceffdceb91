// Building the spatial index of a large drawing ahead of its first query, off the window thread.
#pragma once

#include <cstddef>

namespace kv {

class Document;

// Below this many entities the first query builds the index fast enough on its own.
inline constexpr std::size_t kSpatialWarmupEntityCount = 50000;

// With at least kSpatialWarmupEntityCount entities, one query over the first entity's bounds,
// which builds a stale index; the answer is dropped.
void warmSpatialIndex(Document& document);

}  // namespace kv
