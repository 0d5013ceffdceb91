// The filter of a snapshot: validation, result cache, chunk pruning and the chunk scan.
#pragma once

#include <cstdint>
#include <vector>

#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb::detail {

struct State;

// Ids of the live rows whose cell in the column compares with the value, ascending, each once.
std::vector<std::uint64_t> runFilter(const State& state, std::uint64_t column, Compare compare,
                                     const Value& value, const QueryOptions& options);

}  // namespace kalvdb::detail
