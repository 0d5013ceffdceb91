// The DWG bridge on generated drawings of 10,000 and 100,000 entities (three LINEs to each
// CIRCLE), run as the importer runs it (supervised, restricted), against the bridge package's
// own DWG-to-DXF conversion of the same files in a child of the same shape. Prints entities per
// second and the child's peak resident memory for both, and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "bench/dwg/node_script.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "tests/support/file_bytes.h"

namespace {

struct Figures {
  double seconds = 0.0;
  double peakBytes = 0.0;
};

std::map<std::string, Figures>& figures() {
  static std::map<std::string, Figures> all;
  return all;
}

// The generated drawings, written once by the bridge program from the tests' DXF.
std::filesystem::path drawing(int entities) {
  static std::map<int, std::filesystem::path> written;
  static const std::filesystem::path folder = kv::WorkspaceSandbox::createRequestDirectory();
  if (const auto found = written.find(entities); found != written.end()) return found->second;
  const std::string kind = "entities-" + std::to_string(entities);
  const std::filesystem::path target = folder / (kind + ".dwg");
  const bool ok = kv::bench::runNodeScript("tests/dwg/bridge/write_test_dwg.mjs",
                                           {kind, target.string(), KV_DWG_BRIDGE_PROGRAM}, folder,
                                           std::chrono::minutes(5));
  return written[entities] = ok ? target : std::filesystem::path();
}

// One run in a fresh request folder: the seconds it took and the child's peak resident bytes,
// or nothing when it failed.
using MeasuredRun = std::function<std::optional<Figures>(
    const std::filesystem::path& dwg, const std::filesystem::path& request, std::string& error)>;

void measureRuns(benchmark::State& state, const std::string& name, const MeasuredRun& run) {
  const int entities = static_cast<int>(state.range(0));
  const std::filesystem::path dwg = drawing(entities);
  if (dwg.empty()) {
    state.SkipWithError("the test drawing was not written (node?)");
    return;
  }
  Figures total;
  for (auto _ : state) {
    const std::filesystem::path request = kv::WorkspaceSandbox::createRequestDirectory();
    std::string error;
    const std::optional<Figures> measured = run(dwg, request, error);
    std::filesystem::remove_all(request);
    if (!measured) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(measured->seconds);
    total.seconds += measured->seconds;
    total.peakBytes = std::max(total.peakBytes, measured->peakBytes);
  }
  total.seconds /= static_cast<double>(state.iterations());
  figures()[name + " " + std::to_string(entities)] = total;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * entities);
  state.counters["peakRssMiB"] = total.peakBytes / (1 << 20);
}

// The bridge as the importer runs it, timed around the whole supervised child.
void BM_DwgBridge(benchmark::State& state) {
  measureRuns(
      state, "bridge",
      [](const std::filesystem::path& dwg, const std::filesystem::path& request,
         std::string& error) -> std::optional<Figures> {
        const auto started = std::chrono::steady_clock::now();
        if (!kv::bridgeToStaging(KV_DWG_BRIDGE_PROGRAM, dwg, request / "document.kvdwg", 1, 0,
                                 false, 0, 0, nullptr, &error))
          return std::nullopt;
        return Figures{
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            kv::bench::bridgeTracePeakBytes(request / "document.kvdwg.bridge-trace.jsonl")};
      });
}
BENCHMARK(BM_DwgBridge)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The package's conversion, which times itself up to its written DXF (see the script).
void BM_LibreDwgDxfPeer(benchmark::State& state) {
  measureRuns(state, "peer",
              [](const std::filesystem::path& dwg, const std::filesystem::path& request,
                 std::string& error) -> std::optional<Figures> {
                const std::filesystem::path stats = request / "peer.stats";
                const bool ok = kv::bench::runNodeScript(
                    "bench/dwg/libredwg_dxf_peer.mjs",
                    {dwg.string(), (request / "out.dxf").string(), stats.string()}, request,
                    std::chrono::minutes(10));
                // "<seconds> <peak bytes>"
                const std::string text = kv::test::readFileBytes(stats);
                Figures measured;
                const auto first =
                    std::from_chars(text.data(), text.data() + text.size(), measured.seconds);
                if (first.ec == std::errc() && first.ptr < text.data() + text.size())
                  std::from_chars(first.ptr + 1, text.data() + text.size(), measured.peakBytes);
                if (!ok || measured.seconds <= 0.0) {
                  error = "the package's DWG-to-DXF conversion failed";
                  return std::nullopt;
                }
                return measured;
              });
}
BENCHMARK(BM_LibreDwgDxfPeer)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const int entities : {10000, 100000}) {
    const auto ours = figures().find("bridge " + std::to_string(entities));
    const auto peer = figures().find("peer " + std::to_string(entities));
    if (ours == figures().end() || peer == figures().end()) continue;
    std::printf(
        "%d entities: bridge %.0f entities/s, peak %.0f MiB; package DWG-to-DXF %.0f entities/s, "
        "peak %.0f MiB; time ratio bridge/peer %.2f, memory ratio %.2f\n",
        entities, entities / ours->second.seconds, ours->second.peakBytes / (1 << 20),
        entities / peer->second.seconds, peer->second.peakBytes / (1 << 20),
        ours->second.seconds / peer->second.seconds,
        ours->second.peakBytes / peer->second.peakBytes);
  }
  return 0;
}
