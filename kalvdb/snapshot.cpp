/*
 * Answers reads against one shared constant state: counts and schema come straight from it, a cell
 * is found through its chunk, and filters run in the engine on the same state.
 */
#include "kalvdb/snapshot.h"

#include <stdexcept>

#include "kalvdb/exec/filter.h"
#include "kalvdb/internal/state.h"

namespace kalvdb {

Snapshot::Snapshot(std::shared_ptr<const detail::State> state) : state_(std::move(state)) {}

std::uint64_t Snapshot::rowCount() const {
  return state_->liveCount;
}

const std::vector<ColumnSpec>& Snapshot::columns() const {
  return state_->columns;
}

Value Snapshot::get(std::uint64_t row, std::uint64_t column) const {
  if (row >= state_->rowCount) throw std::out_of_range("missing or deleted row");
  // High bits of the row id choose the chunk, low bits the slot in it.
  const detail::Chunk& chunk = *state_->chunks[row >> detail::kChunkShift];
  const std::uint64_t slot = row & (detail::kChunkRows - 1);
  // A deleted row keeps its slot, so an id below rowCount is not enough; its live mark must be 1.
  if (slot >= chunk.live.size() || chunk.live[slot] != 1) {
    throw std::out_of_range("missing or deleted row");
  }
  if (column >= chunk.values.size()) throw std::out_of_range("invalid vector subscript");
  return std::visit([slot](const auto& values) { return Value(values.at(slot)); },
                    chunk.values[column]);
}

std::vector<std::uint64_t> Snapshot::filter(std::uint64_t column, Compare compare,
                                            const Value& value, QueryOptions options) const {
  return detail::runFilter(*state_, column, compare, value, options);
}

}  // namespace kalvdb
