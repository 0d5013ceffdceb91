// A read view of one committed state: cells, live row count, schema and filters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb {

namespace detail {
struct State;
}

class Snapshot {
 public:
  explicit Snapshot(std::shared_ptr<const detail::State> state);

  // Live rows of the state.
  std::uint64_t rowCount() const;
  const std::vector<ColumnSpec>& columns() const;

  // Throws out_of_range "missing or deleted row" or "invalid vector subscript".
  Value get(std::uint64_t row, std::uint64_t column) const;

  // Ids of the live rows whose cell in the column compares with the value, ascending, each
  // once. Throws out_of_range "invalid vector subscript", invalid_argument "column type
  // mismatch" or "invalid comparison".
  std::vector<std::uint64_t> filter(std::uint64_t column, Compare compare, const Value& value,
                                    QueryOptions options = {}) const;

  // The engine's view of the state, for its own components.
  const std::shared_ptr<const detail::State>& state() const { return state_; }

 private:
  std::shared_ptr<const detail::State> state_;
};

}  // namespace kalvdb
