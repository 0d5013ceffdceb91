// The whole DWG import (kv::DwgImport::importFile) through the real bridge on generated drawings
// of LINEs, LWPOLYLINEs, TEXTs and nested arrays (INSERTs of a MINSERT grid, written by
// write_import_drawing.mjs), with the import source snapshot off and on: wall time, entities per
// second, the import's own "import_phase_ms" phases, and the peak resident memory of this program
// during the import and of the bridge (from the trace the driver copies beside the JSON report).
// Beside it, in the same run, LibreCAD 2.2's headless dxf2pdf on the text-free twin of each
// drawing, whose time less that of a one-entity file bounds its loading from above; LibreCAD
// takes only DXF there, so when it refuses the DWG it reads the twin converted to DXF by LibreDWG
// (libredwg_dxf_peer.mjs) and says so. Our import of the same twin gives the ratio.
// `--entities=N[,N...]` picks the sizes (10000 and 100000 by default; 1000000 takes minutes).
// The closing note also gives the bridge's share of each import, and the whole open of a small
// drawing in the console program (start, IMPORTDWG, QUIT), each beside its target.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "bench/dwg/node_script.h"
#include "bench/support/librecad_peer.h"
#include "bench/support/peak_memory.h"
#include "document/document.h"
#include "dwg/convert/dwg_backend.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/validation/dwg_validation_report.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/process/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::minutes kScriptTimeLimit{20};
// The bridge's watchdog: far beyond its time on a million entities.
constexpr std::uint32_t kBridgeTimeoutMs = 30 * 60 * 1000;

// The folder of this run's drawings, removed when the program ends.
const std::filesystem::path& drawingFolder() {
  static const std::filesystem::path folder = kv::WorkspaceSandbox::createRequestDirectory();
  return folder;
}

// One generated drawing ("mixed", "text-free" or "single"), written once.
std::filesystem::path drawing(const std::string& kind, std::int64_t entities) {
  static std::map<std::string, std::filesystem::path> written;
  const std::string name = kind + "-" + std::to_string(entities);
  if (const auto found = written.find(name); found != written.end()) return found->second;
  const std::filesystem::path target = drawingFolder() / (name + ".dwg");
  const bool ok = kv::bench::runNodeScript(
      "bench/dwg/write_import_drawing.mjs",
      {kind, std::to_string(entities), target.string(), KV_DWG_BRIDGE_PROGRAM}, drawingFolder(),
      kScriptTimeLimit);
  return written[name] = ok ? target : std::filesystem::path();
}

struct ImportFigures {
  double wallMs = 0.0;
  double probeMs = 0.0;
  double bridgeMs = 0.0;
  double stagingMs = 0.0;
  double semanticMs = 0.0;
  double totalMs = 0.0;  // the driver's own total, which starts after the snapshot
  // Before the road starts: the backend choice and, when on, the snapshot (wall less total).
  double beforeRoadMs = 0.0;
  double programPeakMiB = 0.0;
  double bridgePeakMiB = 0.0;
  std::uint64_t leaves = 0;
  std::string phaseLine;
};

// The largest peak of the bridge attempts whose traces the driver copied beside the report.
double bridgePeakMiB(const std::filesystem::path& folder) {
  double peak = 0.0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("report.json.bridge-attempt-") && name.ends_with(".jsonl"))
      peak = std::max(peak, kv::bench::bridgeTracePeakBytes(entry.path()));
  }
  return peak / (1 << 20);
}

// The store's shards and the text store the import left in the workspace, which the next
// import of the same drawing would reuse; every run measures a first open, as a new program
// does.
void forgetWorkspaceCaches() {
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(kv::WorkspaceSandbox::instance().path())) {
    if (entry.is_regular_file(ignored)) std::filesystem::remove(entry.path(), ignored);
  }
}

// A hard link to from at to, or a copy where links cannot be made.
void linkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code linkError;
  std::filesystem::create_hard_link(from, to, linkError);
  if (linkError) std::filesystem::copy_file(from, to);
}

