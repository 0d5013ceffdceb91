// Spatial index of the geometry store on 1,000,000 entities: build and 10,000 box queries,
// against a plain scan and a bulk-loaded Boost R-tree on the same boxes. The *AgainstRtree
// benchmarks time both sides in the same iteration and print the index / R-tree CPU ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/support/rtree_peer.h"
#include "compute/canvas/canvas_gpu_residency.h"
#include "core/store/geometry_store.h"
#include "core/store/spatial_index_batch.h"
#include "core/store/spatial_index_upload.h"

namespace {

using namespace kv::bench::rtree;

// Seeds the shared scene; the wide views use the next seed for a sequence of their own.
constexpr std::uint64_t kSeed = 0x5A7141ull;
constexpr std::size_t kEntityCount = 1000000;
constexpr std::size_t kQueryCount = 10000;
// The plain scan is 10^10 box tests for all queries; it answers the first few only.
constexpr std::size_t kScanQueryCount = 100;
constexpr double kSide = 1000000.0;
constexpr double kMaxReach = 500.0;
// Views over a third to four fifths of the drawing: the boxes the compute-device mirror answers.
constexpr std::size_t kWideQueryCount = 20;

// The scan and the R-tree work from bounds, which is read out of the same store the index covers,
// so all of them answer for identical boxes.
struct Inputs {
  kv::GeometryStore store;
  std::vector<std::pair<std::uint64_t, kv::Aabb2>> bounds;
  std::vector<kv::Aabb2> boxes;
};

// Lines of up to 500 units in a square of 10^6 (a few long ones across it), and query boxes
// from a pick window to a zoomed-in view.
Inputs& inputs() {
  // Built on first use and then shared by the benchmarks of this process, and never freed. The
  // store is mutable, so what one benchmark changes in it, such as the index or its mirror, is
  // what the next one finds.
  static Inputs* made = [] {
    auto* in = new Inputs;
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> coordinate(0.0, kSide);
    std::uniform_real_distribution<double> reach(-kMaxReach, kMaxReach);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t i = 0; i < kEntityCount; ++i) {
      kv::Vec2 a{coordinate(random), coordinate(random)};
      // About one line in a thousand, some 1,000 in all, gets a far end anywhere in the square and
      // so a very large box. The others reach up to 500 along each axis, and may end slightly
      // outside the square.
      kv::Vec2 b = unit(random) < 0.001 ? kv::Vec2{coordinate(random), coordinate(random)}
                                        : kv::Vec2{a.x + reach(random), a.y + reach(random)};
      in->store.addLine(a, b, {});
    }
    for (const std::uint64_t id : in->store.entityIds())
      in->bounds.emplace_back(id, in->store.entityBounds(id));
    // Sides run from 10 to 10,000 units, drawn separately for width and height. The lower corner
    // lies in the square, but the box may stick out past its upper edges.
    std::uniform_real_distribution<double> size(10.0, 10000.0);
    for (std::size_t i = 0; i < kQueryCount; ++i) {
      const double w = size(random);
      const double h = size(random);
      const double x = coordinate(random);
      const double y = coordinate(random);
      in->boxes.push_back({x, y, x + w, y + h});
    }
    return in;
  }();
  return *made;
}

// The plain answer the index and the R-tree are checked against: it tests each stored box and
// depends on no structure that could be stale.
std::uint64_t scanCount(const Inputs& in, const kv::Aabb2& box) {
  std::uint64_t count = 0;
  for (const auto& [id, bounds] : in.bounds)
    count += bounds.intersects(box) ? 1 : 0;
  return count;
}

// Passing the whole range to the constructor makes Boost pack the tree in bulk, which is faster
// and gives better-filled nodes than inserting the values one at a time.
BoostTree buildTree(const Inputs& in) {
  std::vector<BoostValue> values;
  values.reserve(in.bounds.size());
  for (const auto& [id, b] : in.bounds)
    values.emplace_back(BoostBox({b.minX, b.minY}, {b.maxX, b.maxY}), id);
  return BoostTree(values.begin(), values.end());
}

std::uint64_t treeCount(const BoostTree& tree, const kv::Aabb2& box,
                        std::vector<BoostValue>& found) {
  // Clearing keeps the capacity, so after the first queries the vector rarely allocates and the
  // timing is mostly the search itself.
  found.clear();
  tree.query(bgi::intersects(BoostBox({box.minX, box.minY}, {box.maxX, box.maxY})),
             std::back_inserter(found));
  return found.size();
}

