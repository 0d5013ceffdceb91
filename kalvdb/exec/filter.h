// The filter of a snapshot: validation, result cache, synthetic routes, rule chart, chunk
// pruning and the planned chunk scan.
#pragma once

#include <cstdint>
#include <vector>

#include "kalvdb/exec/planner.h"
#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb::detail {

struct State;

// Which path answered a filter.
enum class FilterPath : std::uint8_t {
  Cache,
  Route,
  Chart,
  Scan,
  Empty,  // a NaN value, or no chunk left after pruning
};

struct FilterReport {
  FilterPath path = FilterPath::Scan;
  std::uint64_t chunksPruned = 0;             // dropped by their summaries
  std::uint64_t chunksDroppedByManifold = 0;  // proven free of the value by their manifolds
  ScanPlan plan;                              // meaningful when path is Scan
};

// Ids of the live rows whose cell in the column compares with the value, ascending, each once.
std::vector<std::uint64_t> runFilter(const State& state, std::uint64_t column, Compare compare,
                                     const Value& value, const QueryOptions& options,
                                     FilterReport* report = nullptr);

}  // namespace kalvdb::detail