// One import of dwg from a fresh folder of its own (a hard link to the drawing), so that every
// snapshot starts a repository beside it as a first import does. The folder is removed after.
std::optional<ImportFigures> importOnce(const std::filesystem::path& dwg, bool snapshot,
                                        std::string& error) {
  const std::filesystem::path folder = kv::WorkspaceSandbox::createRequestDirectory();
  const std::filesystem::path source = folder / "drawing.dwg";
  linkOrCopy(dwg, source);

  kv::DwgImportOptions options(folder / "report.json");
  options.snapshotOriginal = snapshot;
  options.bridgeTimeoutMs = kBridgeTimeoutMs;
  kv::DwgValidationReport report;
  ImportFigures figures;
  bool imported = false;
  bool linked = false;
  double wallMs = 0.0;
  {
    kv::Document document;
    kv::bench::resetPeakResident();
    const auto start = Clock::now();
    imported = kv::DwgImport::importFile(document, source, options, &report, &error);
    wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.programPeakMiB = kv::bench::peakResidentSinceResetMiB();
    linked = document.sourceLink != nullptr;
  }
  figures.bridgePeakMiB = bridgePeakMiB(folder);
  std::filesystem::remove_all(folder);
  forgetWorkspaceCaches();

  // The answer: the native road, every entity normalised, the source linked when snapshotted.
  if (!imported) return std::nullopt;
  if (report.backendCode != kv::kDwgBackendBridge || !report.passed ||
      report.unsupportedGeometricEntities != 0 || report.entities == 0 || (snapshot && !linked)) {
    error = "the drawing did not import whole through the bridge";
    return std::nullopt;
  }
  figures.wallMs = wallMs;
  figures.probeMs = report.nativeProbeMs;
  figures.bridgeMs = report.bridgeMs;
  figures.stagingMs = report.stagingReadMs;
  figures.semanticMs = report.semanticIndexMs;
  figures.totalMs = report.totalImportMs;
  figures.beforeRoadMs = wallMs - report.totalImportMs;
  figures.leaves = report.entities;
  for (const std::string& line : report.diagnostics)
    if (line.starts_with("import_phase_ms")) figures.phaseLine = line;
  return figures;
}

// Mean times and largest peaks per (kind, entities, snapshot), for the closing note.
struct CaseKey {
  std::string kind;
  std::int64_t entities = 0;
  bool snapshot = false;
  auto operator<=>(const CaseKey&) const = default;
};

std::map<CaseKey, ImportFigures>& results() {
  static std::map<CaseKey, ImportFigures> all;
  return all;
}

void BM_DwgImport(benchmark::State& state, const std::string& kind, bool snapshot) {
  const std::int64_t entities = state.range(0);
  const std::filesystem::path dwg = drawing(kind, entities);
  if (dwg.empty()) {
    state.SkipWithError("the drawing writer did not run (node?)");
    return;
  }
  ImportFigures mean;
  for (auto _ : state) {
    std::string error;
    const std::optional<ImportFigures> run = importOnce(dwg, snapshot, error);
    if (!run) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(run->wallMs / 1000.0);
    mean.wallMs += run->wallMs;
    mean.probeMs += run->probeMs;
    mean.bridgeMs += run->bridgeMs;
    mean.stagingMs += run->stagingMs;
    mean.semanticMs += run->semanticMs;
    mean.totalMs += run->totalMs;
    mean.beforeRoadMs += run->beforeRoadMs;
    mean.programPeakMiB = std::max(mean.programPeakMiB, run->programPeakMiB);
    mean.bridgePeakMiB = std::max(mean.bridgePeakMiB, run->bridgePeakMiB);
    mean.leaves = run->leaves;
    mean.phaseLine = run->phaseLine;
  }
  const double runs = static_cast<double>(state.iterations());
  for (double* figure : {&mean.wallMs, &mean.probeMs, &mean.bridgeMs, &mean.stagingMs,
                         &mean.semanticMs, &mean.totalMs, &mean.beforeRoadMs})
    *figure /= runs;
  results()[{kind, entities, snapshot}] = mean;
  state.SetItemsProcessed(state.iterations() * entities);
  state.counters["bridge_ms"] = mean.bridgeMs;
  state.counters["staging_ms"] = mean.stagingMs;
  state.counters["semantic_ms"] = mean.semanticMs;
  state.counters["before_road_ms"] = mean.beforeRoadMs;
  state.counters["leaves"] = static_cast<double>(mean.leaves);
  state.counters["program_peak_MiB"] = mean.programPeakMiB;
  state.counters["bridge_peak_MiB"] = mean.bridgePeakMiB;
}

// LibreCAD's print of the text-free twin, less that of a one-entity file, in seconds; viaDxf
// tells whether it had to read the DXF twins because it refused the DWGs.
struct PeerBound {
  double full = 0.0;
  double baseline = 0.0;
  bool viaDxf = false;
};

