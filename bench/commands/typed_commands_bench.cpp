// Commands typed with their arguments through execute: HATCHEDIT over 10,000 selected surfaces
// beside ezdxf setting the same pattern on 10,000 hatches in memory
// (bench/commands/ezdxf_hatch_edit_peer.py), LEAKSIM on a drawing of 100,000 entities, and the
// folding of a 200,000-line list overlay.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/list_folding.h"
#include "core/store/entity_records.h"
#include "core/store/surface_material.h"
#include "document/document.h"

namespace {

// The count also stands as literal text in the reply that BM_HatchEditTyped expects ("updated
// 10000 Surface(s)"), so the two have to change together. The peer is given this number as its
// argument and must report the same number back.
constexpr int kHatchSurfaces = 10000;
constexpr int kLeakEntities = 100000;
constexpr int kFoldedLines = 200000;

// Unit squares side by side, all selected.
void addSelectedSurfaces(kv::Document& document) {
  std::vector<std::uint64_t> ids;
  ids.reserve(kHatchSurfaces);
  for (int i = 0; i < kHatchSurfaces; ++i) {
    // Squares start 2 apart and are 1 wide, which leaves a gap of 1 between neighbours: i = 3
    // spans x from 6 to 7 and i = 4 starts at 8.
    const double x = 2.0 * i;
    ids.push_back(document.store.addSurface({{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}}},
                                            document.defaultEntityStyle(), kv::SurfaceMaterial{}));
  }
  // The typed command names no surfaces, so this selection is what tells HATCHEDIT where to work.
  document.setEntitySelection(std::move(ids));
}

// The document and runtime are built once, outside the timed loop, so later iterations apply the
// same edit to surfaces that already went through it.
void BM_HatchEditTyped(benchmark::State& state) {
  kv::Document document;
  addSelectedSurfaces(document);
  kv::CommandRuntime runtime(document);
  for (auto _ : state) {
    const kv::CommandReply reply = runtime.execute("HATCHEDIT ANSI31 2 45");
    // Comparing the whole reply, count included, keeps a run that updated fewer surfaces from
    // being timed as a full one.
    if (reply.message != "HATCHEDIT: updated 10000 Surface(s)") {
      state.SkipWithError(reply.message.c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kHatchSurfaces);
}
BENCHMARK(BM_HatchEditTyped)->Unit(benchmark::kMillisecond);

void BM_EzdxfSetPatternFill(benchmark::State& state) {
  for (auto _ : state) {
    const std::optional<kv::bench::PeerMeasurement> measured = kv::bench::runPythonPeer(
        KV_BENCH_COMMANDS_SOURCES "/ezdxf_hatch_edit_peer.py", {std::to_string(kHatchSurfaces)});
    if (!measured || measured->items != kHatchSurfaces) {
      state.SkipWithError("ezdxf peer did not run (is python3-ezdxf installed?)");
      return;
    }
    // With UseManualTime the benchmark takes the seconds the peer reports, not the wall time of
    // launching it.
    state.SetIterationTime(measured->seconds);
  }
  state.SetItemsProcessed(state.iterations() * kHatchSurfaces);
}
// The fixed iteration count and manual time become part of the run's name, which main looks up as
// "/iterations:3/manual_time".
BENCHMARK(BM_EzdxfSetPatternFill)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A 17,800 square room (178 cells of 100) holding wall stubs in a grid and a note beside each:
// 100,000 entities in all, every stub an open edge of the screen.
kv::Document leakDrawing() {
  kv::Document document;
  const kv::EntityStyle style = document.defaultEntityStyle();
  const std::vector<kv::Vec2> outline = {{0, 0}, {17800, 0}, {17800, 17800}, {0, 17800}};
  document.store.addPath(outline, true, kv::EntityKind::kPolyline, style);
  // One entity is the outline and the others come in pairs of a line and a text: (100000 - 1) / 2
  // gives 49,999 stubs.
  const int stubs = (kLeakEntities - 1) / 2;
  for (int i = 0; i < stubs; ++i) {
    // Rows of 250 stubs, 70 apart: the last column starts at 200 + 249 * 70 = 17,630 and ends at
    // 17,650, inside the 17,800 wall. The last row, 199, lies at y = 17,115.
    const double x = 200.0 + (i % 250) * 70.0;
    const double y = 200.0 + (i / 250) * 85.0;
    kv::Vec2 a{x, y};
    kv::Vec2 b{x + 20.0, y};
    document.store.addLine(a, b, style);
    kv::Vec2 note{x, y + 30.0};
    document.store.addText(note, "W", 10.0, 0.0, style, "", 0, 0.0, 1.2);
  }
  return document;
}

void BM_LeakSimTyped(benchmark::State& state) {
  kv::Document document = leakDrawing();
  kv::CommandRuntime runtime(document);
  for (auto _ : state) {
    const kv::CommandReply reply = runtime.execute("LEAKSIM 8935 8937 100 400");
    if (!reply.ok) {
      state.SkipWithError(reply.message.c_str());
      return;
    }
  }
  state.counters["entities"] = kLeakEntities;
}
BENCHMARK(BM_LeakSimTyped)->Iterations(5)->Unit(benchmark::kMillisecond);

// A block tree: definitions of 20 lines each with runs of identical inserts under them.
std::vector<std::string> blockTreeListing() {
  std::vector<std::string> lines = {"BLOCK TREE"};
  lines.reserve(kFoldedLines);
  // The size is tested between definitions, never inside one. A definition adds 20 lines to the
  // single heading, so the loop ends after 10,000 of them with 200,001 lines.
  for (int i = 0; static_cast<int>(lines.size()) < kFoldedLines; ++i) {
    lines.push_back("  DEF #" + std::to_string(i) + " FLOOR_" + std::to_string(i));
    // Names repeat every four lines while the handle differs on each: i = 2, j = 5 gives "DEF #1
    // DOOR_1 handle=43".
    for (int j = 0; j < 19; ++j)
      lines.push_back("    DEF #" + std::to_string(j % 4) + " DOOR_" + std::to_string(j % 4) +
                      " handle=" + std::to_string(i * 19 + j));
  }
  return lines;
}

void BM_CollapseSimilarListLines(benchmark::State& state) {
  const std::vector<std::string> lines = blockTreeListing();
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::vector<std::string> folded = kv::collapseSimilarListLines(lines);
    kept = folded.size();
  }
  // Folding has to shorten the list without emptying it, otherwise the time measured says nothing
  // about folding.
  if (kept == 0 || kept >= lines.size()) state.SkipWithError("nothing folded");
  state.counters["kept_lines"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_CollapseSimilarListLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const double ours = reporter.secondsOf("BM_HatchEditTyped");
  const double ezdxf = reporter.secondsOf("BM_EzdxfSetPatternFill/iterations:3/manual_time");
  // The comparison is printed only when both times are positive, which also keeps the division by
  // ours defined. For example, 2 ms against 50 ms prints 25.00x.
  if (ours > 0.0 && ezdxf > 0.0) {
    std::printf(
        "HATCHEDIT over %d surfaces %.2f ms; ezdxf set_pattern_fill %.2f ms: %.2fx faster\n",
        kHatchSurfaces, ours * 1e3, ezdxf * 1e3, ezdxf / ours);
  }
  return 0;
}
