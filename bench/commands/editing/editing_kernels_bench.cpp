// Calls per second of each editing kernel over 100,000 random line and arc pairs, and copies per
// second of ARRAY's record copy beside duplicateTransformed on one 100 by 100 grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "commands/editing/chamfer_lines_arcs.h"
#include "commands/editing/fillet_lines_arcs.h"
#include "commands/editing/rectangular_array.h"
#include "core/geometry/affine_function.h"
#include "document/document.h"

namespace {

constexpr std::uint64_t kSeed = 0x6B76656469746Bull;
constexpr std::size_t kPairCount = 100000;
constexpr int kGridSide = 100;

// kLineBeyondLine places the second line a little past the first one's end, for EXTEND.
enum class PairKind { kLineLine, kLineArc, kArcArc, kLineBeyondLine };

// One drawing of random pairs near each other, so many kernels find a corner; the picks lie on
// each object a quarter of the way from its end.
struct Pairs {
  kv::Document doc;
  std::vector<std::uint64_t> first;
  std::vector<std::uint64_t> second;
  std::vector<kv::Vec2> firstPick;
  std::vector<kv::Vec2> secondPick;
};

std::unique_ptr<Pairs> makePairs(PairKind kind) {
  auto pairs = std::make_unique<Pairs>();
  std::mt19937_64 random(kSeed + static_cast<std::uint64_t>(kind));
  std::uniform_real_distribution<double> centre(-1e4, 1e4);
  std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
  std::uniform_real_distribution<double> size(5.0, 20.0);
  std::uniform_real_distribution<double> bulge(0.1, 0.6);
  kv::Vec2 start, end;
  const auto addObject = [&](kv::Vec2 near, bool arc, kv::Vec2& pick) {
    const double a = angle(random);
    const double half = size(random);
    start = {near.x - half * std::cos(a), near.y - half * std::sin(a)};
    end = {near.x + half * std::cos(a), near.y + half * std::sin(a)};
    pick = {(start.x + end.x * 3) / 4, (start.y + end.y * 3) / 4};
    if (!arc) return pairs->doc.store.addLine(start, end, {});
    const kv::PolylineVertex vertices[] = {{start, bulge(random), 0.0, 0.0}, {end, 0.0, 0.0, 0.0}};
    return pairs->doc.store.addPolyline(vertices, false, {});
  };
  for (std::size_t i = 0; i < kPairCount; ++i) {
    const kv::Vec2 at{centre(random), centre(random)};
    kv::Vec2 pick1, pick2;
    pairs->first.push_back(addObject(at, kind == PairKind::kArcArc, pick1));
    const kv::Vec2 beyond = end + (end - at) * 0.2;
    pairs->second.push_back(addObject(kind == PairKind::kLineBeyondLine ? beyond : at,
                                      kind == PairKind::kLineArc || kind == PairKind::kArcArc,
                                      pick2));
    pairs->firstPick.push_back(pick1);
    pairs->secondPick.push_back(pick2);
  }
  return pairs;
}

// Runs the kernel over every pair of a fresh copy of the drawing. The copy, and room in its
// arenas for what the kernels add, are made outside the timing: a copied arena has no spare
// capacity, and its growth would otherwise be timed as kernel calls.
template <typename Kernel>
void runOverPairs(benchmark::State& state, PairKind kind, Kernel&& kernel) {
  const std::unique_ptr<Pairs> prepared = makePairs(kind);
  std::int64_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pairs = std::make_unique<Pairs>(*prepared);
    kv::GeometryStore& store = pairs->doc.store;
    kv::GeometryStore::ImportCounts room;
    room.entityCapacity = store.entityIndex.size() * 3;
    room.lineCapacity = store.lines.size() * 3;
    room.pathCapacity = store.paths.size() * 3;
    room.pathPointCapacity = std::max<std::size_t>(store.pointArena.size() * 2, kPairCount * 200);
    store.reserveForImport(room);
    // Touch the point arena's new pages too: a page fault is no part of a kernel call.
    const std::size_t points = store.pointArena.size();
    store.pointArena.resize(store.pointArena.capacity());
    store.pointArena.resize(points);
    made = 0;
    state.ResumeTiming();
    for (std::size_t i = 0; i < kPairCount; ++i)
      made += kernel(*pairs, i) ? 1 : 0;
    state.PauseTiming();
    pairs.reset();
    state.ResumeTiming();
  }
  if (made == 0) state.SkipWithError("no pair was edited");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPairCount));
  state.counters["edited"] = static_cast<double>(made);
}

void BM_ChamferLines(benchmark::State& state) {
  runOverPairs(state, PairKind::kLineLine, [](Pairs& p, std::size_t i) {
    std::uint64_t id = 0;
    return kv::chamferLines(p.doc.store, p.first[i], p.second[i], 1.0, 1.0, id);
  });
}

