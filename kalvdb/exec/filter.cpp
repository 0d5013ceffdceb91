#include "kalvdb/exec/filter.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "kalvdb/exec/chunk_scan.h"
#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/order_key.h"
#include "kalvdb/exec/result_cache.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/runtime/division.h"
#include "kalvdb/runtime/runtime.h"
#include "kalvdb/runtime/scratch_lease.h"

namespace kalvdb::detail {
namespace {

constexpr std::int32_t kSerialDirectMode = 1;
constexpr std::int32_t kParallelBitmapMode = 2;

bool chunkMayMatch(const ChunkSummary& summary, Compare compare, std::uint64_t key) {
  if (!summary.present) return false;
  switch (compare) {
    case Compare::Greater:
      // Wrapping is intended: minKey + span is the largest key and never overflows.
      return key < summary.minKey + summary.span;
    case Compare::Less:
      return summary.minKey < key;
    case Compare::Equal:
      return key - summary.minKey <= summary.span;  // a key below minKey wraps and fails
  }
  return false;
}

// Chunks that pruning by summary keeps, ascending.
std::vector<std::uint64_t> candidateChunks(const State& state, DerivedColumn& derived,
                                           std::uint64_t column, Compare compare,
                                           std::uint64_t key) {
  std::vector<std::uint64_t> candidates;
  candidates.reserve(state.chunks.size());
  for (std::uint64_t chunk = 0; chunk < state.chunks.size(); ++chunk) {
    if (chunkMayMatch(chunkSummary(state, derived, chunk, column), compare, key)) {
      candidates.push_back(chunk);
    }
  }
  return candidates;
}

// Workers of one scan. Parallel runs are taken only when asked for; until the planner decides
// automatically, every other mode scans on the calling thread.
std::uint32_t scanWorkers(const State& state, const QueryOptions& options,
                          std::size_t candidateCount) {
  if (options.executionMode != kParallelBitmapMode) return 1;
  const std::uint32_t wanted = options.workerCount != 0
                                   ? options.workerCount
                                   : std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t limit = std::min<std::uint64_t>(
      {wanted, state.runtime->capacity(), static_cast<std::uint64_t>(candidateCount)});
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(limit, 1));
}

std::vector<std::uint64_t> scanCandidates(const State& state, std::uint64_t column, Compare compare,
                                          const Value& value, const QueryOptions& options,
                                          const std::vector<std::uint64_t>& candidates) {
  const ScanKernel kernel =
      options.executionMode == kSerialDirectMode ? ScanKernel::Direct : ScanKernel::Bitmap;
  const std::uint32_t workers = scanWorkers(state, options, candidates.size());
  std::vector<std::uint64_t> result;
  if (workers == 1) {
    std::vector<std::uint64_t> bitmap;
    for (std::uint64_t chunk : candidates) {
      scanChunk(*state.chunks[chunk], chunk, column, compare, value, kernel, result, bitmap);
    }
    return result;
  }
  // Each worker scans a contiguous run of candidate chunks into its own scratch slot; the
  // runs are joined in worker order, so the ids stay ascending.
  ScratchLease lease(*state.runtime, workers);
  const BalancedSplit split(candidates.size(), workers);
  state.runtime->run(workers, [&](std::uint32_t worker) {
    ScratchSlot& slot = lease.slot(worker);
    for (std::uint64_t i = split.begin(worker); i < split.begin(worker + 1); ++i) {
      const std::uint64_t chunk = candidates[i];
      scanChunk(*state.chunks[chunk], chunk, column, compare, value, kernel, slot.rows,
                slot.bitmap);
    }
  });
  std::size_t total = 0;
  for (std::uint32_t worker = 0; worker < workers; ++worker)
    total += lease.slot(worker).rows.size();
  result.reserve(total);
  for (std::uint32_t worker = 0; worker < workers; ++worker) {
    const std::vector<std::uint64_t>& rows = lease.slot(worker).rows;
    result.insert(result.end(), rows.begin(), rows.end());
  }
  return result;
}

}  // namespace

std::vector<std::uint64_t> runFilter(const State& state, std::uint64_t column, Compare compare,
                                     const Value& value, const QueryOptions& options) {
  if (column >= state.columns.size()) throw std::out_of_range("invalid vector subscript");
  if (value.index() != static_cast<std::size_t>(state.columns[column].type)) {
    throw std::invalid_argument("column type mismatch");
  }
  if (static_cast<std::uint32_t>(compare) > 2) throw std::invalid_argument("invalid comparison");

  const bool cacheEnabled = options.useCache && !options.bypassCache;
  const std::string key = cacheKey(column, compare, value);
  std::vector<std::uint64_t> result;
  if (cacheEnabled && state.cache->lookup(key, result, options)) return result;
  const auto finish = [&](std::uint64_t elapsedNs) {
    if (cacheEnabled) state.cache->store(key, result, elapsedNs, options);
    return result;
  };

  const auto started = std::chrono::steady_clock::now();
  const std::shared_ptr<DerivedColumn> derived = getDerivedColumn(state, column);
  const std::optional<std::uint64_t> orderKeyOfValue = orderKey(value);
  if (!orderKeyOfValue) return finish(0);  // NaN matches nothing
  const std::vector<std::uint64_t> candidates =
      candidateChunks(state, *derived, column, compare, *orderKeyOfValue);
  if (candidates.empty()) return finish(0);
  result = scanCandidates(state, column, compare, value, options, candidates);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return finish(elapsedNs > 0 ? static_cast<std::uint64_t>(elapsedNs) : 0);
}

}  // namespace kalvdb::detail
