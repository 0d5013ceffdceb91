// Per-state, per-column structures derived on first use and shared by later queries, with
// carry-over from the previous state's metadata after a small commit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kalvdb::detail {

struct State;
struct Chunk;

// Key range of a chunk's live (for doubles: live, non-NaN) cells; absent when there are none.
struct ChunkSummary {
  std::uint8_t present = 0;
  std::uint64_t minKey = 0;
  std::uint64_t span = 0;  // largest key minus minKey

  friend bool operator==(const ChunkSummary&, const ChunkSummary&) = default;
};

// The summary that never lets a chunk be dropped.
inline constexpr ChunkSummary kFullRangeSummary{1, 0, ~std::uint64_t{0}};

struct DerivedChunk {
  std::atomic<bool> summaryReady{false};
  ChunkSummary summary;
};

struct DerivedColumn {
  explicit DerivedColumn(std::uint64_t chunks)
      : chunkCount(chunks), chunks(std::make_unique<DerivedChunk[]>(chunks)) {}

  const std::uint64_t chunkCount;
  const std::unique_ptr<DerivedChunk[]> chunks;
  // Guards installs; ready flags are set with release ordering after the value is in place.
  std::mutex mutex;
};

// The state's derived column, made (with carry-over from the parent metadata) on first use.
// Throws logic_error "missing V3 derived metadata authority" for a state without metadata
// or a column beyond its slots.
std::shared_ptr<DerivedColumn> getDerivedColumn(const State& state, std::uint64_t column);

// The summary of one chunk's column over the chunk's current contents.
ChunkSummary computeChunkSummary(const Chunk& chunk, std::uint64_t column);

// The summary, computed and kept on first use; chunks outside what the derived column covers
// get the full-range summary.
ChunkSummary chunkSummary(const State& state, DerivedColumn& derived, std::uint64_t chunk,
                          std::uint64_t column);

}  // namespace kalvdb::detail