void BM_SpatialIndexBuild(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    // Marks the index as out of date, so each iteration has a build to do.
    in.store.spatialStale = 1;
    in.store.buildSpatialIndex();
    benchmark::DoNotOptimize(in.store.rowCount);
    // Waiting also keeps an upload from one build from running into the next timed one.
    state.PauseTiming();
    kv::waitForCanvasUpload();  // the background mirror is not part of the build
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(in.store.rowCount);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntityCount));
}

void BM_SpatialIndexQueries(benchmark::State& state) {
  Inputs& in = inputs();
  std::vector<std::uint64_t> ids;
  in.store.queryEntitiesInBounds(in.boxes[0], ids);  // builds the index if needed
  // Lets any background upload finish first, so it does not compete with the timed queries.
  kv::waitForCanvasUpload();
  // The check compares hit counts for the first 100 boxes, since a scan of a million bounds for
  // all 10,000 would take far too long.
  for (std::size_t i = 0; i < kScanQueryCount; ++i) {
    in.store.queryEntitiesInBounds(in.boxes[i], ids);
    if (ids.size() != scanCount(in, in.boxes[i])) {
      state.SkipWithError("index and scan disagree");
      return;
    }
  }
  std::uint64_t found = 0;
  for (auto _ : state) {
    // Restarted in each iteration, so the counter holds the hits of one pass and can be compared
    // with the R-tree's.
    found = 0;
    for (const kv::Aabb2& box : in.boxes) {
      in.store.queryEntitiesInBounds(box, ids);
      found += ids.size();
    }
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kQueryCount));
}

void BM_ScanQueries(benchmark::State& state) {
  Inputs& in = inputs();
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    // Only the first 100 boxes are scanned. Compare items per second with the other query
    // benchmarks, not the time or the found counter, which cover 100 queries here and 10,000
    // there.
    for (std::size_t i = 0; i < kScanQueryCount; ++i)
      found += scanCount(in, in.boxes[i]);
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kScanQueryCount));
}

void BM_BoostRtreeBuild(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    // The tree is destroyed at the end of each iteration, so the reported time includes freeing
    // it.
    BoostTree tree = buildTree(in);
    benchmark::DoNotOptimize(tree.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntityCount));
}

void BM_BoostRtreeQueries(benchmark::State& state) {
  Inputs& in = inputs();
  const BoostTree tree = buildTree(in);
  std::vector<BoostValue> values;
  // The tree has to pass the same check as the index before its timing counts.
  for (std::size_t i = 0; i < kScanQueryCount; ++i) {
    if (treeCount(tree, in.boxes[i], values) != scanCount(in, in.boxes[i])) {
      state.SkipWithError("R-tree and scan disagree");
      return;
    }
  }
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const kv::Aabb2& box : in.boxes)
      found += treeCount(tree, box, values);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kQueryCount));
}

// The index and the R-tree answer all 10,000 boxes with the same ids; then both are timed
// box set by box set in every iteration.
void BM_QueriesAgainstRtree(benchmark::State& state) {
  Inputs& in = inputs();
  const BoostTree tree = buildTree(in);
  std::vector<std::uint64_t> ids;
  std::vector<BoostValue> values;
  std::vector<std::uint64_t> treeIds;
  in.store.queryEntitiesInBounds(in.boxes[0], ids);
  kv::waitForCanvasUpload();
  for (const kv::Aabb2& box : in.boxes) {
    in.store.queryEntitiesInBounds(box, ids);
    treeCount(tree, box, values);
    treeIds.clear();
    for (const BoostValue& value : values)
      treeIds.push_back(value.second);
    // The R-tree returns hits in no useful order, so they are sorted. The index's ids are compared
    // as they come, which requires queryEntitiesInBounds to return them ascending and without
    // duplicates.
    std::sort(treeIds.begin(), treeIds.end());
    if (ids != treeIds) {
      state.SkipWithError("index and R-tree hit sets differ");
      return;
    }
  }
  double indexSeconds = 0.0;
  double treeSeconds = 0.0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    const double start = threadCpuSeconds();
    for (const kv::Aabb2& box : in.boxes) {
      in.store.queryEntitiesInBounds(box, ids);
      found += ids.size();
    }
    // One reading ends the index's share and starts the tree's, so no time falls between the two.
    const double middle = threadCpuSeconds();
    for (const kv::Aabb2& box : in.boxes)
      benchmark::DoNotOptimize(treeCount(tree, box, values));
    indexSeconds += middle - start;
    treeSeconds += threadCpuSeconds() - middle;
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["index_ms"] = 1e3 * indexSeconds / static_cast<double>(state.iterations());
  state.counters["rtree_ms"] = 1e3 * treeSeconds / static_cast<double>(state.iterations());
  // Below 1 the index is faster: 30 ms against 60 ms gives 0.5. Both sums cover the same
  // iterations, so the count cancels out.
  state.counters["index_over_rtree"] = indexSeconds / treeSeconds;
}

