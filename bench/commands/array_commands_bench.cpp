// ARRAY at the 50,000-copy limit and ARRAYCURVE at 10,000 items of five sources, typed through
// execute, beside their kernels alone on the same drawing: what the steps add to the copying.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/run_time_reporter.h"
#include "commands/editing/path_array.h"
#include "commands/editing/rectangular_array.h"
#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace {

constexpr int kGridRows = 50001;  // one source: 50,000 copies
constexpr int kPathItems = 10000;
constexpr int kPathSources = 5;

// One source line, and for the command a runtime over it. The runtime goes first.
struct GridDrawing {
  std::unique_ptr<kv::Document> document = std::make_unique<kv::Document>();
  std::uint64_t source = 0;
  std::unique_ptr<kv::CommandRuntime> runtime;
};

GridDrawing gridDrawing() {
  GridDrawing drawing;
  kv::Vec2 a{0, 0};
  kv::Vec2 b{5, 0};
  drawing.source = drawing.document->store.addLine(a, b, drawing.document->defaultEntityStyle());
  drawing.runtime = std::make_unique<kv::CommandRuntime>(*drawing.document);
  return drawing;
}

// Five bulged polyline sources and a path of a line and an arc; the runtime has ARRAYPATH
// running with the sources taken.
struct PathDrawing {
  std::unique_ptr<kv::Document> document = std::make_unique<kv::Document>();
  std::vector<std::uint64_t> sources;
  std::uint64_t path = 0;
  std::unique_ptr<kv::CommandRuntime> runtime;
};

PathDrawing pathDrawing() {
  PathDrawing drawing;
  kv::Document& document = *drawing.document;
  const kv::EntityStyle style = document.defaultEntityStyle();
  for (int i = 0; i < kPathSources; ++i) {
    const kv::PolylineVertex corner[] = {
        {{0.0 + i, 0}, 0, 0, 0}, {{1.0 + i, 0}, 0.3, 0, 0}, {{1.0 + i, 1}, 0, 0, 0}};
    drawing.sources.push_back(document.store.addPolyline(corner, false, style));
  }
  const kv::PolylineVertex path[] = {
      {{0, -10}, 0, 0, 0}, {{50000, -10}, 0.5, 0, 0}, {{100000, -10}, 0, 0, 0}};
  drawing.path = document.store.addPolyline(path, false, style);
  drawing.runtime = std::make_unique<kv::CommandRuntime>(document);
  drawing.runtime->execute("ARRAYPATH");
  drawing.runtime->selectedEntityIds = drawing.sources;
  return drawing;
}

// Times copy(drawing) on a fresh drawing each iteration; making and freeing it is not timed.
// copy answers the number of copies made, which must be the expected one.
template <typename Make, typename Copy>
void timeCopies(benchmark::State& state, Make make, Copy copy, std::size_t expected) {
  std::size_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto drawing = make();
    state.ResumeTiming();
    copies = copy(drawing);
    state.PauseTiming();
    drawing = {};
    state.ResumeTiming();
  }
  if (copies != expected) state.SkipWithError("copy count differs");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * expected));
}

// The copies a command reply left selected.
std::size_t selectedCopies(const kv::CommandReply& reply, const kv::Document& document) {
  return reply.ok ? document.selectedEntities.size() : 0;
}

void BM_ArrayCommand(benchmark::State& state) {
  timeCopies(
      state, gridDrawing,
      [](GridDrawing& d) {
        const std::string line =
            "ARRAY " + std::to_string(d.source) + " " + std::to_string(kGridRows) + " 1 0,10";
        return selectedCopies(d.runtime->execute(line), *d.document);
      },
      kv::kMaxArrayCopies);
}

void BM_ArrayKernel(benchmark::State& state) {
  timeCopies(
      state, gridDrawing,
      [](GridDrawing& d) {
        const std::uint64_t ids[] = {d.source};
        return kv::arrayRectangular(d.document->store, ids, kGridRows, 1, {0, 10}).size();
      },
      kv::kMaxArrayCopies);
}

void BM_ArrayCurveCommand(benchmark::State& state) {
  timeCopies(
      state, pathDrawing,
      [](PathDrawing& d) {
        const std::string line = std::to_string(d.path) + " align " + std::to_string(kPathItems);
        return selectedCopies(d.runtime->execute(line), *d.document);
      },
      kPathItems * kPathSources);
}

void BM_ArrayCurveKernel(benchmark::State& state) {
  timeCopies(
      state, pathDrawing,
      [](PathDrawing& d) {
        kv::ArrayPathOptions options;
        options.itemCount = kPathItems;
        options.alignToTangent = true;
        return kv::arrayAlongPath(*d.document, d.sources, d.path, options).size();
      },
      kPathItems * kPathSources);
}

BENCHMARK(BM_ArrayCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayKernel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayCurveCommand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayCurveKernel)->Unit(benchmark::kMillisecond);

void printRatio(const kv::bench::RunTimeReporter& reporter, const char* what,
                const std::string& command, const std::string& kernel) {
  const double commandSeconds = reporter.secondsOf(command);
  const double kernelSeconds = reporter.secondsOf(kernel);
  if (commandSeconds <= 0.0 || kernelSeconds <= 0.0) return;
  std::printf("%s: through execute %.2f ms, kernel alone %.2f ms, ratio %.2f\n", what,
              commandSeconds * 1e3, kernelSeconds * 1e3, commandSeconds / kernelSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  printRatio(reporter, "ARRAY 50,000 copies", "BM_ArrayCommand", "BM_ArrayKernel");
  printRatio(reporter, "ARRAYCURVE 10,000 items x 5 sources", "BM_ArrayCurveCommand",
             "BM_ArrayCurveKernel");
  return 0;
}
