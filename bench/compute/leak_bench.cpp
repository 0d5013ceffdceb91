// The leak screen's diffusion on a 178-cell plan of many rooms at 2,000 iterations beside the
// same diffusion in numpy (equal masses checked first), and the wall collection of 100,000
// segments through nested blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "compute/leak/internal/leak_grid.h"
#include "compute/leak/pathway_screening.h"
#include "compute/leak/wall_collection.h"
#include "document/document.h"

namespace {

using kv::vqm_leak::WallSegment;

// The side has to stay eight times kRoomSide (8 * 22.25 = 178), since roomPlan lays out eight
// rooms a side with the number written into its loops.
constexpr double kPlanSide = 178.0;
constexpr double kRoomSide = 22.25;  // eight rooms a side
constexpr double kDoorWidth = 2.0;
constexpr std::uint32_t kIterations = 2000;
// The source lies in the first room near its centre. Neither coordinate is a whole number, so with
// cells of size 1 it falls clearly inside one cell and not on a border.
constexpr kv::Vec2 kSource{11.3, 11.6};

// The outer wall closed, and between the rooms walls with a door in the middle of each side.
std::vector<WallSegment> roomPlan() {
  std::vector<WallSegment> walls{{0, 0, kPlanSide, 0},
                                 {kPlanSide, 0, kPlanSide, kPlanSide},
                                 {kPlanSide, kPlanSide, 0, kPlanSide},
                                 {0, kPlanSide, 0, 0}};
  for (int line = 1; line < 8; ++line) {
    const double at = line * kRoomSide;
    for (int room = 0; room < 8; ++room) {
      const double from = room * kRoomSide;
      // The door is centred on the room's side: for room 0 the wall stops at 10.125 and resumes at
      // 12.125.
      const double doorFrom = from + (kRoomSide - kDoorWidth) / 2;
      const double doorTo = doorFrom + kDoorWidth;
      const double to = from + kRoomSide;
      // The first two pieces stand on the vertical line x = at, and the next two are the same
      // pieces on the horizontal line y = at.
      walls.push_back({at, from, at, doorFrom});
      walls.push_back({at, doorTo, at, to});
      walls.push_back({from, at, doorFrom, at});
      walls.push_back({doorTo, at, to, at});
    }
  }
  return walls;
}

// The plan's side in cells of size 1, plus the margin cells on both ends. The grid, the peer's
// input and the update count all take their size from here.
std::uint32_t cellsPerAxis() {
  return static_cast<std::uint32_t>(std::ceil(kPlanSide)) + kv::vqm_leak::kGridMarginTotal;
}

// The grid simulatePathways builds for the plan, diffused the same number of times.
kv::vqm_leak::LeakGrid diffusedPlan() {
  // The grid's origin is moved back by the lower margin, so plan coordinate 0 falls that many
  // cells in from the edge.
  const double margin = kv::vqm_leak::kGridMarginBelow;
  kv::vqm_leak::LeakGrid grid(cellsPerAxis(), cellsPerAxis(), 1.0, {-margin, -margin});
  for (const WallSegment& wall : roomPlan())
    grid.blockLinks(wall);
  // Walls are blocked before the mass is released and diffused, because a link closed afterwards
  // could not take back what had already passed through it.
  grid.release(kSource);
  grid.diffuse(kIterations);
  return grid;
}

// Copies the value's bytes as they lie in memory, in the machine's own byte order, so it suits
// plain numbers only and the reader has to use the same order and width.
template <typename Value>
void appendBytes(std::string& out, const Value& value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

// What the numpy peer reads: sizes, source cell, open links and our final masses.
std::string peerInput() {
  const kv::vqm_leak::LeakGrid grid = diffusedPlan();
  const std::uint32_t n = cellsPerAxis();
  const double margin = kv::vqm_leak::kGridMarginBelow;
  // The same shift by the margin as in diffusedPlan, so this is the cell that received the
  // release. The index sent is row times n plus column, matching the row-by-row order of the
  // arrays below.
  const auto sourceColumn = static_cast<std::uint32_t>(std::floor(kSource.x + margin));
  const auto sourceRow = static_cast<std::uint32_t>(std::floor(kSource.y + margin));
  std::string out;
  // The layout is fixed by position alone: four 32-bit words, n * n bytes for links to the right,
  // n * n bytes for links upward, then the masses. Any change here needs the same change in the
  // peer.
  for (const std::uint32_t word : {n, n, kIterations, sourceRow * n + sourceColumn})
    appendBytes(out, word);
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i)
      out.push_back(grid.rightOpen(i, j) ? 1 : 0);
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i)
      out.push_back(grid.upOpen(i, j) ? 1 : 0);
  for (std::uint32_t j = 0; j < n; ++j)
    for (std::uint32_t i = 0; i < n; ++i)
      appendBytes(out, grid.mass(i, j));
  return out;
}

