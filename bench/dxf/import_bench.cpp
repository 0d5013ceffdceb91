// The whole canonical DXF import of a generated drawing of about 1,000,000 runs of every kind
// (with nested blocks) at one worker and at all workers: MB/s, entities/s, peak resident memory
// against the file size, and the time of each stage. Beside it, in the same run, the outside
// peers on the same file: ezdxf.readfile (bench/dxf/ezdxf_compare.py), with its peak memory, and
// LibreCAD's headless dxf2pdf, whose load-and-print time, less that of a one-entity file, bounds
// its loading from above. LibreCAD reads a text-free twin, as texts crash it at this size. The
// summary sets each figure beside its peer and its target. `--write-dxf=PATH` only writes the
// drawing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bench/dxf/generated_dxf.h"
#include "bench/support/librecad_peer.h"
#include "bench/support/peak_memory.h"
#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/import/dxf_import.h"
#include "platform/sysinfo/host_facts.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kRuns = 1'000'000;

// The import's peak resident memory in MiB by worker count, each import's own, and the fresh
// memory it touched (page faults times the page size).
std::map<std::uint32_t, double> peakMiBByWorkers;
std::map<std::uint32_t, double> freshMiBByWorkers;

std::uint32_t allWorkers() {
  return std::max(kv::platform::usableProcessorCount(), 2u);
}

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
  double peakMiB = 0.0;
  double freshMiB = 0.0;
  for (auto _ : state) {
    stages = {};
    kv::Document document;
    std::string error;
    kv::bench::resetPeakResident();
    const std::uint64_t faultsBefore = kv::bench::pageFaultCount();
    const auto start = Clock::now();
    if (!kv::importCanonicalDxf(document, file.path(), options, {}, &report, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto end = Clock::now();
    // The import alone, as the peers time their reads: freeing the drawing at the end of the
    // iteration is not part of it.
    const double importSeconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(importSeconds);
    seconds += importSeconds;
    peakMiB = std::max(peakMiB, kv::bench::peakResidentSinceResetMiB());
    freshMiB = kv::bench::pageFaultMiB(kv::bench::pageFaultCount() - faultsBefore);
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
  state.counters["peak_rss_MB"] = peakMiB;
  state.counters["peak_rss_per_file"] = peakMiB / megabytes;
  state.counters["fresh_MB"] = freshMiB;
  peakMiBByWorkers[static_cast<std::uint32_t>(state.range(0))] = peakMiB;
  freshMiBByWorkers[static_cast<std::uint32_t>(state.range(0))] = freshMiB;
}

void workerCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1);
  benchmark->Arg(allWorkers());
}

BENCHMARK(BM_ImportGeneratedDxf)
    ->Apply(workerCounts)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

double secondsAt(const kv::bench::RunTimeReporter& reporter, std::uint32_t workers) {
  return reporter.secondsOf("BM_ImportGeneratedDxf/" + std::to_string(workers) +
                            "/iterations:2/manual_time");
}

void printRatio(const char* what, double peerSeconds, double ourSeconds, double target) {
  if (peerSeconds <= 0.0 || ourSeconds <= 0.0) return;
  const double ratio = peerSeconds / ourSeconds;
  std::printf("  %-34s %8.2f s   peer %8.2f s   %6.1fx faster (target %.0fx: %s)\n", what,
              ourSeconds, peerSeconds, ratio, target, ratio >= target ? "met" : "not met");
}

void reportPeers(const kv::bench::RunTimeReporter& reporter) {
  const kv::bench::GeneratedDxfFile& file = drawing();
  const double megabytes = static_cast<double>(file.info().bytes) / (1 << 20);
  const double oneWorker = secondsAt(reporter, 1);
  const double all = secondsAt(reporter, allWorkers());
  std::printf("\nDXF whole import of %.1f MB (%llu model-space runs), ours beside the peers:\n",
              megabytes, static_cast<unsigned long long>(file.info().entities));

  const auto ezdxf =
      kv::bench::runPythonPeer(KV_BENCH_DXF_SOURCES "/ezdxf_compare.py", {file.path().string()});
  if (ezdxf) {
    printRatio("ezdxf.readfile vs ours, 1 worker", ezdxf->seconds, oneWorker, 15.0);
    printRatio(("ezdxf.readfile vs ours, " + std::to_string(allWorkers()) + " workers").c_str(),
               ezdxf->seconds, all, 50.0);
  } else {
    std::printf("  ezdxf.readfile: not measured (python3-ezdxf missing or failed)\n");
  }

  double ourPeak = 0.0;
  for (const auto& [workers, peak] : peakMiBByWorkers)
    ourPeak = std::max(ourPeak, peak);
  const double ezdxfPeak = ezdxf ? static_cast<double>(ezdxf->peakBytes) / (1 << 20) : 0.0;
  std::printf(
      "  peak memory: ours %.0f MiB = %.1fx the file (target at most 4x: %s); ezdxf %.0f MiB = "
      "%.1fx the file (target below it: %s)\n",
      ourPeak, ourPeak / megabytes, ourPeak <= 4.0 * megabytes ? "met" : "not met", ezdxfPeak,
      ezdxfPeak / megabytes, ezdxfPeak > ourPeak ? "met" : "not met");

  // What bounds the import where it misses its time targets: the fresh memory it must touch
  // (the store alone is several times the file) at the speed this machine hands it out.
  const double secondsPerMiB = kv::bench::freshMemorySecondsPerMiB();
  const double fresh = freshMiBByWorkers[allWorkers()];
  std::printf(
      "  fresh memory: this machine fills %.0f MiB/s on first touch; the import at %u workers "
      "touches %.0f MiB, %.2f s of its %.2f s\n",
      1.0 / secondsPerMiB, allWorkers(), fresh, fresh * secondsPerMiB, all);

  if (!kv::bench::libreCadInstalled()) {
    std::printf("  LibreCAD: not installed\n");
    return;
  }
  const kv::bench::GeneratedDxfFile twin({0, kRuns, true, true, true});
  const kv::bench::GeneratedDxfFile single({0, 1, false, false, true});
  const auto full = kv::bench::libreCadPrintSeconds(twin.path());
  const auto baseline = kv::bench::libreCadPrintSeconds(single.path());
  if (!full || !baseline) {
    std::printf("  LibreCAD dxf2pdf: did not finish\n");
    return;
  }
  // Our import of the same twin at all workers, for a like-for-like ratio.
  kv::DwgImportOptions options;
  kv::Document document;
  const auto start = Clock::now();
  const bool ok = kv::importCanonicalDxf(document, twin.path(), options, {}, nullptr, nullptr);
  const double twinOurs = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("  LibreCAD dxf2pdf on the text-free twin %.2f s, one-entity file %.2f s%s\n", *full,
              *baseline, ok ? "" : " (our import of the twin failed)");
  printRatio("LibreCAD load bound vs ours, twin", *full - *baseline, twinOurs, 10.0);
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
