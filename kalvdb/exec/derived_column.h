// Per-state, per-column structures derived on first use and shared by later queries, with
// carry-over from the previous state's metadata after a small commit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kalvdb::v2 {
struct RuleManifoldI64;
struct RuleChartI64;
}  // namespace kalvdb::v2

namespace kalvdb::detail {

struct State;
struct Chunk;
struct SyntheticDeltaRouteI64;
struct SyntheticEqualityRouteI64;

// Key range of a chunk's live (for doubles: live, non-NaN) cells; absent when there are none.
struct ChunkSummary {
  std::uint8_t present = 0;
  std::uint64_t minKey = 0;
  std::uint64_t span = 0;  // largest key minus minKey

  friend bool operator==(const ChunkSummary&, const ChunkSummary&) = default;
};

// The summary that never lets a chunk be dropped.
inline constexpr ChunkSummary kFullRangeSummary{1, 0, ~std::uint64_t{0}};

// Chunks sampled to decide whether a column is better served by routes than by its rules.
inline constexpr std::uint64_t kRouteDecisionSamples = 4;

using ManifoldPtr = std::shared_ptr<const v2::RuleManifoldI64>;
using ChartPtr = std::shared_ptr<const v2::RuleChartI64>;
using BaseRoutePtr = std::shared_ptr<const SyntheticDeltaRouteI64>;
using RecentRoutePtr = std::shared_ptr<const SyntheticEqualityRouteI64>;

// Every field is written once, under the column's mutex, before its ready flag is set with
// release ordering; readers that saw the flag set (acquire) read the field without the lock.
struct DerivedChunk {
  std::atomic<bool> summaryReady{false};
  ChunkSummary summary;
  std::atomic<bool> manifoldReady{false};
  ManifoldPtr manifold;  // may be empty when ready: no usable manifold
};

struct DerivedColumn {
  explicit DerivedColumn(std::uint64_t chunks)
      : chunkCount(chunks), chunks(std::make_unique<DerivedChunk[]>(chunks)) {}

  const std::uint64_t chunkCount;
  const std::unique_ptr<DerivedChunk[]> chunks;
  std::atomic<bool> chartReady{false};
  ChartPtr chart;  // may be empty when ready
  std::atomic<bool> routeDecisionReady{false};
  bool routeDecision = false;
  std::atomic<bool> routesReady{false};
  BaseRoutePtr baseRoute;
  RecentRoutePtr recentRoute;
  std::vector<std::uint64_t> pendingRows;  // ascending: rows added since the base route
  std::mutex mutex;
};

// Rows a state may add on top of a carried-over base route or summaries:
// min(max(rowCount / 100, 1), 100,000).
std::uint64_t carryOverLimit(std::uint64_t rowCount);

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

// The chunk's manifold when the column is signed and the manifold passes its self-check.
ManifoldPtr chunkManifold(const State& state, DerivedColumn& derived, std::uint64_t chunk,
                          std::uint64_t column);

// The column's chart when every chunk is periodic with one period and the chart is valid.
ChartPtr ruleChart(const State& state, DerivedColumn& derived, std::uint64_t column);

// Whether equality filters on the column should use routes: a signed column of at least
// 1,000,000 live rows whose sampled chunks are mostly not periodic.
bool routesWorthwhile(const State& state, DerivedColumn& derived, std::uint64_t column);

// The base route and the recent-rows route, either possibly empty.
std::pair<BaseRoutePtr, RecentRoutePtr> synthesizedRoutes(const State& state,
                                                          DerivedColumn& derived,
                                                          std::uint64_t column);

// After a commit that appended rows onto carried-over metadata: gives every column whose
// previous derived column had routes a recent-rows route over the new rows, so the first
// equality filter after a small commit finds its routes ready.
void refreshRoutesAfterCommit(const State& working);

}  // namespace kalvdb::detail
