// Queries of the entity view cache over 200,000 candidates, through its tree (small views) and
// through its scan (views over half the candidate region), against a bulk-loaded Boost R-tree on
// the same boxes. Both sides are timed in the same iteration; the ratio is cache / R-tree CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "bench/support/rtree_peer.h"
#include "document/document.h"
#include "render/core/entity_spatial_cache.h"

namespace {

using namespace kv::bench::rtree;

constexpr std::uint64_t kSeed = 0xCAC4Eull;
constexpr std::size_t kEntityCount = 200000;
constexpr std::size_t kQueryCount = 1000;
constexpr std::size_t kTurnQueries = 50;
constexpr double kSide = 100000.0;
constexpr double kMaxReach = 200.0;
// The refreshing view; its candidate region is 20 % wider on each side.
const kv::Aabb2 kRefreshView{0.0, 0.0, kSide, kSide};

struct Inputs {
  kv::Document doc;
  BoostTree tree;
};

Inputs& inputs() {
  static Inputs* made = [] {
    auto* in = new Inputs;
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> coordinate(0.0, kSide);
    std::uniform_real_distribution<double> reach(-kMaxReach, kMaxReach);
    for (std::size_t i = 0; i < kEntityCount; ++i) {
      kv::Vec2 a{coordinate(random), coordinate(random)};
      kv::Vec2 b{a.x + reach(random), a.y + reach(random)};
      in->doc.store.addLine(a, b, {});
    }
    std::vector<BoostValue> values;
    for (const std::uint64_t id : in->doc.store.entityIds()) {
      const kv::Aabb2 b = in->doc.store.entityBounds(id);
      values.push_back({BoostBox{{b.minX, b.minY}, {b.maxX, b.maxY}}, id});
    }
    in->tree = BoostTree(values.begin(), values.end());
    return in;
  }();
  return *made;
}

// Distinct boxes of the given share of the refreshing view's area, all inside it.
std::vector<kv::Aabb2> boxes(double share) {
  std::mt19937_64 random(kSeed + static_cast<std::uint64_t>(share * 1000));
  const double side = kSide * std::sqrt(share);
  std::uniform_real_distribution<double> corner(0.0, kSide - side);
  std::vector<kv::Aabb2> out;
  for (std::size_t i = 0; i < kQueryCount; ++i) {
    const double x = corner(random);
    const double y = corner(random);
    out.push_back({x, y, x + side, y + side});
  }
  return out;
}

std::vector<std::uint64_t> treeIds(const BoostTree& tree, const kv::Aabb2& box,
                                   std::vector<BoostValue>& values) {
  values.clear();
  tree.query(bgi::intersects(BoostBox{{box.minX, box.minY}, {box.maxX, box.maxY}}),
             std::back_inserter(values));
  std::vector<std::uint64_t> ids;
  for (const BoostValue& value : values)
    ids.push_back(value.second);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Argument: area share of the query boxes in thousandths of the refreshing view. Under 45 % of
// the candidate region the cache answers through its tree.
void BM_CacheAgainstRtree(benchmark::State& state) {
  Inputs& in = inputs();
  const double share = static_cast<double>(state.range(0)) / 1000.0;
  const std::vector<kv::Aabb2> queries = boxes(share);
  kv::ui::EntitySpatialCache cache;
  cache.query(in.doc, kRefreshView);
  std::vector<BoostValue> values;
  for (const kv::Aabb2& box : queries) {
    std::vector<std::uint64_t> ids;
    for (const kv::ui::EntityCandidate& c : cache.query(in.doc, box))
      ids.push_back(c.id);
    std::sort(ids.begin(), ids.end());
    if (ids != treeIds(in.tree, box, values)) {
      state.SkipWithError("cache and R-tree answers differ");
      return;
    }
  }
  const bool usesTree = cache.lastQueryUsedTree();
  double cacheSeconds = 0.0;
  double treeSeconds = 0.0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    // The two sides take turns over short runs of boxes, so a change in the machine's load
    // falls on both alike.
    for (std::size_t from = 0; from < queries.size(); from += kTurnQueries) {
      const std::size_t to = std::min(queries.size(), from + kTurnQueries);
      const double start = threadCpuSeconds();
      for (std::size_t q = from; q < to; ++q)
        found += cache.query(in.doc, queries[q]).size();
      const double middle = threadCpuSeconds();
      for (std::size_t q = from; q < to; ++q) {
        const kv::Aabb2& box = queries[q];
        values.clear();
        in.tree.query(bgi::intersects(BoostBox{{box.minX, box.minY}, {box.maxX, box.maxY}}),
                      std::back_inserter(values));
        benchmark::DoNotOptimize(values.size());
      }
      cacheSeconds += middle - start;
      treeSeconds += threadCpuSeconds() - middle;
    }
  }
  if (cache.rebuilds() != 1) state.SkipWithError("the cache refreshed during the queries");
  state.counters["found"] = static_cast<double>(found);
  state.counters["tree"] = usesTree ? 1.0 : 0.0;
  state.counters["cache_ms"] = 1e3 * cacheSeconds / static_cast<double>(state.iterations());
  state.counters["rtree_ms"] = 1e3 * treeSeconds / static_cast<double>(state.iterations());
  state.counters["cache_over_rtree"] = cacheSeconds / treeSeconds;
}
BENCHMARK(BM_CacheAgainstRtree)
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(800)
    ->Arg(900)
    ->ArgName("share_permille");

}  // namespace

BENCHMARK_MAIN();
