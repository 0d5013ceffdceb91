// The console program's session on a 40 MB DXF that ezdxf wrote (300,000 lines, polylines,
// circles and texts): the time and peak resident memory of each step (import, native save and
// load, SVG export, DXF save), beside ezdxf's readfile and saveas of the same file under
// /usr/bin/python3 (python3-ezdxf), then IMPORTDXF beside ezdxf.readfile against the import's
// targets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "bench/support/python_peer.h"
#include "cli/cli_session.h"
#include "platform/sysinfo/process_memory.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPeerScript[] = KV_BENCH_CLI_SOURCES "/ezdxf_console_peer.py";

const kv::test::TempDir& folder() {
  static const kv::test::TempDir instance;
  return instance;
}

// The drawing, written once by ezdxf; empty when ezdxf could not write it. The steps run in
// its folder, so their lines name files as a user would.
const fs::path& drawing() {
  static const fs::path path = [] {
    const fs::path file = folder() / "plan.dxf";
    if (!kv::bench::runPythonPeer(kPeerScript, {"write", file.string()})) return fs::path();
    fs::current_path(folder().path());
    return file;
  }();
  return path;
}

// The console session the steps share; its answers are collected and checked per step.
struct Console {
  std::ostringstream out;
  kv::CliSession session{out};
};

Console& console() {
  static Console instance;
  return instance;
}

// Forgets the peak resident memory so far, so that the next reading is the step's own.
bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

double peakResidentMiB() {
  const std::optional<kv::platform::ProcessMemory> memory = kv::platform::readProcessMemory();
  return memory ? static_cast<double>(memory->peakWorkingSetBytes) / (1 << 20) : 0.0;
}

std::map<std::string, double> stepSeconds;
std::map<std::string, double> stepPeakMiB;
// ezdxf's readfile of the drawing, for the summary.
std::optional<kv::bench::PeerMeasurement> ezdxfRead;

void BM_ConsoleStep(benchmark::State& state, const std::string& line) {
  if (drawing().empty()) {
    state.SkipWithError("ezdxf could not write the drawing (is python3-ezdxf installed?)");
    return;
  }
  bool ownPeak = false;
  double seconds = 0.0;
  for (auto _ : state) {
    console().out.str("");
    ownPeak = resetPeakResident();
    const auto started = std::chrono::steady_clock::now();
    console().session.handleLine(line);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(seconds);
  }
  const std::string answer = console().out.str();
  if (answer.starts_with("Error: ")) {
    state.SkipWithError(answer.c_str());
    return;
  }
  stepSeconds[line] = seconds;
  stepPeakMiB[line] = peakResidentMiB();
  state.counters["peak_rss_MB"] = peakResidentMiB();
  // Without a reset the kernel's peak is the process's since its start.
  state.counters["peak_is_the_steps"] = ownPeak ? 1 : 0;
  if (line.starts_with("IMPORTDXF"))
    state.counters["MB_per_s"] =
        static_cast<double>(fs::file_size(drawing())) / (1 << 20) / seconds;
}

// ezdxf's step against ours: readfile beside IMPORTDXF, saveas beside SAVE out.dxf.
void BM_EzdxfPeer(benchmark::State& state, const std::string& mode, const std::string& ours) {
  if (drawing().empty()) {
    state.SkipWithError("ezdxf could not write the drawing (is python3-ezdxf installed?)");
    return;
  }
  for (auto _ : state) {
    const std::optional<kv::bench::PeerMeasurement> peer =
        kv::bench::runPythonPeer(kPeerScript, {mode, drawing().string()});
    if (!peer) {
      state.SkipWithError("the ezdxf peer failed");
      return;
    }
    state.SetIterationTime(peer->seconds);
    state.counters["entities"] = static_cast<double>(peer->items);
    state.counters["peak_rss_MB"] = static_cast<double>(peer->peakBytes) / (1 << 20);
    if (stepSeconds.contains(ours))
      state.counters["peer_over_ours_time"] = peer->seconds / stepSeconds[ours];
    if (mode == "readfile") ezdxfRead = peer;
  }
}

// IMPORTDXF beside ezdxf.readfile with the import's targets: time at all workers, and peak
// memory against the file and against ezdxf's.
void printImportSummary() {
  const std::string import = "IMPORTDXF plan.dxf";
  if (drawing().empty() || !ezdxfRead || !stepSeconds.contains(import)) return;
  const double megabytes = static_cast<double>(fs::file_size(drawing())) / (1 << 20);
  const double ours = stepSeconds[import];
  const double ratio = ezdxfRead->seconds / ours;
  const double ourPeak = stepPeakMiB[import];
  const double peerPeak = static_cast<double>(ezdxfRead->peakBytes) / (1 << 20);
  std::printf(
      "\nIMPORTDXF of the %.1f MB drawing: %.2f s, ezdxf.readfile %.2f s: %.1fx faster (target "
      "50x: %s)\npeak memory: ours %.0f MiB = %.1fx the file (target at most 4x: %s), ezdxf %.0f "
      "MiB (target below it: %s)\n",
      megabytes, ours, ezdxfRead->seconds, ratio, ratio >= 50.0 ? "met" : "not met", ourPeak,
      ourPeak / megabytes, ourPeak <= 4.0 * megabytes ? "met" : "not met", peerPeak,
      ourPeak < peerPeak ? "met" : "not met");
}

// Each step runs once, in order, on the drawing the steps before it left; then the peers.
const bool registered = [] {
  const std::pair<const char*, const char*> steps[] = {{"import", "IMPORTDXF plan.dxf"},
                                                       {"save_kvbin", "SAVE a.kvbin"},
                                                       {"load_kvbin", "LOAD a.kvbin"},
                                                       {"export_svg", "EXPORTSVG out.svg"},
                                                       {"save_dxf", "SAVE out.dxf"}};
  for (const auto& [name, line] : steps) {
    benchmark::RegisterBenchmark((std::string("BM_ConsoleStep/") + name).c_str(), BM_ConsoleStep,
                                 std::string(line))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  const std::pair<const char*, const char*> peers[] = {{"readfile", "IMPORTDXF plan.dxf"},
                                                       {"saveas", "SAVE out.dxf"}};
  for (const auto& [mode, ours] : peers) {
    benchmark::RegisterBenchmark((std::string("BM_EzdxfPeer/") + mode).c_str(), BM_EzdxfPeer,
                                 std::string(mode), std::string(ours))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printImportSummary();
  return 0;
}