// The DWG converted to DXF by LibreDWG beside it; empty when the conversion failed.
std::filesystem::path dxfTwin(const std::filesystem::path& dwg) {
  std::filesystem::path dxf = dwg;
  dxf.replace_extension(".dxf");
  std::filesystem::path stats = dwg;
  stats.replace_extension(".stats");
  const bool ok = kv::bench::runNodeScript("bench/dwg/libredwg_dxf_peer.mjs",
                                           {dwg.string(), dxf.string(), stats.string()},
                                           dwg.parent_path(), kScriptTimeLimit);
  return ok ? dxf : std::filesystem::path();
}

// The drawing printed alone in a folder of its own, so that its PDF does not sit beside others.
std::optional<double> printAlone(const std::filesystem::path& drawing) {
  const std::filesystem::path folder = kv::WorkspaceSandbox::createRequestDirectory();
  const std::filesystem::path copy = folder / drawing.filename();
  linkOrCopy(drawing, copy);
  const std::optional<double> seconds = kv::bench::libreCadPrintSeconds(copy);
  std::filesystem::remove_all(folder);
  return seconds;
}

std::optional<PeerBound> libreCadBound(std::int64_t entities) {
  const std::filesystem::path twin = drawing("text-free", entities);
  const std::filesystem::path single = drawing("single", 1);
  if (twin.empty() || single.empty()) return std::nullopt;
  PeerBound bound;
  std::optional<double> full = printAlone(twin);
  std::optional<double> baseline;
  if (full) {
    baseline = printAlone(single);
  } else {
    bound.viaDxf = true;
    const std::filesystem::path twinDxf = dxfTwin(twin);
    const std::filesystem::path singleDxf = dxfTwin(single);
    if (twinDxf.empty() || singleDxf.empty()) return std::nullopt;
    full = printAlone(twinDxf);
    baseline = printAlone(singleDxf);
  }
  if (!full || !baseline) return std::nullopt;
  bound.full = *full;
  bound.baseline = *baseline;
  return bound;
}

// The console program's session on a small drawing, from its start to its exit, as a user who
// opens the drawing and quits waits for it; nothing when it did not import the drawing.
std::optional<double> consoleOpenSeconds(const std::filesystem::path& dwg) {
  kv::platform::ChildProcess console;
  const auto start = Clock::now();
  if (!console.start({KV_CLI_PROGRAM})) return std::nullopt;
  const std::string lines = "IMPORTDWG " + dwg.string() + "\nQUIT\n";
  const bool written = console.writeAll(lines.data(), lines.size());
  console.closeInput();
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while (written && console.readAvailable(buffer, sizeof buffer, kScriptTimeLimit, got) ==
                        kv::platform::PipeReadResult::Ok)
    output.append(buffer, got);
  const std::optional<int> code = console.stop(std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!written || code != 0 || output.find("Imported " + dwg.string()) == std::string::npos)
    return std::nullopt;
  return seconds;
}

// Five whole opens of a small drawing; each console run has a workspace of its own, so every
// open is a first one.
void smallDrawingOpen() {
  constexpr double kTargetSeconds = 0.5;
  constexpr std::int64_t kEntities = 400;
  const std::filesystem::path dwg = drawing("mixed", kEntities);
  std::vector<double> runs;
  for (int i = 0; i < 5 && !dwg.empty(); ++i) {
    const std::optional<double> seconds = consoleOpenSeconds(dwg);
    if (!seconds) break;
    runs.push_back(*seconds);
  }
  if (runs.size() < 5) {
    std::printf("small drawing open in kalvenor_cli: did not import\n");
    return;
  }
  std::sort(runs.begin(), runs.end());
  std::printf(
      "small drawing (%llu entities written) open in kalvenor_cli, start to exit: fastest %.3f s, "
      "median %.3f s (target at most %.1f s: %s)\n",
      static_cast<unsigned long long>(kEntities), runs.front(), runs[runs.size() / 2],
      kTargetSeconds, runs[runs.size() / 2] <= kTargetSeconds ? "met" : "not met");
}

