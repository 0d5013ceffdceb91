// Builds column database states directly in memory, so tests of large columns need no appends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "kalvdb/internal/state.h"
#include "kalvdb/query_options.h"
#include "kalvdb/storage/checkpoint.h"

namespace kalvdb::test {

// A state of one signed column "v" holding the values in row order, all live, with fresh
// derived data. erased lists rows whose live byte is 0.
inline std::shared_ptr<detail::State> signedState(const std::vector<std::int64_t>& values,
                                                  const std::vector<std::uint64_t>& erased = {},
                                                  std::uint64_t generation = 1) {
  auto state = std::make_shared<detail::State>();
  state->generation = generation;
  state->columns = {{"v", ColumnType::Int64}};
  for (std::size_t at = 0; at < values.size(); at += detail::kChunkRows) {
    auto chunk = std::make_shared<detail::Chunk>();
    const std::size_t end = std::min(values.size(), at + detail::kChunkRows);
    chunk->values.emplace_back(
        std::vector<std::int64_t>(values.begin() + static_cast<std::ptrdiff_t>(at),
                                  values.begin() + static_cast<std::ptrdiff_t>(end)));
    chunk->live.assign(end - at, 1);
    state->chunks.push_back(std::move(chunk));
  }
  for (std::uint64_t row : erased)
    state->chunks[row >> detail::kChunkShift]->live[row & (detail::kChunkRows - 1)] = 0;
  state->rowCount = values.size();
  state->liveCount = values.size() - erased.size();
  detail::attachFreshDerivedData(*state, 8'388'608);
  return state;
}

// Writes the state as the checkpoint of a new database at the path (no journal), to be opened.
inline void writeDatabase(const std::filesystem::path& path, const detail::State& state) {
  detail::Core core(std::filesystem::weakly_canonical(path), 8'388'608);
  saveCheckpoint(core, state);
}

// Ids of the live rows whose cell compares as asked, by looking at every cell.
inline std::vector<std::uint64_t> bruteForce(const std::vector<std::int64_t>& values,
                                             const std::vector<std::uint64_t>& erased,
                                             Compare compare, std::int64_t value) {
  std::vector<bool> dead(values.size(), false);
  for (std::uint64_t row : erased)
    dead[row] = true;
  std::vector<std::uint64_t> rows;
  for (std::uint64_t r = 0; r < values.size(); ++r) {
    const std::int64_t cell = values[r];
    const bool hit = compare == Compare::Equal     ? cell == value
                     : compare == Compare::Greater ? cell > value
                                                   : cell < value;
    if (hit && !dead[r]) rows.push_back(r);
  }
  return rows;
}

}  // namespace kalvdb::test
