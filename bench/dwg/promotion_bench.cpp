// Full promotion of imported DWG drawings to native content on the shared synthetic staging
// documents of 100,000 and 1,000,000 entities (block definitions with nested INSERTs, model
// space with array INSERTs). Reported: entities per second and the process's peak memory. No
// outside program performs this step, so there is no peer to compare with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/dwg/synthetic_staging_drawing.h"
#include "bench/support/peak_memory.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_materialize.h"

namespace {

constexpr std::uint64_t kSeed = 0x9B0Dull;

// The lazy drawing of one size as the import leaves it, made once.
const kv::Document& lazyDrawing(std::size_t entities) {
  static std::map<std::size_t, std::unique_ptr<kv::Document>> drawings;
  std::unique_ptr<kv::Document>& slot = drawings[entities];
  if (!slot) {
    slot = std::make_unique<kv::Document>();
    kv::DwgStagingDocument d = kv::bench::syntheticStagingDrawing(entities, kSeed);
    std::vector<std::uint32_t> layerIds;
    if (kv::applyStagedDwgTables(d, *slot, &layerIds, nullptr)) {
      slot->semanticStore =
          kv::DwgSemanticStore::create(std::move(d), std::move(layerIds), nullptr, {});
    }
  }
  return *slot;
}

void BM_PromoteDwgSemanticGraph(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const auto entities = static_cast<std::size_t>(state.range(0));
  const kv::Document& lazy = lazyDrawing(entities);
  if (!lazy.semanticStore) {
    state.SkipWithError("the synthetic drawing could not be indexed");
    return;
  }
  std::uint64_t records = 0;
  std::uint64_t instances = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<kv::Document>(lazy);
    state.ResumeTiming();
    std::string error;
    if (!document->promoteDwgSemanticGraph(&error, {})) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    records = document->store.entityIndex.size();
    instances = document->blocks.instances().size();
    document.reset();
    state.ResumeTiming();
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["instances"] = static_cast<double>(instances);
  state.counters["entities_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * entities), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = ownPeak.mib();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entities));
}

BENCHMARK(BM_PromoteDwgSemanticGraph)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
