// Write and read throughput of the native drawing file for a large seeded drawing, with the
// process's peak resident memory reported as a counter.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <stdexcept>

#include "bench/support/peak_memory.h"
#include "core/store/geometry_store.h"
#include "document_io/kvbin/kvbin_file.h"

namespace {

// Lines, points and short polylines in equal shares, placed from a fixed seed.
kv::KvbinContent makeDrawing(std::size_t entityCount) {
  kv::KvbinContent parts;
  std::mt19937_64 random(20260915);
  std::uniform_real_distribution<double> coordinate(-1e5, 1e5);
  for (std::size_t i = 0; i < entityCount; ++i) {
    kv::Vec2 a{coordinate(random), coordinate(random)};
    kv::Vec2 b{coordinate(random), coordinate(random)};
    switch (i % 3) {
      case 0:
        parts.store.addLine(a, b, kv::EntityStyle{});
        break;
      case 1:
        parts.store.addPoint(a, kv::EntityStyle{});
        break;
      default: {
        const kv::Vec2 points[] = {a, b, {a.x, b.y}};
        parts.store.addPath(points, false, kv::EntityKind::kPolyline, kv::EntityStyle{});
      }
    }
  }
  return parts;
}

std::string writeImage(kv::KvbinContent& parts) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  kv::writeKvbinParts(out, kv::KvbinSource{parts.store, parts.layers, parts.blocks,
                                           parts.linetypeScale, parts.entityLinetypeScale,
                                           parts.entitySolarHeights, parts.blockSolarHeights});
  return out.str();
}

void BM_KvbinWrite(benchmark::State& state) {
  kv::KvbinContent parts = makeDrawing(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string image = writeImage(parts);
    bytes = image.size();
    benchmark::DoNotOptimize(image.data());
  }
  if (bytes == 0) state.SkipWithError("empty image");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_MiB"] = kv::bench::peakResidentMiB();
}

void BM_KvbinRead(benchmark::State& state) {
  const std::string image = [&] {
    kv::KvbinContent parts = makeDrawing(static_cast<std::size_t>(state.range(0)));
    return writeImage(parts);
  }();
  for (auto _ : state) {
    std::istringstream in(image, std::ios::binary);
    kv::KvbinContent content;
    kv::readKvbinParts(in, content);
    if (content.store.entityIds().size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("entity count differs");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_MiB"] = kv::bench::peakResidentMiB();
}

BENCHMARK(BM_KvbinWrite)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KvbinRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
