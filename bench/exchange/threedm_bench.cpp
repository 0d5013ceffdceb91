// 3DM exchange on a generated model of 100,000 NURBS curves and a 1,000,000-triangle mesh: the
// bridge's read (rhino3dm in Node plus our stream) and the C++ import timed apart, beside
// rhino3dm's own read of the same file as the floor, both timed from the start of their Node
// process, which loads rhino3dm's WebAssembly first; and the export of a store of lines in MB/s.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench/support/peak_memory.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_export.h"
#include "exchange/threedm/threedm_import.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/process/restricted_process.h"

namespace {

constexpr int kCurves = 100000;
constexpr int kTriangles = 1000000;
// The largest round count whose model stays below rhino3dm's 128 MiB write truncation: a line
// object takes about 220 bytes of 3DM, so 1,000,000 lines would be refused.
constexpr int kExportLines = 500000;
constexpr char kPeerScript[] = KV_SOURCE_DIR "/bench/exchange/threedm_bench_peer.js";

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool runNode(const std::filesystem::path& folder, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {KV_NODE_EXECUTABLE, kPeerScript});
  kv::platform::RestrictedProcess process;
  return kv::platform::launchRestrictedProcess(process, arguments, folder) &&
         process.wait(std::chrono::minutes(20)) == 0;
}

struct GeneratedModel {
  GeneratedModel() {
    folder = kv::WorkspaceSandbox::createRequestDirectory();
    path = folder / "generated.3dm";
    if (!runNode(folder,
                 {"make", path.string(), std::to_string(kCurves), std::to_string(kTriangles)})) {
      path.clear();
    }
  }
  std::filesystem::path folder;
  std::filesystem::path path;
};

const GeneratedModel& generatedModel() {
  static const GeneratedModel model;
  return model;
}

double oursSeconds = 0.0;

// The bridge sits beside the programs, not the benchmarks; an explicit choice is kept.
void pointAtBridge() {
  setenv(kv::kThreeDmBridgeVariable, KV_3DM_BRIDGE_PROGRAM, 0);
}

// The peak resident memory of the bridge alone, in MiB. This process's account of its children
// would carry the child that generated the model as well, so one more read runs in a process of
// its own, whose only child is the bridge; 0 when that process could not run or read.
double bridgePeakMiB(const std::filesystem::path& model) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 0.0;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return 0.0;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    kv::ThreeDmModel loaded;
    std::string error;
    double mib = 0.0;
    if (kv::readThreeDmFile(model, &loaded, &error)) {
      rusage children{};
      getrusage(RUSAGE_CHILDREN, &children);
      mib = static_cast<double>(children.ru_maxrss) / 1024.0;
    }
    const bool sent = write(pipeFds[1], &mib, sizeof mib) == static_cast<ssize_t>(sizeof mib);
    _exit(sent ? 0 : 1);
  }
  close(pipeFds[1]);
  double mib = 0.0;
  if (read(pipeFds[0], &mib, sizeof mib) != static_cast<ssize_t>(sizeof mib)) mib = 0.0;
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return mib;
}

void BM_ImportThroughBridge(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  pointAtBridge();
  const GeneratedModel& model = generatedModel();
  if (model.path.empty()) {
    state.SkipWithError("rhino3dm could not write the generated model (npm ci in the bridge?)");
    return;
  }
  double bridgeSeconds = 0.0;
  double importSeconds = 0.0;
  std::uint64_t objects = 0;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    kv::ThreeDmModel read;
    std::string error;
    if (!kv::readThreeDmFile(model.path, &read, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    bridgeSeconds = seconds(started);
    started = std::chrono::steady_clock::now();
    kv::Document document;
    kv::ThreeDmImportReport report;
    if (!kv::importThreeDmModel(document, read, kv::ThreeDmOptions{}, report, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    importSeconds = seconds(started);
    objects = read.objects.size();
    // The answer: one curve block per curve and one proxy for the mesh.
    if (report.curveBlockCount != kCurves || report.proxyObjectCount != 1) {
      state.SkipWithError("unexpected import counts");
      return;
    }
    state.SetIterationTime(bridgeSeconds + importSeconds);
  }
  oursSeconds = bridgeSeconds + importSeconds;
  state.counters["objects_per_s"] = static_cast<double>(objects) / oursSeconds;
  state.counters["bridge_s"] = bridgeSeconds;
  state.counters["cpp_import_s"] = importSeconds;
  state.counters["peak_rss_MB"] = ownPeak.mib();
  state.counters["bridge_peak_rss_MB"] = bridgePeakMiB(model.path);
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(model.path)) / (1 << 20);
}
BENCHMARK(BM_ImportThroughBridge)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// rhino3dm's own read in Node: parse the file, touch every geometry. Timed, as ours is, from the
// launch of its Node process, which loads the WebAssembly before it reads; the read alone, as
// the script times it, stands beside.
void BM_Rhino3dmReadPeer(benchmark::State& state) {
  const GeneratedModel& model = generatedModel();
  if (model.path.empty()) {
    state.SkipWithError("rhino3dm could not write the generated model");
    return;
  }
  double peerSeconds = 0.0;
  double readSeconds = 0.0;
  for (auto _ : state) {
    const auto result = model.folder / "peer.txt";
    const auto started = std::chrono::steady_clock::now();
    if (!runNode(model.folder, {"read", model.path.string(), result.string()})) {
      state.SkipWithError("the rhino3dm peer did not run");
      return;
    }
    peerSeconds = seconds(started);
    std::ifstream in(result);
    std::string word;
    double items = 0.0;
    in >> word >> items >> word >> readSeconds;
    if (items != kCurves + 1) {
      state.SkipWithError("the peer read an unexpected object count");
      return;
    }
    state.SetIterationTime(peerSeconds);
  }
  state.counters["objects_per_s"] = (kCurves + 1) / peerSeconds;
  state.counters["read_alone_s"] = readSeconds;
  if (oursSeconds > 0.0) state.counters["peer_over_ours_time"] = peerSeconds / oursSeconds;
}
BENCHMARK(BM_Rhino3dmReadPeer)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_ExportLines(benchmark::State& state) {
  pointAtBridge();
  kv::GeometryStore store;
  for (int i = 0; i < kExportLines; ++i) {
    kv::Vec2 a{static_cast<double>(i % 1000), static_cast<double>(i / 1000)};
    kv::Vec2 b{a.x + 0.5, a.y + 0.5};
    store.addLine(a, b, kv::EntityStyle{});
  }
  const auto folder = kv::WorkspaceSandbox::createRequestDirectory();
  const auto target = folder / "lines.3dm";
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    if (!kv::exportThreeDmFile(store, target, kv::ThreeDmOptions{}, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    bytes = std::filesystem::file_size(target);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["lines"] = kExportLines;
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_ExportLines)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
