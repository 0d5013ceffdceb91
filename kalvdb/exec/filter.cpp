/*
 * Answers one comparison on one column of a snapshot, going through its sources in a fixed order
 * until one can answer. runFilter validates the request and looks in the result cache, then tries
 * routes for signed equality and the chart for signed columns. If neither answers, chunk summaries
 * and manifolds narrow the chunk list and the planned scan reads what is left. Rows named by
 * routes or charts are only candidates and pass through rowMatches. Answers not taken from the
 * cache leave through one closure that records the path and, with caching on, stores the result.
 */
#include "kalvdb/exec/filter.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "kalvdb/exec/chunk_scan.h"
#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/order_key.h"
#include "kalvdb/exec/parallel_scan.h"
#include "kalvdb/exec/result_cache.h"
#include "kalvdb/exec/rule_chart.h"
#include "kalvdb/exec/rule_manifold.h"
#include "kalvdb/exec/synthetic_route.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/runtime/runtime.h"

namespace kalvdb::detail {
namespace {

// A tagged route entry holds the row id in its low 28 bits and the tag in the upper 4: 0x3000002A
// is tag 3, row 42.
constexpr std::uint32_t kRowIdBits = 28;
constexpr std::uint32_t kRowIdMask = (1u << kRowIdBits) - 1;

bool chunkMayMatch(const ChunkSummary& summary, Compare compare, std::uint64_t key) {
  // No live cell has a key, so no comparison can hold and the chunk is skipped.
  if (!summary.present) return false;
  switch (compare) {
    case Compare::Greater:
      // Wrapping is intended: minKey + span is the largest key and never overflows.
      return key < summary.minKey + summary.span;
    case Compare::Less:
      return summary.minKey < key;
    // One unsigned comparison checks both ends. With minKey 10 and span 5, key 12 gives 2 and
    // passes, key 16 gives 6 and fails, and key 7 wraps to 2^64 - 3 and fails.
    case Compare::Equal:
      return key - summary.minKey <= summary.span;  // a key below minKey wraps and fails
  }
  return false;
}

// Routes and charts only name candidates: each is checked against this snapshot's cells.
bool rowMatches(const State& state, std::uint64_t row, std::uint64_t column, Compare compare,
                const Value& value) {
  // The bound must come before the chunk access, which would otherwise index past the chunk list.
  // Row 5,000 then splits into chunk 1 and slot 904.
  if (row >= state.rowCount) return false;
  const Chunk& chunk = *state.chunks[row >> kChunkShift];
  const std::uint64_t slot = row & (kChunkRows - 1);
  return slot < chunkSlots(chunk, column) && cellMatches(chunk, column, slot, compare, value);
}

// The rows of an equality found through the routes, or false when the column has no base route.
bool answerFromRoutes(const State& state, DerivedColumn& derived, std::uint64_t column,
                      std::int64_t value, std::vector<std::uint64_t>& result) {
  const auto [base, recent] = synthesizedRoutes(state, derived, column);
  if (!base) return false;
  const Value wanted(value);
  const RouteRun run = base->lookup(value);
  for (std::uint32_t entry : run.entries) {
    // A tagged run can hold entries of other tags, which are skipped before the row id is
    // unpacked.
    if (run.tagged && (entry >> kRowIdBits) != run.tag) continue;
    const std::uint64_t row = run.tagged ? (entry & kRowIdMask) : entry;
    // The base route may come from an earlier state, so a row it names may since have changed its
    // value or died.
    if (rowMatches(state, row, column, Compare::Equal, wanted)) result.push_back(row);
  }
  bool recentContributed = false;
  if (recent) {
    for (const auto& [bucket, row] : recent->lookup(value)) {
      // Set for any recent entry, even one that fails the check, so the sort below may run without
      // need but is not missed.
      recentContributed = true;
      if (rowMatches(state, row, column, Compare::Equal, wanted)) result.push_back(row);
    }
  }
  if (recentContributed) {
    // Recent rows were appended after the base rows and may repeat them, as when a changed row
    // still holds the value. Sorting and removing duplicates restores ascending ids, each once.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
  }
  return true;
}

bool answerFromChart(const State& state, DerivedColumn& derived, std::uint64_t column,
                     Compare compare, std::int64_t value, std::vector<std::uint64_t>& result) {
  const ChartPtr chart = ruleChart(state, derived, column);
  if (!chart) return false;
  std::vector<std::uint64_t> candidates;
  const bool answered = compare == Compare::Equal ? chart->equalRows(value, candidates)
                                                  : chart->rangeRows(compare, value, candidates);
  // The result is untouched at this point, so the caller can go on to the scan with it.
  if (!answered) return false;
  const Value wanted(value);
  for (std::uint64_t row : candidates) {
    if (rowMatches(state, row, column, compare, wanted)) result.push_back(row);
  }
  return true;
}

// Counts slots, dead ones included: it measures the rows the scan has to visit, not the matches to
// expect.
std::uint64_t rowSlots(const State& state, const std::vector<std::uint64_t>& chunks) {
  std::uint64_t total = 0;
  for (std::uint64_t chunk : chunks)
    total += state.chunks[chunk]->live.size();
  return total;
}

}  // namespace

std::vector<std::uint64_t> runFilter(const State& state, std::uint64_t column, Compare compare,
                                     const Value& value, const QueryOptions& options,
                                     FilterReport* report) {
  if (column >= state.columns.size()) throw std::out_of_range("invalid vector subscript");
  // Relies on the ColumnType numbers following the order of the alternatives in Value.
  if (value.index() != static_cast<std::size_t>(state.columns[column].type)) {
    throw std::invalid_argument("column type mismatch");
  }
  // An enum can be cast from any number, and chunkMayMatch would silently answer false for an
  // unknown one.
  if (static_cast<std::uint32_t>(compare) > 2) throw std::invalid_argument("invalid comparison");

  FilterReport local;
  FilterReport& trace = report ? *report : local;
  // A report reused from an earlier call must not keep its old counters.
  trace = FilterReport{};
  const bool cacheEnabled = options.useCache && !options.bypassCache;
  const std::string key = cacheKey(column, compare, value);
  std::vector<std::uint64_t> result;
  // A hit returns before any derived column is looked up or created.
  if (cacheEnabled && state.cache->lookup(key, result, options)) {
    trace.path = FilterPath::Cache;
    return result;
  }
  const auto started = std::chrono::steady_clock::now();
  const auto finish = [&](FilterPath path, bool timed) {
    trace.path = path;
    std::uint64_t elapsedNs = 0;
    if (timed) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
      elapsedNs = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
    }
    // Untimed answers, the empty ones, are stored with an elapsed time of 0.
    if (cacheEnabled) state.cache->store(key, result, elapsedNs, options);
    return result;
  };

