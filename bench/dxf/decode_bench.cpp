// Entity decode throughput on a generated drawing of 1,000,000 mixed runs (lines, polylines,
// circles, arcs, ellipses, splines, texts, inserts, dimensions) at 1, 2, 4, ... threads up to
// the processors the run may use: runs per second and the speedup over one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/dxf/generated_dxf.h"
#include "dwg/dwg_import_options.h"
#include "dxf/decode/dxf_geometry_decoder.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"
#include "platform/sysinfo/host_facts.h"

namespace {

constexpr std::uint64_t kRuns = 1000000;

kv::ParsedDxf& parsedDrawing() {
  static kv::ParsedDxf parsed = [] {
    const kv::bench::GeneratedDxfFile file({0, kRuns, true});
    kv::ParsedDxf result;
    std::string error;
    if (!kv::parseDxfSections(file.path(), result, &error)) std::abort();
    if (result.propertyDb.classes.size() != kRuns) std::abort();
    return result;
  }();
  return parsed;
}

// Seconds per decode on one thread, for the speedup of the others (registered first).
double& singleThreadSeconds() {
  static double seconds = 0.0;
  return seconds;
}

void BM_DecodeMixedRuns(benchmark::State& state) {
  kv::ParsedDxf& parsed = parsedDrawing();
  kv::DwgImportOptions options;
  options.decodeWorkers = static_cast<std::uint32_t>(state.range(0));
  options.parallelDecodeThreshold = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    kv::DxfGeometryDecoder::decodeParallel(parsed, 1.0, options, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The answer: every run decoded, none quarantined (the drawing has no faults).
  std::uint64_t decoded = 0;
  for (const kv::DecodedDxfEntity& entity : parsed.decodedEntities)
    decoded += entity.status == kv::DecodedDxfStatus::kGeometry ||
               entity.status == kv::DecodedDxfStatus::kInsert;
  if (decoded != kRuns) state.SkipWithError("not every run decoded");
  const double perDecode = seconds / static_cast<double>(state.iterations());
  if (state.range(0) == 1) singleThreadSeconds() = perDecode;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRuns));
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["runs_per_s"] = static_cast<double>(kRuns) / perDecode;
  if (singleThreadSeconds() > 0.0) state.counters["speedup"] = singleThreadSeconds() / perDecode;
}

void threadCounts(benchmark::internal::Benchmark* benchmark) {
  // The processors this run may use, as the painter counts them.
  const unsigned hardware = kv::platform::usableProcessorCount();
  for (unsigned threads = 1; threads < hardware; threads *= 2)
    benchmark->Arg(threads);
  benchmark->Arg(hardware);
}

BENCHMARK(BM_DecodeMixedRuns)
    ->Apply(threadCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
