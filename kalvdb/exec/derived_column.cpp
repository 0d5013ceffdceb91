/*
 * Builds what queries derive from a state's columns and keeps it for later queries: chunk
 * summaries, manifolds, a chart, a route decision and routes. getDerivedColumn hands out one
 * shared object per column, seeded by carryOver with whatever the parent state's commit left
 * valid. The chunk and chart getters and the route decision fill it through buildOnce. The chart
 * and the route decision draw on chunkManifold, which locks the same column mutex, so building has
 * to happen outside that lock. Routes follow their own protocol, because a carried base route may
 * sit there before routesReady is set.
 */
#include "kalvdb/exec/derived_column.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <variant>

#include "kalvdb/exec/order_key.h"
#include "kalvdb/exec/rule_chart.h"
#include "kalvdb/exec/rule_manifold.h"
#include "kalvdb/exec/synthetic_route.h"
#include "kalvdb/internal/state.h"

namespace kalvdb::detail {
namespace {

// The derived-data protocol: a set flag returns the stored value; otherwise the value is built
// without a lock and installed under the column's mutex unless another thread was first.
template <typename T, typename Build>
T buildOnce(DerivedColumn& derived, std::atomic<bool>& ready, T& stored, Build&& build) {
  if (ready.load(std::memory_order_acquire)) return stored;
  // Two threads may both build here; the later one drops its copy and returns the installed one.
  // Building under the lock would deadlock, since the chart and route decision builds call
  // chunkManifold, which locks this same non-recursive mutex.
  T built = build();
  std::lock_guard lock(derived.mutex);
  // Relaxed is enough because the mutex already orders this load after the other thread's store.
  if (!ready.load(std::memory_order_relaxed)) {
    stored = std::move(built);
    // The flag must follow the assignment: the release store makes the whole value visible to
    // readers that skip the lock.
    ready.store(true, std::memory_order_release);
  }
  return stored;
}

// Takes over what the parent built for chunks and rows the commit did not change. The new
// column is not shared yet, so its fields are written without the lock.
void carryOver(const State& state, const DerivedMetadata& metadata, const DerivedColumn& parent,
               DerivedColumn& column) {
  // Chunks that only one side has are left out; new ones start with their flags unset and are
  // built on demand.
  const std::uint64_t shared = std::min(parent.chunkCount, column.chunkCount);
  for (std::uint64_t chunk = 0; chunk < shared; ++chunk) {
    // The search needs touchedChunks in ascending order. A touched chunk has other contents now,
    // so its old summary could prune matching rows.
    if (std::binary_search(metadata.touchedChunks.begin(), metadata.touchedChunks.end(), chunk)) {
      continue;
    }
    const DerivedChunk& from = parent.chunks[chunk];
    DerivedChunk& to = column.chunks[chunk];
    if (from.summaryReady.load(std::memory_order_acquire)) {
      to.summary = from.summary;
      to.summaryReady.store(true, std::memory_order_relaxed);
    }
    if (from.manifoldReady.load(std::memory_order_acquire)) {
      to.manifold = from.manifold;
      to.manifoldReady.store(true, std::memory_order_relaxed);
    }
  }
  // A chart spans all chunks, so a single changed, added or removed chunk rules out reusing it.
  if (metadata.touchedChunks.empty() && parent.chunkCount == column.chunkCount &&
      parent.chartReady.load(std::memory_order_acquire)) {
    column.chart = parent.chart;
    column.chartReady.store(true, std::memory_order_relaxed);
  }
  // The decision is kept even when chunks changed. It selects a path and not rows, so an outdated
  // one does not alter an answer.
  if (parent.routeDecisionReady.load(std::memory_order_acquire)) {
    column.routeDecision = parent.routeDecision;
    column.routeDecisionReady.store(true, std::memory_order_relaxed);
  }
  // A parent whose routes are not ready passes nothing on, and the acquire load is what permits
  // reading its route fields without its mutex.
  if (!parent.routesReady.load(std::memory_order_acquire) || !parent.baseRoute) return;
  std::vector<std::uint64_t> pending;
  pending.reserve(parent.pendingRows.size() + metadata.touchedRows.size());
  // Pending rows are counted from the base route, not from the parent state, so they pile up over
  // successive commits. Both inputs must be ascending; a row in both lists comes out once.
  std::set_union(parent.pendingRows.begin(), parent.pendingRows.end(), metadata.touchedRows.begin(),
                 metadata.touchedRows.end(), std::back_inserter(pending));
  // Past the limit no base route is carried, and synthesizedRoutes builds a new one. With
  // 5,000,000 rows, 50,000 pending rows are still accepted and 50,001 are not.
  if (pending.size() > carryOverLimit(state.rowCount)) return;
  column.baseRoute = parent.baseRoute;
  column.pendingRows = std::move(pending);
  // A carried base route settles the decision as true, whatever was copied above.
  column.routeDecision = true;
  column.routeDecisionReady.store(true, std::memory_order_relaxed);
  // Without touched rows the parent's recent route still covers the pending list, so the routes
  // are complete. Otherwise routesReady stays false until a recent route over the longer list
  // exists.
  if (metadata.touchedRows.empty()) {
    column.recentRoute = parent.recentRoute;
    column.routesReady.store(true, std::memory_order_relaxed);
  }
}

}  // namespace

std::uint64_t carryOverLimit(std::uint64_t rowCount) {
  // 50 rows give 1, 2,000,000 rows give 20,000, and 50,000,000 rows would give 500,000 but are
  // capped at 100,000.
  return std::min<std::uint64_t>(std::max<std::uint64_t>(rowCount / 100, 1), 100'000);
}

std::shared_ptr<DerivedColumn> getDerivedColumn(const State& state, std::uint64_t column) {
  DerivedMetadata* metadata = state.derived.get();
  if (!metadata || column >= metadata->slots.size()) {
    throw std::logic_error("missing V3 derived metadata authority");
  }
  {
    std::lock_guard lock(metadata->mutex);
    if (metadata->slots[column]) return metadata->slots[column];
  }
  // Made and filled without this state's lock, so other columns can be looked up meanwhile.
  auto made = std::make_shared<DerivedColumn>(metadata->chunkCount);
  if (metadata->parent) {
    std::shared_ptr<DerivedColumn> parentColumn;
    {
      // The parent's mutex is held just long enough to copy the pointer, and never together with
      // this state's mutex. The copied pointer keeps the parent's column alive during carryOver.
      std::lock_guard lock(metadata->parent->mutex);
      if (column < metadata->parent->slots.size()) parentColumn = metadata->parent->slots[column];
    }
    if (parentColumn) carryOver(state, *metadata, *parentColumn, *made);
  }
  std::lock_guard lock(metadata->mutex);
  // If another thread installed its column first, this one is dropped: the flags and the mutex
  // live in the object, so all callers have to share the same one.
  if (!metadata->slots[column]) metadata->slots[column] = std::move(made);
  return metadata->slots[column];
}

ChunkSummary computeChunkSummary(const Chunk& chunk, std::uint64_t column) {
  // Starting from the largest low and the smallest high lets the first key set both.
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
        // Only slots present in both the value and the live vector are read.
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
  // The span is taken between keys, not values: live signed cells -2 and 5 have keys 2^63 - 2 and
  // 2^63 + 5, so the span is 7.
  return {1, low, high - low};
}

ChunkSummary chunkSummary(const State& state, DerivedColumn& derived, std::uint64_t chunk,
                          std::uint64_t column) {
  if (chunk >= state.chunks.size() || chunk >= derived.chunkCount) return kFullRangeSummary;
  DerivedChunk& entry = derived.chunks[chunk];
  return buildOnce(derived, entry.summaryReady, entry.summary,
                   [&] { return computeChunkSummary(*state.chunks[chunk], column); });
}

ManifoldPtr chunkManifold(const State& state, DerivedColumn& derived, std::uint64_t chunk,
                          std::uint64_t column) {
  if (chunk >= state.chunks.size() || chunk >= derived.chunkCount ||
      !isSignedColumn(state, column)) {
    return nullptr;
  }
  DerivedChunk& entry = derived.chunks[chunk];
  return buildOnce(derived, entry.manifoldReady, entry.manifold, [&]() -> ManifoldPtr {
    const auto& cells = std::get<std::vector<std::int64_t>>(state.chunks[chunk]->values[column]);
    if (cells.empty()) return nullptr;
    // The second argument is the chunk's first row id, 12,288 for chunk 3. Live flags are not
    // passed, so dead cells shape the manifold too.
    auto manifold = std::make_shared<v2::RuleManifoldI64>(
        v2::buildRuleManifold(cells, chunk << kChunkShift, column, v2::kManifoldPeriodLimit));
    // The null result is stored like any other, so a failed self-check is not repeated by later
    // queries.
    if (!manifold->selfCheck()) return nullptr;
    return manifold;
  });
}

ChartPtr ruleChart(const State& state, DerivedColumn& derived, std::uint64_t column) {
  if (derived.chartReady.load(std::memory_order_acquire)) return derived.chart;
  // This null is returned without setting chartReady.
  if (!isSignedColumn(state, column) || state.chunks.empty()) return nullptr;
  return buildOnce(derived, derived.chartReady, derived.chart, [&]() -> ChartPtr {
    std::vector<ManifoldPtr> manifolds;
    manifolds.reserve(state.chunks.size());
    for (std::uint64_t chunk = 0; chunk < state.chunks.size(); ++chunk) {
      ManifoldPtr manifold = chunkManifold(state, derived, chunk, column);
      // One chunk without a periodic manifold ends the build. The null chart is kept, and the
      // manifolds made so far stay with their chunks.
      if (!manifold || manifold->kind != v2::ManifoldKind::Periodic) return nullptr;
      manifolds.push_back(std::move(manifold));
    }
    auto chart = std::make_shared<v2::RuleChartI64>(v2::buildRuleChart(manifolds, state.rowCount));
    if (!chart->valid) return nullptr;
    return chart;
  });
}

bool routesWorthwhile(const State& state, DerivedColumn& derived, std::uint64_t column) {
  return buildOnce(derived, derived.routeDecisionReady, derived.routeDecision, [&] {
    if (!isSignedColumn(state, column) || state.liveCount < kMinRouteRows || state.chunks.empty()) {
      return false;
    }
    // Columns whose chunks follow a period are answered by the chart instead.
    const std::uint64_t m = state.chunks.size();
    const std::uint64_t k = std::min(m, kRouteDecisionSamples);
    std::uint64_t periodic = 0;
    for (std::uint64_t i = 0; i < k; ++i) {
      // Spreads the samples from the first chunk to the last: 10 chunks give 0, 3, 6 and 9. A
      // single sample is handled apart because k - 1 would be a zero divisor.
      const std::uint64_t chunk = k == 1 ? 0 : i * (m - 1) / (k - 1);
      const ManifoldPtr manifold = chunkManifold(state, derived, chunk, column);
      periodic += manifold && manifold->kind == v2::ManifoldKind::Periodic;
    }
    // Routes need fewer than half of the samples periodic: with four samples, one gives 2 < 4 and
    // true, two give 4 < 4 and false. A missing manifold counts as not periodic.
    return 2 * periodic < k;
  });
}

std::pair<BaseRoutePtr, RecentRoutePtr> synthesizedRoutes(const State& state,
                                                          DerivedColumn& derived,
                                                          std::uint64_t column) {
  BaseRoutePtr base;
  std::vector<std::uint64_t> pending;
  {
    // The lock is needed even for reading, because a carried base route and its pending rows can
    // be replaced while routesReady is false. Copies are taken so that the route builds below run
    // unlocked.
    std::lock_guard lock(derived.mutex);
    if (derived.routesReady.load(std::memory_order_relaxed)) {
      return {derived.baseRoute, derived.recentRoute};
    }
    base = derived.baseRoute;
    pending = derived.pendingRows;
  }
  RecentRoutePtr recent;
  if (base && !pending.empty()) {
    if (pending.size() <= carryOverLimit(state.rowCount)) {
      recent = buildRecentRoute(state, column, pending);
    }
    // A base route whose newer rows no route covers would miss them: rebuild it instead.
    if (!recent) {
      base.reset();
      pending.clear();
    }
  }
  if (!base) {
    // The new base route is built from the current state, so no pending rows remain on top of it.
    base = buildBaseRoute(state, column);
    recent.reset();
    pending.clear();
  }
  std::lock_guard lock(derived.mutex);
  // The first thread to finish wins. The three fields go in together because the recent route
  // covers exactly these pending rows on top of this base. A null base is published too, so the
  // build is not tried again.
  if (!derived.routesReady.load(std::memory_order_relaxed)) {
    derived.baseRoute = std::move(base);
    derived.recentRoute = std::move(recent);
    derived.pendingRows = std::move(pending);
    derived.routesReady.store(true, std::memory_order_release);
  }
  return {derived.baseRoute, derived.recentRoute};
}

void refreshRoutesAfterCommit(const State& working) {
  const DerivedMetadata* metadata = working.derived.get();
  if (!metadata || !metadata->parent || metadata->touchedRows.empty()) return;
  std::vector<std::uint64_t> columns;
  {
    DerivedMetadata& previous = *metadata->parent;
    std::lock_guard lock(previous.mutex);
    // Column numbers are only collected here. getDerivedColumn locks this same parent mutex, so
    // calling it inside the loop would deadlock.
    for (std::uint64_t c = 0; c < previous.slots.size(); ++c) {
      const DerivedColumn* slot = previous.slots[c].get();
      if (slot && slot->routesReady.load(std::memory_order_acquire) && slot->baseRoute) {
        columns.push_back(c);
      }
    }
  }
  for (std::uint64_t column : columns) {
    const std::shared_ptr<DerivedColumn> derived = getDerivedColumn(working, column);
    BaseRoutePtr base;
    std::vector<std::uint64_t> pending;
    {
      std::lock_guard lock(derived->mutex);
      if (derived->routesReady.load(std::memory_order_relaxed)) continue;
      base = derived->baseRoute;
      pending = derived->pendingRows;
    }
    // No base route was carried over, as after too many pending rows. The full rebuild is left to
    // the first query that wants routes.
    if (!base || pending.empty()) continue;
    RecentRoutePtr recent = buildRecentRoute(working, column, pending);
    if (!recent) continue;
    std::lock_guard lock(derived->mutex);
    if (!derived->routesReady.load(std::memory_order_relaxed)) {
      // carryOver already put the base route and the pending rows in place, so only the recent
      // route is added before the flag.
      derived->recentRoute = std::move(recent);
      derived->routesReady.store(true, std::memory_order_release);
    }
  }
}

}  // namespace kalvdb::detail