// Build of the index and bulk load of the R-tree, timed in the same iterations.
void BM_BuildAgainstRtree(benchmark::State& state) {
  Inputs& in = inputs();
  double indexSeconds = 0.0;
  double treeSeconds = 0.0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    // Without the stale mark, iterations after the first would have no change to build for.
    in.store.spatialStale = 1;
    in.store.buildSpatialIndex();
    benchmark::DoNotOptimize(in.store.rowCount);
    const double middle = threadCpuSeconds();
    {
      // The inner block ends the tree's life before the clock is read, so rtree_ms contains
      // freeing the tree as well as loading it.
      BoostTree tree = buildTree(in);
      benchmark::DoNotOptimize(tree.size());
    }
    treeSeconds += threadCpuSeconds() - middle;
    indexSeconds += middle - start;
    // Both shares are already taken, so this wait is in neither counter, though it does count in
    // the time the library reports. It also keeps the upload out of the next iteration's build.
    kv::waitForCanvasUpload();  // the background mirror is not part of the build
  }
  state.counters["index_ms"] = 1e3 * indexSeconds / static_cast<double>(state.iterations());
  state.counters["rtree_ms"] = 1e3 * treeSeconds / static_cast<double>(state.iterations());
  state.counters["index_over_rtree"] = indexSeconds / treeSeconds;
}

// Wide views with the mirror on the software compute device (arg 1) and on the processor (0).
// A build skips the software device, so the mirror is uploaded here on purpose.
void BM_SpatialIndexWideQueries(benchmark::State& state) {
  Inputs& in = inputs();
  std::vector<std::uint64_t> ids;
  in.store.queryEntitiesInBounds(in.boxes[0], ids);
  // An upload may still be under way after the build; looking at residency before it ends could
  // miss its mirror and start a second one.
  kv::waitForCanvasUpload();
  if (!in.store.spatialBatch->residency.load())
    kv::startCanvasUpload({in.store.spatialBatch, in.store.canvasEntries.size()});
  kv::waitForCanvasUpload();
  const auto& batch = *in.store.spatialBatch;
  // This shared pointer keeps the mirror alive while the batch's own slot is empty, so it can be
  // put back after the loop without another upload.
  const std::shared_ptr<kv::compute::CanvasGpuResidency> mirror = batch.residency.load();
  if (!mirror) {
    state.SkipWithError("no mirror was uploaded");
    return;
  }
  // With the slot empty the queries find no mirror and are answered on the processor.
  if (state.range(0) == 0) batch.residency.store(nullptr);
  std::mt19937_64 random(kSeed + 1);
  // Each side is 0.55 to 0.85 of the square's, so a view covers between 0.55 * 0.55 = 0.30 and
  // 0.85 * 0.85 = 0.72 of its area.
  std::uniform_real_distribution<double> size(0.55 * kSide, 0.85 * kSide);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<kv::Aabb2> boxes;
  for (std::size_t i = 0; i < kWideQueryCount; ++i) {
    const double w = size(random);
    const double h = size(random);
    // The lower corner is scaled by the room left, kSide - w and kSide - h, so the whole view
    // stays inside the square. The zeros are placeholders until the next two lines set the upper
    // corner.
    boxes.push_back({unit(random) * (kSide - w), unit(random) * (kSide - h), 0, 0});
    boxes.back().maxX = boxes.back().minX + w;
    boxes.back().maxY = boxes.back().minY + h;
  }
  // Checked after the mirror was kept or removed, so the comparison with the scan tests the path
  // that is about to be timed.
  in.store.queryEntitiesInBounds(boxes[0], ids);
  if (ids.size() != scanCount(in, boxes[0])) {
    state.SkipWithError("index and scan disagree");
    return;
  }
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const kv::Aabb2& box : boxes) {
      in.store.queryEntitiesInBounds(box, ids);
      found += ids.size();
    }
  }
  // The store is shared with the benchmarks that follow, so the mirror goes back into its slot.
  batch.residency.store(mirror);
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kWideQueryCount));
}

BENCHMARK(BM_SpatialIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpatialIndexQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpatialIndexWideQueries)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostRtreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostRtreeQueries)->Unit(benchmark::kMillisecond);
// The iteration count is fixed because each run first repeats the full comparison of 10,000 hit
// sets; letting the library search for a count would repeat that as well.
BENCHMARK(BM_QueriesAgainstRtree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildAgainstRtree)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