void closingNote(const std::vector<std::int64_t>& sizes) {
  smallDrawingOpen();
  const bool libreCad = kv::bench::libreCadInstalled();
  if (!libreCad) std::printf("LibreCAD: not installed (Debian librecad)\n");
  for (const std::int64_t entities : sizes) {
    const auto off = results().find({"mixed", entities, false});
    const auto on = results().find({"mixed", entities, true});
    if (off != results().end() && on != results().end()) {
      const ImportFigures& o = off->second;
      std::printf(
          "%lld entities (%llu leaves): import %.0f ms snapshot off, %.0f ms on (ratio on/off "
          "%.2f; before the road %.1f ms off, %.1f ms on: snapshot %.1f ms); phases off: probe "
          "%.0f, bridge %.0f, staging %.0f, semantic %.0f, total %.0f ms; %.0f entities/s; peak "
          "program %.0f MiB (on %.0f), bridge %.0f MiB (on %.0f)\n  %s\n",
          static_cast<long long>(entities), static_cast<unsigned long long>(o.leaves), o.wallMs,
          on->second.wallMs, on->second.wallMs / o.wallMs, o.beforeRoadMs, on->second.beforeRoadMs,
          on->second.beforeRoadMs - o.beforeRoadMs, o.probeMs, o.bridgeMs, o.stagingMs,
          o.semanticMs, o.totalMs, entities / (o.wallMs / 1000.0), o.programPeakMiB,
          on->second.programPeakMiB, o.bridgePeakMiB, on->second.bridgePeakMiB,
          o.phaseLine.c_str());
      const double share = o.bridgeMs / o.totalMs;
      std::printf("  bridge share of the import: %.0f %% (target below 60 %%: %s)\n", 100.0 * share,
                  share < 0.6 ? "met" : "not met");
    }
    const auto twin = results().find({"text-free", entities, false});
    if (!libreCad || twin == results().end()) continue;
    const std::optional<PeerBound> peer = libreCadBound(entities);
    if (!peer) {
      std::printf("  LibreCAD dxf2pdf (%lld entities): did not finish\n",
                  static_cast<long long>(entities));
      continue;
    }
    const double bound = peer->full - peer->baseline;
    const double ours = twin->second.wallMs / 1000.0;
    std::printf(
        "  %lld entities, LibreCAD dxf2pdf on the text-free twin%s: %.2f s, one-entity file "
        "%.2f s, load bound %.2f s; our import of the twin %.2f s (bridge %.2f s): bound/ours "
        "%.2f\n",
        static_cast<long long>(entities),
        peer->viaDxf ? " (it refuses the DWG: the DXF twin written by LibreDWG)" : "", peer->full,
        peer->baseline, bound, ours, twin->second.bridgeMs / 1000.0, bound / ours);
  }
}

// The sizes of `--entities=N[,N...]`, which is taken out of the arguments; the defaults else.
std::vector<std::int64_t> takeSizes(int& argc, char** argv) {
  constexpr std::string_view kFlag = "--entities=";
  std::vector<std::int64_t> sizes;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kFlag)) {
      argv[kept++] = argv[i];
      continue;
    }
    std::string_view list = arg.substr(kFlag.size());
    while (!list.empty()) {
      const std::string_view item = list.substr(0, list.find(','));
      std::int64_t value = 0;
      const auto parsed = std::from_chars(item.data(), item.data() + item.size(), value);
      if (parsed.ec == std::errc() && parsed.ptr == item.data() + item.size() && value > 0 &&
          value <= 10'000'000)
        sizes.push_back(value);
      else
        std::fprintf(stderr, "ignoring entity count '%.*s'\n", int(item.size()), item.data());
      list.remove_prefix(std::min(list.size(), item.size() + 1));
    }
  }
  argc = kept;
  return sizes.empty() ? std::vector<std::int64_t>{10'000, 100'000} : sizes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::int64_t> sizes = takeSizes(argc, argv);
  // The bridge this build configured; the driver finds it through the variable.
  ::setenv("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM, 1);
  for (const std::int64_t entities : sizes) {
    // A million entities takes minutes per import: one run each there.
    const int iterations = entities >= 1'000'000 ? 1 : 3;
    for (const auto& [name, kind, snapshot] :
         {std::tuple{"BM_DwgImport/mixed/snapshot_off", "mixed", false},
          std::tuple{"BM_DwgImport/mixed/snapshot_on", "mixed", true},
          std::tuple{"BM_DwgImport/text_free/snapshot_off", "text-free", false}}) {
      benchmark::RegisterBenchmark(name, BM_DwgImport, std::string(kind), snapshot)
          ->Arg(entities)
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  // One untimed import first, so that the first timed run does not pay for loading the bridge
  // program and its decoder from disk.
  if (const std::filesystem::path single = drawing("single", 1); !single.empty()) {
    std::string ignored;
    importOnce(single, false, ignored);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closingNote(sizes);
  std::error_code ignored;
  std::filesystem::remove_all(drawingFolder(), ignored);
  return 0;
}
