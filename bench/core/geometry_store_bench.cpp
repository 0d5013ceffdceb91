// Throughput and memory of filling a geometry store with lines and with 50-point polylines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/store/geometry_store.h"

namespace {

// The seed fixes the coordinates, so both benchmarks see the same input in each run.
constexpr std::uint64_t kSeed = 0x6B76676Full;
constexpr std::size_t kLineCount = 1000000;
constexpr std::size_t kPolylineCount = 100000;
constexpr std::size_t kPolylinePoints = 50;

// Bytes held by the arenas and the id map (hash-map nodes estimated as a pointer plus the
// entry, buckets as one pointer each).
double storeBytes(const kv::GeometryStore& store) {
  double bytes = 0;
  // Capacity is counted rather than size, so the slack left by growing vectors is part of the
  // result.
  bytes += store.lines.capacity() * sizeof(kv::LineRecord);
  bytes += store.paths.capacity() * sizeof(kv::PathRecord);
  // Each path also has a vertex buffer of its own on the heap, which sizeof(PathRecord) does not
  // include.
  for (const kv::PathRecord& path : store.paths)
    bytes += path.vertices.capacity() * sizeof(kv::PolylineVertex);
  bytes += store.pointArena.capacity() * sizeof(kv::Vec2);
  bytes += store.entityIndex.heapBytes();
  return bytes;
}

std::vector<kv::Vec2> randomPoints(std::size_t count) {
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> coordinate(-1e5, 1e5);
  std::vector<kv::Vec2> points(count);
  for (kv::Vec2& p : points)
    p = {coordinate(random), coordinate(random)};
  return points;
}

void BM_AddLines(benchmark::State& state) {
  // Line i runs from point 2i to point 2i + 1, so a million lines need two million points, all
  // drawn before timing starts.
  const std::vector<kv::Vec2> points = randomPoints(2 * kLineCount);
  const kv::EntityStyle style;
  double bytesPerEntity = 0;
  for (auto _ : state) {
    // Each iteration fills a fresh store, so growing the arenas from empty is part of the measured
    // time. Keeping it on the heap lets reset() free it while the clock is stopped.
    auto store = std::make_unique<kv::GeometryStore>();
    for (std::size_t i = 0; i < kLineCount; ++i) {
      kv::Vec2 a = points[2 * i];
      kv::Vec2 b = points[2 * i + 1];
      store->addLine(a, b, style);
    }
    // Checking, measuring and freeing the store happen off the clock; only the insertions are
    // timed.
    state.PauseTiming();
    if (store->entityIndex.size() != kLineCount) state.SkipWithError("line count differs");
    bytesPerEntity = storeBytes(*store) / kLineCount;
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLineCount));
  state.counters["bytes_per_entity"] = bytesPerEntity;
}

void BM_AddPolylines(benchmark::State& state) {
  const std::vector<kv::Vec2> points = randomPoints(kPolylineCount * kPolylinePoints);
  // One buffer serves all polylines: only the points are overwritten, and the other vertex fields
  // keep their defaults.
  std::vector<kv::PolylineVertex> vertices(kPolylinePoints);
  const kv::EntityStyle style;
  double bytesPerEntity = 0;
  for (auto _ : state) {
    auto store = std::make_unique<kv::GeometryStore>();
    for (std::size_t i = 0; i < kPolylineCount; ++i) {
      for (std::size_t v = 0; v < kPolylinePoints; ++v)
        vertices[v].point = points[i * kPolylinePoints + v];
      store->addPolyline(vertices, false, style);
    }
    state.PauseTiming();
    // The arena must hold exactly 100,000 * 50 = 5,000,000 points, so a dropped or doubled vertex
    // is noticed even when the entity count is right.
    if (store->entityIndex.size() != kPolylineCount ||
        store->pointArena.size() != kPolylineCount * kPolylinePoints) {
      state.SkipWithError("polyline or point count differs");
    }
    // This is per polyline, not per point: divide by 50 to compare the storage of single vertices.
    bytesPerEntity = storeBytes(*store) / kPolylineCount;
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPolylineCount));
  state.counters["bytes_per_entity"] = bytesPerEntity;
}

BENCHMARK(BM_AddLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPolylines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
