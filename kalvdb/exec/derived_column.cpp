#include "kalvdb/exec/derived_column.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "kalvdb/exec/order_key.h"
#include "kalvdb/internal/state.h"

namespace kalvdb::detail {
namespace {

// Carries the summaries of chunks the commit did not write over from the parent's column.
void carryOver(const DerivedMetadata& metadata, const DerivedColumn& parent,
               DerivedColumn& column) {
  const std::uint64_t shared = std::min(parent.chunkCount, column.chunkCount);
  for (std::uint64_t chunk = 0; chunk < shared; ++chunk) {
    if (std::binary_search(metadata.touchedChunks.begin(), metadata.touchedChunks.end(), chunk)) {
      continue;
    }
    if (!parent.chunks[chunk].summaryReady.load(std::memory_order_acquire)) continue;
    column.chunks[chunk].summary = parent.chunks[chunk].summary;
    column.chunks[chunk].summaryReady.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

std::shared_ptr<DerivedColumn> getDerivedColumn(const State& state, std::uint64_t column) {
  DerivedMetadata* metadata = state.derived.get();
  if (!metadata || column >= metadata->slots.size()) {
    throw std::logic_error("missing V3 derived metadata authority");
  }
  {
    std::lock_guard lock(metadata->mutex);
    if (metadata->slots[column]) return metadata->slots[column];
  }
  auto made = std::make_shared<DerivedColumn>(metadata->chunkCount);
  if (metadata->parent) {
    std::shared_ptr<DerivedColumn> parentColumn;
    {
      std::lock_guard lock(metadata->parent->mutex);
      if (column < metadata->parent->slots.size()) parentColumn = metadata->parent->slots[column];
    }
    if (parentColumn) carryOver(*metadata, *parentColumn, *made);
  }
  std::lock_guard lock(metadata->mutex);
  if (!metadata->slots[column]) metadata->slots[column] = std::move(made);
  return metadata->slots[column];
}

ChunkSummary computeChunkSummary(const Chunk& chunk, std::uint64_t column) {
  std::uint64_t low = ~std::uint64_t{0};
  std::uint64_t high = 0;
  bool any = false;
  const auto include = [&](std::uint64_t key) {
    low = std::min(low, key);
    high = std::max(high, key);
    any = true;
  };
  std::visit(
      [&](const auto& values) {
        using T = typename std::decay_t<decltype(values)>::value_type;
        const std::size_t n = std::min(values.size(), chunk.live.size());
        for (std::size_t i = 0; i < n; ++i) {
          if (chunk.live[i] != 1) continue;
          if constexpr (std::is_same_v<T, std::int64_t>) {
            include(orderKeyI64(values[i]));
          } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            include(values[i]);
          } else if (const auto key = orderKeyDouble(values[i])) {
            include(*key);
          }
        }
      },
      chunk.values[column]);
  if (!any) return {};
  return {1, low, high - low};
}

ChunkSummary chunkSummary(const State& state, DerivedColumn& derived, std::uint64_t chunk,
                          std::uint64_t column) {
  if (chunk >= state.chunks.size() || chunk >= derived.chunkCount) return kFullRangeSummary;
  DerivedChunk& entry = derived.chunks[chunk];
  if (entry.summaryReady.load(std::memory_order_acquire)) return entry.summary;
  const ChunkSummary built = computeChunkSummary(*state.chunks[chunk], column);
  std::lock_guard lock(derived.mutex);
  if (!entry.summaryReady.load(std::memory_order_relaxed)) {
    entry.summary = built;
    entry.summaryReady.store(true, std::memory_order_release);
  }
  return entry.summary;
}

}  // namespace kalvdb::detail
