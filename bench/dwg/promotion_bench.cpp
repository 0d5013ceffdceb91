// Full promotion of imported DWG drawings to native content on synthetic staging documents of
// 100,000 and 1,000,000 entities: 200 block definitions of lines, arcs, a polyline and a label
// (one in ten nesting another), and model space of lines, arcs, polylines, texts and one INSERT
// in twenty, every fifth INSERT a 4 x 3 array. Reported: entities per second and the process's
// peak memory. No outside program performs this step, so there is no peer to compare with.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/peak_memory.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/materialize/dwg_materialize.h"

namespace {

constexpr std::uint64_t kSeed = 0x9B0Dull;
constexpr double kSide = 100000.0;
constexpr std::size_t kDefinitions = 200;
constexpr std::size_t kMembersPerDefinition = 12;

std::uint64_t nextSourceHash() {
  static std::uint64_t next = 0x6A1C000000000001ull ^ (std::uint64_t{std::random_device{}()} << 20);
  return next++;
}

kv::DwgStagingDocument syntheticDrawing(std::size_t entities) {
  std::mt19937_64 random(kSeed + entities);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  std::uniform_real_distribution<double> reach(-20.0, 20.0);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  kv::DwgStagingDocument d;
  d.sourceHash = nextSourceHash();
  d.layers.resize(4);
  for (std::size_t l = 1; l < d.layers.size(); ++l)
    d.layers[l].name = "L" + std::to_string(l);
  for (std::size_t b = 0; b < kDefinitions; ++b) {
    kv::DwgStagedBlock block;
    block.name = "B" + std::to_string(b);
    block.sourceHandle = std::to_string(1000 + b);
    d.blocks.push_back(block);
  }
  d.entities.reserve(entities);
  const auto add = [&](std::uint8_t type, std::int32_t owner, kv::Vec2 at) {
    kv::DwgStagedEntity e;
    e.type = type;
    e.ownerDefinition = owner;
    e.layerIndex = static_cast<std::uint32_t>(random() % d.layers.size());
    e.numericHandle = d.entities.size() + 1;
    e.handle = std::to_string(e.numericHandle);
    e.firstPoint = at;
    e.secondPoint = {at.x + reach(random), at.y + reach(random)};
    e.radius = 1.0 + std::abs(reach(random));
    e.startAngle = angle(random);
    e.endAngle = angle(random);
    if (type == 5) e.vertices = {at, e.secondPoint, {at.x, e.secondPoint.y}};
    if (type == 6) {
      e.text = "ROOM " + std::to_string(random() % 1000);
      e.height = 2.5;
    }
    d.entities.push_back(std::move(e));
    return &d.entities.back();
  };
  for (std::size_t b = 0; b < kDefinitions; ++b) {
    const auto owner = static_cast<std::int32_t>(b);
    for (std::size_t m = 0; m < kMembersPerDefinition; ++m) {
      const kv::Vec2 at{reach(random), reach(random)};
      add(m == 0 ? 6 : (m == 1 ? 5 : (m % 3 == 0 ? 4 : 1)), owner, at);
    }
    if (b % 10 == 9) add(8, owner, {0.0, 0.0})->definitionIndex = owner - 1;
  }
  while (d.entities.size() < entities) {
    const kv::Vec2 at{coordinate(random), coordinate(random)};
    const std::size_t pick = random() % 20;
    if (pick == 0) {
      kv::DwgStagedEntity* insert = add(8, -1, at);
      insert->definitionIndex = static_cast<std::int32_t>(random() % kDefinitions);
      if (random() % 5 == 0) {
        insert->columns = 4;
        insert->rows = 3;
        insert->columnSpacing = 50.0;
        insert->rowSpacing = 40.0;
      }
    } else {
      add(pick < 4 ? 6 : (pick < 7 ? 5 : (pick < 10 ? 4 : 1)), -1, at);
    }
  }
  return d;
}

// The lazy drawing of one size as the import leaves it, made once.
const kv::Document& lazyDrawing(std::size_t entities) {
  static std::map<std::size_t, std::unique_ptr<kv::Document>> drawings;
  std::unique_ptr<kv::Document>& slot = drawings[entities];
  if (!slot) {
    slot = std::make_unique<kv::Document>();
    kv::DwgStagingDocument d = syntheticDrawing(entities);
    std::vector<std::uint32_t> layerIds;
    if (kv::applyStagedDwgTables(d, *slot, &layerIds, nullptr)) {
      slot->semanticStore =
          kv::DwgSemanticStore::create(std::move(d), std::move(layerIds), nullptr, {});
    }
  }
  return *slot;
}

void BM_PromoteDwgSemanticGraph(benchmark::State& state) {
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
  state.counters["peak_MiB"] = kv::bench::peakResidentMiB();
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
