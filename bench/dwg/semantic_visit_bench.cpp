// Lazy drawing of an imported DWG, which no outside program does in a comparable way, so these
// figures stand alone:
// - full-extent visits of synthetic drawings of 100,000 and 1,000,000 leaves with nested and
//   array INSERTs, cold (a fresh store whose cache is empty) and warm, at pixel sizes 0 and 1,
//   as leaves per second with the cache hits per visit and the peak memory;
// - FIND with queries of 2 and 5 characters over the placed texts;
// - SUCH over 100,000 native lines, the signature refresh included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/peak_memory.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/such_object_index.h"

namespace {

constexpr std::uint64_t kSeed = 0x51CEull;
constexpr double kSide = 200000.0;
// A cell holds ten members and a nested INSERT of a second ten: 20 leaves; a 4 x 5 array of it
// gives 400.
constexpr std::int32_t kColumns = 4;
constexpr std::int32_t kRows = 5;
constexpr std::uint64_t kLeavesPerArray = 400;
const char* const kWords[] = {"ROOM", "DOOR", "LEVEL", "STAIR", "WINDOW", "KITCHEN", "LOBBY"};

std::uint64_t nextSourceHash() {
  static std::uint64_t next = 0x7A11000000000001ull ^ (std::uint64_t{std::random_device{}()} << 20);
  return next++;
}

// Half the leaves are model-space lines, arcs and texts; the other half come from array
// INSERTs of definitions that nest a second definition.
kv::DwgStagingDocument syntheticDrawing(std::uint64_t leaves) {
  std::mt19937_64 random(kSeed + leaves);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  std::uniform_real_distribution<double> reach(-4.0, 4.0);
  kv::DwgStagingDocument d;
  d.sourceHash = nextSourceHash();
  d.layers.resize(2);
  const auto add = [&](std::uint8_t type, std::int32_t owner, kv::Vec2 at) {
    kv::DwgStagedEntity e;
    e.type = type;
    e.ownerDefinition = owner;
    e.numericHandle = d.entities.size() + 1;
    e.firstPoint = at;
    e.secondPoint = {at.x + reach(random), at.y + reach(random)};
    e.radius = 0.5 + std::abs(reach(random));
    e.startAngle = 0.3;
    e.endAngle = 2.0;
    if (type == 6) {
      e.text =
          std::string(kWords[random() % std::size(kWords)]) + " " + std::to_string(random() % 1000);
      e.height = 2.5;
    }
    d.entities.push_back(std::move(e));
    return &d.entities.back();
  };
  constexpr std::int32_t kDefinitionPairs = 20;
  for (std::int32_t b = 0; b < 2 * kDefinitionPairs; ++b) {
    kv::DwgStagedBlock block;
    block.name = 'B';
    block.name += std::to_string(b);
    block.sourceHandle = std::to_string(100 + b);
    d.blocks.push_back(block);
    for (int m = 0; m < 10; ++m)
      add(m == 0 ? 6 : (m % 3 == 0 ? 4 : 1), b, {reach(random), reach(random)});
    if (b % 2 == 0) add(8, b, {1.0, 1.0})->definitionIndex = b + 1;
  }
  const std::uint64_t arrays = leaves / 2 / kLeavesPerArray;
  for (std::uint64_t i = 0; i < arrays; ++i) {
    kv::DwgStagedEntity* insert = add(8, -1, {coordinate(random), coordinate(random)});
    insert->definitionIndex = 2 * static_cast<std::int32_t>(random() % kDefinitionPairs);
    insert->columns = kColumns;
    insert->rows = kRows;
    insert->columnSpacing = 12.0;
    insert->rowSpacing = 12.0;
  }
  const std::uint64_t roots = leaves - arrays * kLeavesPerArray;
  for (std::uint64_t i = 0; i < roots; ++i) {
    const std::uint64_t pick = random() % 10;
    add(pick == 0 ? 6 : (pick < 4 ? 4 : 1), -1, {coordinate(random), coordinate(random)});
  }
  return d;
}

std::shared_ptr<kv::DwgSemanticStore> makeStore(std::uint64_t leaves) {
  kv::DwgStagingDocument d = syntheticDrawing(leaves);
  std::vector<std::uint32_t> ids(d.layers.size(), 0);
  return kv::DwgSemanticStore::create(std::move(d), std::move(ids), nullptr, {});
}

// One warm store per size, shared by the warm visits and FIND.
std::shared_ptr<kv::DwgSemanticStore>& warmStore(std::uint64_t leaves) {
  static std::map<std::uint64_t, std::shared_ptr<kv::DwgSemanticStore>> stores;
  std::shared_ptr<kv::DwgSemanticStore>& slot = stores[leaves];
  if (!slot) slot = makeStore(leaves);
  return slot;
}

std::uint64_t visitAll(const kv::DwgSemanticStore& store, double pixelSize) {
  std::uint64_t delivered = 0;
  store.visitVisible(
      store.worldBounds(), [&delivered](const kv::DwgSemanticLeafView&) { ++delivered; },
      pixelSize);
  return delivered;
}

// Arguments: leaves, pixel size, cold (1) or warm (0).
void BM_FullExtentVisit(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const auto leaves = static_cast<std::uint64_t>(state.range(0));
  const auto pixelSize = static_cast<double>(state.range(1));
  const bool cold = state.range(2) != 0;
  std::uint64_t delivered = 0;
  std::uint64_t hits = 0;
  std::uint64_t visits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<kv::DwgSemanticStore> store = cold ? makeStore(leaves) : warmStore(leaves);
    if (!store) {
      state.SkipWithError("store creation failed");
      return;
    }
    if (!cold) visitAll(*store, pixelSize);
    const std::uint64_t hitsBefore = store->stats().normalizedHits;
    state.ResumeTiming();
    delivered += visitAll(*store, pixelSize);
    state.PauseTiming();
    hits += store->stats().normalizedHits - hitsBefore;
    ++visits;
    state.ResumeTiming();
  }
  state.counters["leaves/s"] =
      benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
  state.counters["leaves/visit"] = static_cast<double>(delivered) / static_cast<double>(visits);
  state.counters["cache_hits/visit"] = static_cast<double>(hits) / static_cast<double>(visits);
  state.counters["peak_MiB"] = ownPeak.mib();
}

