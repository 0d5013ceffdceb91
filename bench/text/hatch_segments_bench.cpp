// Hatch segment generation and linetype dash splitting against ezdxf doing the same work:
// ANSI31 with lines 1 unit apart over a 1,000-vertex polygon with 100 holes (with and without a
// view box), and the DASHED pattern over many segments. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "bench/text/ezdxf_peer.h"
#include "core/geometry/aabb2.h"
#include "core/hatch/hatch_families.h"
#include "core/hatch/hatch_segments.h"
#include "core/store/surface_material.h"
#include "text/linetypes/builtin_linetypes.h"
#include "text/linetypes/dashed_segments.h"

namespace kv {
namespace {

// Times our hatch and dash code in this process and takes the peer's times from a Python process
// that measures itself. The peer benchmarks store their measurements straight into the shared
// figures(), while our times reach it through RatioReporter, which picks them out of the finished
// runs by name. main prints the ratios last, since they need both halves. Inputs are built before
// the timed loops, and the constants below feed both sides so that they do the same work.
constexpr int kOuterVertices = 1000;
constexpr int kHoleGrid = 10;  // 10 x 10 holes
constexpr double kRadius = 500.0;
constexpr std::uint64_t kNoCap = 100'000'000;
constexpr int kDashSegments = 20000;
constexpr double kDashLength = 100.0;

// A wavy 1,000-gon of radius about 500 round the origin with a 10 x 10 grid of square holes.
std::vector<std::vector<Vec2>> benchLoops() {
  // Loop 0 is the outer boundary and the holes follow it, 101 loops in all. The boundary's radius
  // swings between 493 and 507, while the farthest hole corner lies about 400 from the origin, so
  // no hole touches the boundary.
  std::vector<std::vector<Vec2>> loops(1);
  for (int i = 0; i < kOuterVertices; ++i) {
    const double a = 2.0 * std::numbers::pi * i / kOuterVertices;
    const double r = kRadius + 7.0 * std::sin(13.0 * a);
    loops[0].push_back({r * std::cos(a), r * std::sin(a)});
  }
  const double pitch = 60.0;
  for (int row = 0; row < kHoleGrid; ++row) {
    for (int column = 0; column < kHoleGrid; ++column) {
      // Column 0 is centred at -4.5 * 60 + 0.37 = -269.63 and column 9 at 270.37. Holes are at
      // most 24 wide on a pitch of 60, so neighbours stay 36 apart.
      const double x = (column - 4.5) * pitch + 0.37;
      const double y = (row - 4.5) * pitch + 0.61;
      loops.push_back({{x - 12, y - 12}, {x + 12, y - 11}, {x + 11, y + 12}, {x - 12, y + 11}});
    }
  }
  return loops;
}

// ANSI31 (45 degrees, 3.175 apart) scaled so its lines lie 1 unit apart.
SurfaceMaterial benchMaterial() {
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  // The family's offset is perpendicular to its 45 degree lines and 3.175 long, about (-2.245,
  // 2.245). Scaling by 1 / 3.175 turns it into (-0.707, 0.707), which has length 1.
  const HatchLineFamily ansi31{
      std::numbers::pi / 4,
      {0.0, 0.0},
      {-3.175 * std::sin(std::numbers::pi / 4), 3.175 * std::cos(std::numbers::pi / 4)},
      {}};
  material.patternLines = scaleRotateHatchFamilies(std::vector{ansi31}, 1.0 / 3.175, 0.0);
  return material;
}

// Writes one line per loop: the vertex count, then x and y of each vertex. The outer loop's line
// starts "1000 500 0", as its first vertex is (500, 0).
std::string loopsText(const std::vector<std::vector<Vec2>>& loops) {
  std::string text;
  char buffer[32];
  const auto put = [&](double value) {
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // whatever the locale, so the peer can work on identical coordinates. That takes at most 24
    // characters, and as no terminator is written the append goes by the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text.append(buffer, end);
  };
  for (const std::vector<Vec2>& loop : loops) {
    text += std::to_string(loop.size());
    for (const Vec2 p : loop) {
      text += ' ';
      put(p.x);
      text += ' ';
      put(p.y);
    }
    text += '\n';
  }
  return text;
}

// Results that outlive the benchmark functions. A time of 0 or an empty optional means that run
// gave no result, and main tests for this before it divides.
struct Figures {
  double oursHatchSeconds = 0.0;
  double oursHatchViewSeconds = 0.0;
  std::uint64_t oursHatchSegments = 0;
  std::optional<bench::PeerMeasurement> ezdxfHatch;
  double oursDashSeconds = 0.0;
  std::uint64_t oursDashPieces = 0;
  std::optional<bench::PeerMeasurement> ezdxfDashes;
};

Figures& figures() {
  static Figures f;
  return f;
}

// Both hatch benchmarks share this body and differ only in whether the view box or a null pointer
// is passed. The count kept is that of the last iteration, which stands for each of them because
// the input never changes.
void runHatch(benchmark::State& state, bool withView) {
  const auto loops = benchLoops();
  const SurfaceMaterial material = benchMaterial();
  // A view of a quarter of the polygon's box, as a zoomed-in window would have.
  const Aabb2 view{0.0, 0.0, kRadius, kRadius};
  std::uint64_t segments = 0;
  for (auto _ : state) {
    const auto result = hatchPatternSegments(loops, material, withView ? &view : nullptr, kNoCap);
    segments = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  if (segments == 0) state.SkipWithError("no segments generated");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * segments));
  state.counters["segments"] = static_cast<double>(segments);
}

void BM_HatchSegments(benchmark::State& state) {
  runHatch(state, false);
}
BENCHMARK(BM_HatchSegments)->Unit(benchmark::kMillisecond);

void BM_HatchSegmentsInView(benchmark::State& state) {
  runHatch(state, true);
}
BENCHMARK(BM_HatchSegmentsInView)->Unit(benchmark::kMillisecond);

void BM_EzdxfHatchEntity(benchmark::State& state) {
  const std::string loops = loopsText(benchLoops());
  for (auto _ : state) {
    // The peer finds the loops as loops.txt in its own fresh folder. The iteration's time is the
    // one the peer reports, so launching Python and writing the file are not counted.
    const auto measured =
        bench::timePeerIteration(state, {"hatch", "loops.txt"}, {{"loops.txt", loops}});
    if (!measured) return;
    figures().ezdxfHatch = measured;
    state.counters["segments"] = static_cast<double>(measured->items);
  }
}
// Manual time makes the library use the peer's own figure, and the single iteration starts just
// one Python process.
BENCHMARK(BM_EzdxfHatchEntity)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AppendDashedSegment(benchmark::State& state) {
  const auto pattern = findStandardLinetype("DASHED")->pattern;
  std::vector<render::DashPiece> out;
  std::uint64_t pieces = 0;
  for (auto _ : state) {
    pieces = 0;
    for (int i = 0; i < kDashSegments; ++i) {
      // Clearing keeps the vector's capacity, so later segments reuse its memory instead of timing
      // allocations.
      out.clear();
      const double y = i;
      render::appendDashedSegment(out, {0.0, y}, {kDashLength, y}, pattern, 0.0, 1.0);
      pieces += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Each segment must split into exactly 6 pieces, 120,000 per iteration. The same 6 stands in
  // main's rate, so a change to the pattern, kDashLength or the scale has to update both.
  if (pieces != 6u * kDashSegments) state.SkipWithError("unexpected piece count");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pieces));
}
BENCHMARK(BM_AppendDashedSegment)->Unit(benchmark::kMillisecond);

void BM_EzdxfLineTypeRenderer(benchmark::State& state) {
  for (auto _ : state) {
    const auto measured = bench::timePeerIteration(
        state, {"dashes", std::to_string(kDashSegments), std::to_string(kDashLength)});
    if (!measured) return;
    figures().ezdxfDashes = measured;
    state.SetItemsProcessed(static_cast<std::int64_t>(measured->items));
  }
}
BENCHMARK(BM_EzdxfLineTypeRenderer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

// Collects our per-call times from the runs so the ratios can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    kv::Figures& f = kv::figures();
    for (const Run& run : runs) {
      // Dividing by 1e3 is right only while our benchmarks are registered with kMillisecond, since
      // the adjusted time comes in the run's own unit.
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
      const std::string name = run.benchmark_name();
      // The names match exactly because our benchmarks are registered without arguments or a fixed
      // iteration count, which the library would append to the name.
      if (name == "BM_HatchSegments") {
        f.oursHatchSeconds = seconds;
        // at() throws for a missing key, so this name must stay the one runHatch sets.
        f.oursHatchSegments = static_cast<std::uint64_t>(run.counters.at("segments").value);
      } else if (name == "BM_HatchSegmentsInView") {
        f.oursHatchViewSeconds = seconds;
      } else if (name == "BM_AppendDashedSegment") {
        f.oursDashSeconds = seconds;
      }
    }
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const kv::Figures& f = kv::figures();
  // A benchmark filter on the command line can leave either side without a result, and then the
  // line is left out. If only the view benchmark was left out, its time prints as 0.000.
  if (f.ezdxfHatch && f.oursHatchSeconds > 0.0) {
    std::printf(
        "hatch: %llu segments in %.3f ms (%.0f segments/s), %.3f ms in view; ezdxf "
        "hatch_entity %llu segments in %.1f ms: %.1fx faster\n",
        static_cast<unsigned long long>(f.oursHatchSegments), f.oursHatchSeconds * 1e3,
        static_cast<double>(f.oursHatchSegments) / f.oursHatchSeconds, f.oursHatchViewSeconds * 1e3,
        static_cast<unsigned long long>(f.ezdxfHatch->items), f.ezdxfHatch->seconds * 1e3,
        f.ezdxfHatch->seconds / f.oursHatchSeconds);
  }
  if (f.ezdxfDashes && f.oursDashSeconds > 0.0) {
    // Dashes are compared by pieces per second rather than by time, because the peer counts its
    // own pieces. 120,000 pieces in 2 ms would be 60 million per second.
    const double ours = 6.0 * kv::kDashSegments / f.oursDashSeconds;
    const double theirs = static_cast<double>(f.ezdxfDashes->items) / f.ezdxfDashes->seconds;
    std::printf("dashes: %.0f pieces/s; ezdxf LineTypeRenderer %.0f pieces/s: %.1fx faster\n", ours,
                theirs, ours / theirs);
  }
  return 0;
}
