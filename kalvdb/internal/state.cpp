/*
 * Builds the parts that make up a State and lets a Core swap the current one. A new chunk gets one
 * typed vector per schema column with room for a full chunk, and fresh metadata gets one empty
 * slot per column. attachFreshDerivedData takes its sizes from the state's chunks and columns, so
 * both must be filled in before it is called.
 */
#include "kalvdb/internal/state.h"

#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/result_cache.h"
#include "kalvdb/runtime/runtime.h"
#include "kalvdb/storage/lock_file.h"

namespace kalvdb::detail {

std::shared_ptr<Chunk> makeEmptyChunk(const std::vector<ColumnSpec>& columns) {
  auto chunk = std::make_shared<Chunk>();
  chunk->values.reserve(columns.size());
  for (const ColumnSpec& column : columns) {
    switch (column.type) {
      case ColumnType::Int64:
        // The index must equal the column's ColumnType value: a Double column (2) gets alternative
        // 2, the vector of doubles.
        chunk->values.emplace_back(std::in_place_index<0>);
        break;
      case ColumnType::UInt64:
        chunk->values.emplace_back(std::in_place_index<1>);
        break;
      case ColumnType::Double:
        chunk->values.emplace_back(std::in_place_index<2>);
        break;
    }
  }
  reserveFullChunk(*chunk);
  return chunk;
}

void reserveFullChunk(Chunk& chunk) {
  for (ColumnValues& values : chunk.values) {
    std::visit([](auto& vector) { vector.reserve(kChunkRows); }, values);
  }
  chunk.live.reserve(kChunkRows);
}

std::shared_ptr<DerivedMetadata> makeFreshMetadata(std::uint64_t chunkCount,
                                                   std::size_t columnCount) {
  auto metadata = std::make_shared<DerivedMetadata>();
  metadata->chunkCount = chunkCount;
  metadata->slots.resize(columnCount);
  return metadata;
}

void attachFreshDerivedData(State& state, std::uint64_t cacheCapacity) {
  state.derived = makeFreshMetadata(state.chunks.size(), state.columns.size());
  state.cache = std::make_shared<Cache>(cacheCapacity);
  state.runtime = Runtime::instance();
}

Core::Core(std::filesystem::path canonicalPath, std::uint64_t capacity)
    : path(std::move(canonicalPath)), cacheCapacity(capacity) {
  // Receives the whole Core, so it runs in the body, after path and lockFile have been
  // constructed.
  openLockFile(*this);
}

void Core::publish(std::shared_ptr<const State> state) {
  published.store(std::move(state));
}

}  // namespace kalvdb::detail