  const std::shared_ptr<DerivedColumn> derived = getDerivedColumn(state, column);
  const bool signedColumn = state.columns[column].type == ColumnType::Int64;
  // The order of the conditions matters: routesWorthwhile may build sample manifolds and
  // answerFromRoutes may build whole routes, so the plain checks come first. If there is no base
  // route, the chart is tried next.
  if (signedColumn && options.useSyntheticRoutes && compare == Compare::Equal &&
      routesWorthwhile(state, *derived, column) &&
      answerFromRoutes(state, *derived, column, std::get<std::int64_t>(value), result)) {
    return finish(FilterPath::Route, true);
  }
  if (signedColumn && options.useRuleChart &&
      answerFromChart(state, *derived, column, compare, std::get<std::int64_t>(value), result)) {
    return finish(FilterPath::Chart, true);
  }

  const std::optional<std::uint64_t> orderKeyOfValue = orderKey(value);
  if (!orderKeyOfValue) return finish(FilterPath::Empty, false);  // NaN matches nothing
  std::vector<std::uint64_t> candidates;
  candidates.reserve(state.chunks.size());
  for (std::uint64_t chunk = 0; chunk < state.chunks.size(); ++chunk) {
    if (chunkMayMatch(chunkSummary(state, *derived, chunk, column), compare, *orderKeyOfValue)) {
      candidates.push_back(chunk);
    }
  }
  trace.chunksPruned = state.chunks.size() - candidates.size();

  if (signedColumn && options.useChunkManifolds && compare == Compare::Equal) {
    const std::int64_t wanted = std::get<std::int64_t>(value);
    // Compacts the list in place; kept never overtakes the read position. Of chunks 2, 5 and 9
    // with 5 ruled out, 2 and 9 remain and the dropped count is 1.
    std::size_t kept = 0;
    for (std::uint64_t chunk : candidates) {
      const ManifoldPtr manifold = chunkManifold(state, *derived, chunk, column);
      // A chunk without a manifold has no proof against it and must stay.
      if (manifold && !manifold->mayContain(wanted).mayContain) continue;
      candidates[kept++] = chunk;
    }
    // Has to be computed before the resize, which discards the old length.
    trace.chunksDroppedByManifold = candidates.size() - kept;
    candidates.resize(kept);
  }
  if (candidates.empty()) return finish(FilterPath::Empty, false);

  // The local pointer keeps the runtime alive until the scan is done.
  const std::shared_ptr<Runtime> runtime = state.runtime ? state.runtime : Runtime::instance();
  // The candidates are ascending, which the scans depend on to return ascending row ids.
  const ScanRequest request{
      state, *runtime, column, compare, value, candidates, rowSlots(state, candidates)};
  result = planAndScan(request, options, &trace.plan);
  return finish(FilterPath::Scan, true);
}

}  // namespace kalvdb::detail
