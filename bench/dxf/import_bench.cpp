// The whole canonical DXF import of a generated drawing of about 1,000,000 runs of every kind
// (with nested blocks) at one worker and at all workers: MB/s, entities/s, peak resident memory
// against the file size, and the time of each stage. Beside it, in the same run, the outside
// peers on the same file: ezdxf.readfile (bench/dxf/ezdxf_compare.py) and LibreCAD's headless
// dxf2pdf, whose load-and-print time, less that of a one-entity file, bounds its loading from
// above. LibreCAD reads a text-free twin, as texts crash it at this size. `--write-dxf=PATH`
// only writes the drawing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "bench/dxf/generated_dxf.h"
#include "bench/support/librecad_peer.h"
#include "bench/support/peak_memory.h"
#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kRuns = 1'000'000;

const kv::bench::GeneratedDxfFile& drawing() {
  static const kv::bench::GeneratedDxfFile file({0, kRuns, true, true, false});
  return file;
}

// The first progress event of each phase, which marks where a stage begins.
struct StageClock {
  std::array<std::optional<Clock::time_point>, 8> firstEvent;

  void note(std::uint8_t phase) {
    if (phase < firstEvent.size() && !firstEvent[phase]) firstEvent[phase] = Clock::now();
  }
  // From the first event of phase first to that of the first later phase from next on, or end.
  double seconds(std::size_t first, std::size_t next, Clock::time_point end) const {
    if (!firstEvent[first]) return 0.0;
    for (std::size_t later = next; later < firstEvent.size(); ++later) {
      if (firstEvent[later]) {
        end = *firstEvent[later];
        break;
      }
    }
    return std::chrono::duration<double>(end - *firstEvent[first]).count();
  }
};

void BM_ImportGeneratedDxf(benchmark::State& state) {
  const kv::bench::GeneratedDxfFile& file = drawing();
  kv::DwgImportOptions options;
  options.decodeWorkers = static_cast<std::uint32_t>(state.range(0));
  StageClock stages;
  options.progress = [&stages](const kv::DwgImportProgress& event) { stages.note(event.phase); };
  double seconds = 0.0;
  kv::DwgValidationReport report;
  for (auto _ : state) {
    stages = {};
    kv::Document document;
    std::string error;
    const auto start = Clock::now();
    if (!kv::importCanonicalDxf(document, file.path(), options, {}, &report, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto end = Clock::now();
    seconds += std::chrono::duration<double>(end - start).count();
    state.counters["parse_s"] = stages.seconds(1, 2, end);
    state.counters["decode_s"] = stages.seconds(2, 4, end);
    state.counters["materialize_s"] = stages.seconds(4, 5, end);
    state.counters["references_s"] = stages.seconds(5, 6, end);
    state.counters["validate_s"] = stages.seconds(6, 7, end);
  }
  // The answer: every run carried over, nothing quarantined, the nested blocks placed.
  if (report.quarantinedEntities != 0 || report.blockInstancesPreserved == 0)
    state.SkipWithError("the drawing did not import whole");
  const double perImport = seconds / static_cast<double>(state.iterations());
  const double megabytes = static_cast<double>(file.info().bytes) / (1 << 20);
  state.counters["workers"] = static_cast<double>(report.decodeWorkers);
  state.counters["file_MB"] = megabytes;
  state.counters["MB_per_s"] = megabytes / perImport;
  state.counters["entities_per_s"] = static_cast<double>(file.info().entities) / perImport;
  state.counters["instances"] = static_cast<double>(report.blockInstancesPreserved);
  state.counters["peak_rss_MB"] = kv::bench::peakResidentMiB();
  state.counters["peak_rss_per_file"] = kv::bench::peakResidentMiB() / megabytes;
}

void workerCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1);
  benchmark->Arg(std::max(std::thread::hardware_concurrency(), 2u));
}

BENCHMARK(BM_ImportGeneratedDxf)
    ->Apply(workerCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void reportPeers(const kv::bench::RunTimeReporter& reporter) {
  const kv::bench::GeneratedDxfFile& file = drawing();
  const double ours = reporter.secondsOf(
      "BM_ImportGeneratedDxf/" + std::to_string(std::max(std::thread::hardware_concurrency(), 2u)) +
      "/iterations:2/real_time");
  const double megabytes = static_cast<double>(file.info().bytes) / (1 << 20);
  std::printf("our import at all workers: %.2f s for %.1f MB\n", ours, megabytes);

  const auto ezdxf =
      kv::bench::runPythonPeer(KV_BENCH_DXF_SOURCES "/ezdxf_compare.py", {file.path().string()});
  if (ezdxf && ours > 0.0) {
    std::printf("ezdxf.readfile: %.2f s (%llu entities); ours is %.1fx faster (target 50x)\n",
                ezdxf->seconds, static_cast<unsigned long long>(ezdxf->items),
                ezdxf->seconds / ours);
  } else {
    std::printf("ezdxf.readfile: not measured (python3-ezdxf missing or failed)\n");
  }

  if (!kv::bench::libreCadInstalled()) {
    std::printf("LibreCAD: not installed\n");
    return;
  }
  const kv::bench::GeneratedDxfFile twin({0, kRuns, true, true, true});
  const kv::bench::GeneratedDxfFile single({0, 1, false, false, true});
  const auto full = kv::bench::libreCadPrintSeconds(twin.path());
  const auto baseline = kv::bench::libreCadPrintSeconds(single.path());
  if (!full || !baseline) {
    std::printf("LibreCAD dxf2pdf: did not finish\n");
    return;
  }
  // Our import of the same twin, for a like-for-like ratio.
  kv::DwgImportOptions options;
  kv::Document document;
  const auto start = Clock::now();
  const bool ok = kv::importCanonicalDxf(document, twin.path(), options, {}, nullptr, nullptr);
  const double twinOurs = std::chrono::duration<double>(Clock::now() - start).count();
  const double bound = *full - *baseline;
  std::printf(
      "LibreCAD dxf2pdf on the text-free twin: %.2f s, one-entity file %.2f s, load bound %.2f s; "
      "our import of the twin %.2f s%s: %.1fx faster (target 10x)\n",
      *full, *baseline, bound, twinOurs, ok ? "" : " (failed)", bound / twinOurs);
}

}  // namespace

int main(int argc, char** argv) {
  // `--write-dxf=PATH` only writes the drawing, for running a peer by hand on the same file.
  constexpr std::string_view kWriteFlag = "--write-dxf=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kWriteFlag)) continue;
    const kv::bench::GeneratedDxf written = kv::bench::writeGeneratedDxf(
        std::filesystem::path(arg.substr(kWriteFlag.size())), {0, kRuns, true, true, false});
    std::printf("wrote %llu bytes, %llu entities\n", static_cast<unsigned long long>(written.bytes),
                static_cast<unsigned long long>(written.entities));
    return 0;
  }
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  reportPeers(reporter);
  return 0;
}