void BM_ChamferLineArc(benchmark::State& state) {
  runOverPairs(state, PairKind::kLineArc, [](Pairs& p, std::size_t i) {
    std::uint64_t id = 0;
    return kv::chamferLineArc(p.doc.store, p.first[i], p.second[i], 1.0, 1.0, p.firstPick[i],
                              p.secondPick[i], id);
  });
}

void BM_ChamferArcs(benchmark::State& state) {
  runOverPairs(state, PairKind::kArcArc, [](Pairs& p, std::size_t i) {
    std::uint64_t id = 0;
    return kv::chamferArcs(p.doc.store, p.first[i], p.second[i], 1.0, 1.0, p.firstPick[i],
                           p.secondPick[i], id);
  });
}

template <PairKind kKind>
void BM_Fillet(benchmark::State& state) {
  runOverPairs(state, kKind, [](Pairs& p, std::size_t i) {
    kv::FilletResult result;
    return kv::filletCurves(p.doc.store, p.first[i], p.second[i], {1.0, true, false},
                            p.firstPick[i], p.secondPick[i], result);
  });
}

void BM_TrimLineAtLine(benchmark::State& state) {
  runOverPairs(state, PairKind::kLineLine, [](Pairs& p, std::size_t i) {
    return p.doc.trimAtBoundary(p.first[i], p.second[i], p.firstPick[i]);
  });
}

void BM_TrimLineAtArc(benchmark::State& state) {
  runOverPairs(state, PairKind::kLineArc, [](Pairs& p, std::size_t i) {
    return p.doc.trimAtBoundary(p.first[i], p.second[i], p.firstPick[i]);
  });
}

void BM_ExtendLineToLine(benchmark::State& state) {
  runOverPairs(state, PairKind::kLineBeyondLine, [](Pairs& p, std::size_t i) {
    return p.doc.extendToBoundary(p.first[i], p.second[i], p.firstPick[i]);
  });
}

BENCHMARK(BM_ChamferLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChamferLineArc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChamferArcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fillet<PairKind::kLineLine>)->Name("BM_FilletLines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fillet<PairKind::kLineArc>)->Name("BM_FilletLineArc")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fillet<PairKind::kArcArc>)->Name("BM_FilletArcs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimLineAtLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimLineAtArc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtendLineToLine)->Unit(benchmark::kMillisecond);

// Five mixed entities: a line, a bulged polyline with widths, a point, a text and a surface.
std::vector<std::uint64_t> addMixedSelection(kv::GeometryStore& store) {
  kv::Vec2 a{0, 0}, b{3, 4};
  const kv::PolylineVertex vertices[] = {
      {{0, 0}, 0.5, 1.0, 2.0}, {{4, 0}, -0.25, 2.0, 0.5}, {{4, 4}, 0.0, 0.0, 0.0}};
  kv::Vec2 at{1, 1};
  kv::Vec2 textAt{2, 2};
  return {store.addLine(a, b, {}), store.addPolyline(vertices, false, {}), store.addPoint(at, {}),
          store.addText(textAt, "A1", 2.5, 0.0, {}, "txt.shx", 0, 0.0, 1.2),
          store.addSurface({{{0, 0}, {5, 0}, {5, 5}, {0, 5}}}, {}, kv::SurfaceMaterial{})};
}

constexpr std::int64_t kGridCopies = (kGridSide * kGridSide - 1) * 5;

void BM_ArrayRectangularGrid(benchmark::State& state) {
  std::size_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<kv::GeometryStore>();
    const std::vector<std::uint64_t> ids = addMixedSelection(*store);
    state.ResumeTiming();
    copies = kv::arrayRectangular(*store, ids, kGridSide, kGridSide, {10, 10}).size();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  if (copies != static_cast<std::size_t>(kGridCopies)) state.SkipWithError("copy count differs");
  state.SetItemsProcessed(state.iterations() * kGridCopies);
}

// The same grid through the store's full duplicate, which also carries sources and splines.
void BM_DuplicateTransformedGrid(benchmark::State& state) {
  std::size_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<kv::GeometryStore>();
    const std::vector<std::uint64_t> ids = addMixedSelection(*store);
    state.ResumeTiming();
    copies = 0;
    for (int i = 0; i < kGridSide; ++i) {
      for (int j = 0; j < kGridSide; ++j) {
        if (i == 0 && j == 0) continue;
        const kv::Matrix3 offset = kv::Matrix3::translation({j * 10.0, i * 10.0});
        for (const std::uint64_t id : ids)
          copies += store->duplicateTransformed(id, offset) != 0 ? 1 : 0;
      }
    }
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  if (copies != static_cast<std::size_t>(kGridCopies)) state.SkipWithError("copy count differs");
  state.SetItemsProcessed(state.iterations() * kGridCopies);
}

BENCHMARK(BM_ArrayRectangularGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateTransformedGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
