// The plot preflight review of 100,000 hatch-like strokes at the default budgets, beside a
// Shapely STRtree (bench/plot/plot_peers.py) finding the same near pairs of different
// entities. Prints the time, the pairs compared and the ratio at the end.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "plot/preflight/plot_preflight_review.h"
#include "plot/preflight/plot_preflight_rules.h"

namespace kv {
namespace {

// 1,000 hatched cells of 100 parallel 45-degree strokes 10 units apart, 0.25 mm wide at 100
// units per millimetre. One cell in four is shifted into its left neighbour so that six of
// their strokes come within the ink of each other.
constexpr int kColumns = 40;
constexpr int kRows = 25;
// With 40 columns and 25 rows this makes 100,000 strokes. The report in main has that number as
// fixed text, so change both together.
constexpr int kStrokesPerCell = 100;
constexpr double kUnitsPerMm = 100.0;
// At 100 units per millimetre the ink is 25 units wide, more than the 10-unit spacing inside a
// cell.
constexpr double kWidthMm = 0.25;

std::vector<PlotPreflightStroke> hatchStrokes() {
  // The raw engine output is used without a distribution, and the standard fixes that sequence, so
  // the same cells are shifted on every platform.
  std::mt19937 random(47);
  std::vector<PlotPreflightStroke> strokes;
  strokes.reserve(kColumns * kRows * kStrokesPerCell);
  std::uint64_t entity = 0;
  for (int row = 0; row < kRows; ++row) {
    double x0 = 0.0;
    for (int column = 0; column < kColumns; ++column) {
      // One id for a whole cell, starting at 1. Strokes of the same hatch therefore count as one
      // entity, and only strokes of different cells can form the pairs looked for.
      ++entity;
      // Rows start 1200 units apart and a stroke rises only 100, so cells of different rows never
      // come near each other.
      const double y0 = row * 1200.0;
      for (int i = 0; i < kStrokesPerCell; ++i) {
        const double x = x0 + 10.0 * i;
        strokes.push_back({{x, y0}, {x + 100.0, y0 + 100.0}, entity, "0", kWidthMm, true});
      }
      // A cell's last stroke starts at offset 990. A step of 1005 puts the next cell's first
      // stroke 15 units further along x, about 10.6 units away at 45 degrees. Offsets of 15, 25
      // and 35 stay within the 25-unit ink (35 gives about 24.7), which makes 1 + 2 + 3 = 6 pairs.
      // A step of 1200 leaves 210 units and no pair.
      x0 += random() % 4 == 0 ? 1005.0 : 1200.0;
    }
  }
  return strokes;
}

// Only the scale is set and the rest keeps its defaults. Both benchmarks take their options from
// here, so the peer gets the same minimum overlap as the review.
PlotPreflightOptions benchOptions() {
  PlotPreflightOptions options;
  options.unitsPerMm = kUnitsPerMm;
  return options;
}

// Writes one line per stroke, with both ends and then the entity id; the first is "0 0 100 100 1".
// to_chars gives the shortest text that reads back as the same double, so the peer works on exact
// coordinates.
std::string strokesText(const std::vector<PlotPreflightStroke>& strokes) {
  std::string text;
  char number[32];
  const auto append = [&](double value) {
    text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    text += ' ';
  };
  for (const PlotPreflightStroke& s : strokes) {
    append(s.start.x);
    append(s.start.y);
    append(s.end.x);
    append(s.end.y);
    text += std::to_string(s.entityId);
    text += '\n';
  }
  return text;
}

// Carries results from the benchmarks to main. shapely stays empty unless the peer ran to the end.
struct Figures {
  std::uint64_t pairsCompared = 0;
  std::uint64_t merges = 0;
  bool incomplete = false;
  std::optional<bench::PeerMeasurement> shapely;
};

Figures& figures() {
  static Figures f;
  return f;
}

void BM_PreflightReview(benchmark::State& state) {
  const std::vector<PlotPreflightStroke> strokes = hatchStrokes();
  const std::vector<PlotPreflightRule> rules = defaultPlotPreflightRules();
  // Declared outside the loop so that the last review is still there to be counted once timing has
  // stopped.
  PlotPreflightReview review;
  for (auto _ : state) {
    review = buildPlotPreflightReview(strokes, {}, benchOptions(), rules);
    // Uses the result, so the compiler cannot drop the work as dead.
    benchmark::DoNotOptimize(review.findings.data());
  }
  std::uint64_t merges = 0;
  for (const PlotPreflightFinding& finding : review.findings)
    merges += finding.kind == kPreflightStrokesMerge ? 1 : 0;
  // The strokes are laid out to merge, so a count of zero means that the timing is worthless.
  if (merges == 0) state.SkipWithError("no merging strokes found");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * strokes.size()));
  state.counters["pairs_compared"] = static_cast<double>(review.pairsCompared);
  state.counters["merges"] = static_cast<double>(merges);
  Figures& f = figures();
  // The library may call this function several times while it settles the iteration count. Each
  // call overwrites the figures, and the input is the same each time.
  f.pairsCompared = review.pairsCompared;
  f.merges = merges;
  f.incomplete = review.incomplete;
}
BENCHMARK(BM_PreflightReview)->Unit(benchmark::kMillisecond);

void BM_ShapelyStrtreeNearPairs(benchmark::State& state) {
  const std::string strokes = strokesText(hatchStrokes());
  const PlotPreflightOptions options = benchOptions();
  char distance[32];
  char overlap[32];
  // The near distance is one stroke width in drawing units: 0.25 mm times 100 gives "25".
  const std::string distanceText(
      distance, std::to_chars(distance, distance + sizeof distance, kWidthMm * kUnitsPerMm).ptr);
  const std::string overlapText(
      overlap,
      std::to_chars(overlap, overlap + sizeof overlap, options.minimumOverlapMm * kUnitsPerMm).ptr);
  for (auto _ : state) {
    // The macro must be a string literal, since it is joined to the file name at compile time.
    const auto measured = bench::runPythonPeer(KV_BENCH_PLOT_SOURCES "/plot_peers.py",
                                               {"pairs", "strokes.txt", distanceText, overlapText},
                                               {{"strokes.txt", strokes}});
    if (!measured) {
      state.SkipWithError("Shapely peer did not run (is python3-shapely installed?)");
      return;
    }
    // Reports the seconds returned in the measurement, not the time spent around this call;
    // UseManualTime in the registration makes the library use them.
    state.SetIterationTime(measured->seconds);
    state.counters["pairs"] = static_cast<double>(measured->items);
    figures().shapely = measured;
  }
}
BENCHMARK(BM_ShapelyStrtreeNearPairs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const kv::Figures& f = kv::figures();
  const double ours = reporter.secondsOf("BM_PreflightReview");
  // Prints nothing if the peer failed or a filter left either benchmark out. The second test also
  // keeps the ratio from dividing by zero.
  if (f.shapely && ours > 0.0) {
    std::printf(
        "preflight: 100000 strokes in %.1f ms, %llu pairs compared, %llu merging pairs%s; "
        "Shapely STRtree %llu near pairs in %.1f ms (%s): %.1fx faster\n",
        ours * 1e3, static_cast<unsigned long long>(f.pairsCompared),
        static_cast<unsigned long long>(f.merges), f.incomplete ? " (incomplete)" : "",
        static_cast<unsigned long long>(f.shapely->items), f.shapely->seconds * 1e3,
        f.shapely->items == f.merges ? "same pairs" : "DIFFERENT pair count",
        f.shapely->seconds / ours);
  }
  return 0;
}
