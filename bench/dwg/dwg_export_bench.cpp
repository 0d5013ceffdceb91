// DWG export of a drawing of 1,000,000 mixed entities (lines, polylines with bulges, points and
// texts) beside our own DXF export of the same document and beside the bridge package's
// LibreDWG DWG-to-DXF conversion of the written DWG. Prints MB/s, the document's memory, the
// bridge child's peak resident memory and the ratios the export is held to: its time against
// the DXF export's (target 1.5) and the bridge's peak against the document's memory (target 2).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench/dwg/node_script.h"
#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "dwg/materialize/dwg_export.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/sysinfo/process_memory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"

namespace {

// Runs the exports and the peer conversion over one shared document and one shared folder, and
// gathers their results in a map that main reads for the closing note. Order matters: the DWG
// export must come before the peer, which reads the plan.dwg it leaves behind, and its child's
// peak must be read before the peer starts a child of its own. Benchmarks run in the order they
// are registered, which keeps both rules.
constexpr int kEntities = 1'000'000;

// While a benchmark loops, seconds holds the sum over its iterations; record turns it into the
// mean before storing it.
struct Figures {
  double seconds = 0.0;
  double bytes = 0.0;      // the file written
  double peakBytes = 0.0;  // the converting child's peak resident memory, when one ran
};

// Keyed "dxf", "dwg" and "peer". A benchmark that fails returns before record, so a missing key
// tells main that there is no result to print.
std::map<std::string, Figures>& figures() {
  static std::map<std::string, Figures> all;
  return all;
}

// Stays 0 until the first call of document() has built the drawing; the DWG memory ratio divides
// by it.
double documentBytes = 0.0;

std::uint64_t residentBytes() {
  const std::optional<kv::platform::ProcessMemory> memory = kv::platform::readProcessMemory();
  return memory ? memory->workingSetBytes : 0;
}

// Four kinds in turn on a grid; the memory the document took is noted once.
const kv::Document& document() {
  // The initialiser runs on the first call only, which both export benchmarks make before their
  // timed loops, so building is never timed. The document is not deleted, so the returned
  // reference holds until the program ends.
  static const kv::Document* built = [] {
    const std::uint64_t before = residentBytes();
    auto* doc = new kv::Document();
    const kv::EntityStyle style{};
    for (int i = 0; i < kEntities; ++i) {
      const double x = (i % 1000) * 10.0;
      const double y = (i / 1000) * 10.0;
      // The kinds repeat every four entities, giving 250,000 of each. Entity 12345 leaves
      // remainder 1, so it is a polyline, placed at (3450, 120).
      switch (i % 4) {
        case 0: {
          kv::Vec2 a{x, y};
          kv::Vec2 b{x + 7.5, y + 3.25};
          doc->store.addLine(a, b, style);
          break;
        }
        case 1: {
          const kv::PolylineVertex vertices[] = {
              {{x, y}, 0.25}, {{x + 4, y}, 0.0}, {{x + 4, y + 4}, 0.0}};
          doc->store.addPolyline(vertices, true, style);
          break;
        }
        case 2: {
          kv::Vec2 p{x + 1, y + 1};
          doc->store.addPoint(p, style);
          break;
        }
        default: {
          // The index makes each label different (A-3, A-7, A-11), so no two texts in the drawing
          // have the same content.
          kv::Vec2 p{x, y + 5};
          doc->store.addText(p, "A-" + std::to_string(i), 2.5, 0.0, style, "", 0, 0.0, 1.0);
          break;
        }
      }
    }
    documentBytes = static_cast<double>(residentBytes() - before);
    return doc;
  }();
  return *built;
}

const std::filesystem::path& folder() {
  static const std::filesystem::path made = kv::WorkspaceSandbox::createRequestDirectory();
  return made;
}

double fileBytes(const std::filesystem::path& path) {
  std::error_code ignored;
  return static_cast<double>(std::filesystem::file_size(path, ignored));
}

// The largest resident set of any child this process has waited for, in bytes.
double childrenPeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  // Linux gives ru_maxrss in KiB: 204,800 becomes 209,715,200 bytes, or 200 MiB. The value is a
  // high-water mark that never falls, so a later, larger child would hide the bridge's peak.
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// Expects summed seconds but the size of a single file: two iterations totalling 3 s are stored as
// 1.5 s, while the bytes are multiplied by the iteration count for the library's throughput.
void record(benchmark::State& state, const std::string& name, Figures total) {
  total.seconds /= static_cast<double>(state.iterations());
  figures()[name] = total;
  state.SetBytesProcessed(static_cast<std::int64_t>(total.bytes) * state.iterations());
  state.counters["peakMiB"] = total.peakBytes / (1 << 20);
}

// Times one export of the document per iteration into target.
template <typename Export>
bool timeExports(benchmark::State& state, const std::filesystem::path& target, Export exportTo,
                 Figures& total) {
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    if (!exportTo(target, &error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The benchmarks are registered with UseManualTime, so the library counts only what is set
    // here.
    state.SetIterationTime(seconds);
    total.seconds += seconds;
  }
  // Each iteration writes to the same target, so this is the size of the last file, read once
  // outside the timed span.
  total.bytes = fileBytes(target);
  return true;
}

void BM_DxfExport(benchmark::State& state) {
  const kv::Document& doc = document();
  Figures total;
  const auto exportDxf = [&](const std::filesystem::path& target, std::string* error) {
    return doc.exportDxf(target, error);
  };
  if (timeExports(state, folder() / "plan.dxf", exportDxf, total)) record(state, "dxf", total);
}
BENCHMARK(BM_DxfExport)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_DwgExport(benchmark::State& state) {
  const kv::Document& doc = document();
  // exportDwg is given no bridge path, so the variable must be set before the loop and stay set
  // until the last export returns.
  const kv::test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  Figures total;
  const auto exportDwg = [&](const std::filesystem::path& target, std::string* error) {
    return kv::exportDwg(doc, target, error);
  };
  if (!timeExports(state, folder() / "plan.dwg", exportDwg, total)) return;
  total.peakBytes = childrenPeakBytes();
  record(state, "dwg", total);
}
BENCHMARK(BM_DwgExport)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The package's conversion of the DWG just written, which times itself (see the script).
void BM_LibreDwgDxfPeer(benchmark::State& state) {
  const std::filesystem::path dwg = folder() / "plan.dwg";
  // A command-line filter can leave the DWG export out, and then there is nothing to convert.
  if (!std::filesystem::exists(dwg)) {
    state.SkipWithError("the DWG export did not run");
    return;
  }
  Figures total;
  for (auto _ : state) {
    const std::filesystem::path stats = folder() / "peer.stats";
    const bool ok =
        kv::bench::runNodeScript("bench/dwg/libredwg_dxf_peer.mjs",
                                 {dwg.string(), (folder() / "peer.dxf").string(), stats.string()},
                                 folder(), std::chrono::minutes(20));
    // "<seconds> <peak bytes>"
    const std::string text = kv::test::readFileBytes(stats);
    Figures measured;
    // For "12.5 340000000" the first parse stops at the space and the second starts one character
    // later. from_chars leaves its target unchanged when it finds no number, so an empty stats
    // file keeps seconds at 0 and is caught by the check below.
    const auto first = std::from_chars(text.data(), text.data() + text.size(), measured.seconds);
    if (first.ec == std::errc() && first.ptr < text.data() + text.size())
      std::from_chars(first.ptr + 1, text.data() + text.size(), measured.peakBytes);
    if (!ok || measured.seconds <= 0.0) {
      state.SkipWithError("the package's DWG-to-DXF conversion failed");
      return;
    }
    state.SetIterationTime(measured.seconds);
    total.seconds += measured.seconds;
    total.peakBytes = std::max(total.peakBytes, measured.peakBytes);
  }
  // This is the size of the DWG read, not of the DXF written, so the peer's throughput is per byte
  // of DWG.
  total.bytes = fileBytes(dwg);
  record(state, "peer", total);
}
BENCHMARK(BM_LibreDwgDxfPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto dxf = figures().find("dxf");
  const auto dwg = figures().find("dwg");
  // Both ratios need both exports, so a run filtered down to one of them ends without the note and
  // still returns 0.
  if (dxf == figures().end() || dwg == figures().end()) return 0;
  // Speeds use decimal megabytes while memory is shown in MiB of 1 << 20 bytes; 50,000,000 bytes
  // in 2 s prints as 25.0 MB/s.
  const double mb = 1e6;
  std::printf("%d entities, document %.0f MiB\n", kEntities, documentBytes / (1 << 20));
  std::printf("DXF export: %.2f s, %.1f MB/s\n", dxf->second.seconds,
              dxf->second.bytes / mb / dxf->second.seconds);
  std::printf("DWG export: %.2f s, %.1f MB/s of DWG, bridge peak %.0f MiB\n", dwg->second.seconds,
              dwg->second.bytes / mb / dwg->second.seconds, dwg->second.peakBytes / (1 << 20));
  // The targets are only printed and do not affect the exit code. A DWG export of 3 s beside a DXF
  // export of 2 s shows 1.50.
  std::printf("time ratio DWG/DXF %.2f (target 1.5); bridge peak / document %.2f (target 2)\n",
              dwg->second.seconds / dxf->second.seconds, dwg->second.peakBytes / documentBytes);
  // The peer may be missing without losing the lines above. Its ratio is peer over ours, so a
  // value above 1 means that our export took less time.
  if (const auto peer = figures().find("peer"); peer != figures().end())
    std::printf(
        "LibreDWG DWG-to-DXF of the result: %.2f s, peak %.0f MiB; the peer's time over ours "
        "%.2f\n",
        peer->second.seconds, peer->second.peakBytes / (1 << 20),
        peer->second.seconds / dwg->second.seconds);
  return 0;
}