void BM_FindText(benchmark::State& state) {
  const auto leaves = static_cast<std::uint64_t>(state.range(0));
  const std::string query = state.range(1) == 2 ? "RO" : "KITCH";
  const std::shared_ptr<kv::DwgSemanticStore>& store = warmStore(leaves);
  std::uint64_t found = 0;
  for (auto _ : state) {
    const auto refs = store->findText(query);
    found = refs.size();
    benchmark::DoNotOptimize(refs.data());
  }
  state.counters["references"] = static_cast<double>(found);
  state.counters["queries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A fresh index each time, so that every run computes the 100,000 signatures and compares.
void BM_SuchOverNativeLines(benchmark::State& state) {
  kv::Document document;
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> coordinate(0.0, 10000.0);
  std::uniform_real_distribution<double> length(5.0, 15.0);
  std::uint64_t first = 0;
  for (int i = 0; i < 100000; ++i) {
    kv::Vec2 start{coordinate(random), coordinate(random)};
    kv::Vec2 end{start.x + length(random), start.y};
    const std::uint64_t id = document.store.addLine(start, end, document.defaultEntityStyle());
    if (first == 0) first = id;
  }
  std::uint64_t matches = 0;
  for (auto _ : state) {
    kv::SuchObjectIndex index;
    document.selectedEntities = {first};
    matches = index.findSimilar(document).matchCount();
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["lines/s"] = benchmark::Counter(100000.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FullExtentVisit)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {1, 0}})
    ->ArgNames({"leaves", "pixel", "cold"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FindText)
    ->ArgsProduct({{100000, 1000000}, {2, 5}})
    ->ArgNames({"leaves", "chars"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuchOverNativeLines)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