// The first factor is widened before multiplying, so the whole product is formed in 64 bits. The
// peer has to report this same number as its items.
std::int64_t cellUpdates() {
  return static_cast<std::int64_t>(cellsPerAxis()) * cellsPerAxis() * kIterations;
}

void BM_SimulatePathways(benchmark::State& state) {
  const std::vector<WallSegment> walls = roomPlan();
  double strongest = 0.0;
  for (auto _ : state) {
    const kv::vqm_leak::PathwayResult result =
        kv::vqm_leak::simulatePathways(walls, kSource, 1.0, kIterations);
    // The outer wall should be the one closed boundary found. Testing for empty cells also
    // protects the front() call below.
    if (!result.ok || result.closedBoundaries != 1 || result.cells.empty()) {
      state.SkipWithError(("simulation refused: " + result.message).c_str());
      return;
    }
    strongest = result.cells.front().value;
  }
  state.counters["strongest_cell"] = strongest;
  state.SetItemsProcessed(state.iterations() * cellUpdates());
}
BENCHMARK(BM_SimulatePathways)->Unit(benchmark::kMillisecond);

void BM_NumpyDiffusion(benchmark::State& state) {
  // Built once before the loop, so the diffusion run here to produce the masses to compare with is
  // not part of the peer's time.
  const std::string input = peerInput();
  for (auto _ : state) {
    // The input travels as a named file with its contents, and the same name is passed as the
    // argument by which the script finds it.
    const std::optional<kv::bench::PeerMeasurement> measured = kv::bench::runPythonPeer(
        KV_BENCH_COMPUTE_SOURCES "/leak_numpy.py", {"grid.bin"}, {{"grid.bin", input}});
    if (!measured || measured->items != static_cast<std::uint64_t>(cellUpdates())) {
      state.SkipWithError("numpy peer did not run or its masses differ (python3-numpy?)");
      return;
    }
    state.SetIterationTime(measured->seconds);
  }
  state.SetItemsProcessed(state.iterations() * cellUpdates());
}
BENCHMARK(BM_NumpyDiffusion)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 10 instances of a block of 100 nested blocks of 100 lines each.
kv::Document nestedWallBlocks() {
  kv::Document document;
  kv::EntityStyle component = document.defaultEntityStyle();
  // The lines exist in the store only as parts of the block. Marked this way they should not count
  // as walls by themselves, which fits the 100,000 expected below: 10 * 100 * 100, with no extra
  // 100.
  component.flags |= kv::kStyleNotShownAlone;
  const std::uint32_t leaf = document.blocks.addDefinition("WALLS", "", {});
  for (int i = 0; i < 100; ++i) {
    kv::Vec2 a{0.0, static_cast<double>(i)};
    kv::Vec2 b{50.0, static_cast<double>(i)};
    document.blocks.addComponent(leaf, document.store.addLine(a, b, component), "", "");
  }
  const std::uint32_t floor = document.blocks.addDefinition("FLOOR", "", {});
  for (int i = 0; i < 100; ++i) {
    // The lines are 50 long and the copies 60 apart, so copies side by side leave a gap of 10 and
    // never overlap.
    document.blocks.addNestedInsert(floor, leaf, kv::AffineFunction2D::translation({60.0 * i, 0.0}),
                                    "");
  }
  for (int i = 0; i < 10; ++i) {
    document.blocks.addInstance(floor, kv::AffineFunction2D::translation({0.0, 200.0 * i}), 0, 0,
                                "");
  }
  return document;
}

void BM_CollectWallsInNestedBlocks(benchmark::State& state) {
  const kv::Document document = nestedWallBlocks();
  std::size_t segments = 0;
  for (auto _ : state) {
    const kv::vqm_leak::WallCollection walls = kv::vqm_leak::collectWalls(
        document, kv::vqm_leak::kDefaultWallSegmentLimit, kv::vqm_leak::DwgMaterializer{});
    // The exact count catches a collection that was cut short or counted lines twice, which would
    // otherwise pass as a faster or slower run.
    if (!walls.message.empty() || walls.segments.size() != 100000) {
      state.SkipWithError(("collection failed: " + walls.message).c_str());
      return;
    }
    segments = walls.segments.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(segments));
}
BENCHMARK(BM_CollectWallsInNestedBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const double ours = reporter.secondsOf("BM_SimulatePathways");
  // The suffix comes from the Iterations(3) and UseManualTime settings on the registration, so the
  // text has to follow them.
  const double numpy = reporter.secondsOf("BM_NumpyDiffusion/iterations:3/manual_time");
  // Without two positive times there is no ratio to print, for example when a filter on the
  // command line left one benchmark out.
  if (ours > 0.0 && numpy > 0.0) {
    std::printf("simulatePathways %.1f ms; numpy diffusion %.1f ms: %.2fx faster\n", ours * 1e3,
                numpy * 1e3, numpy / ours);
  }
  return 0;
}
