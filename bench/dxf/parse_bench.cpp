// Parsing speed and peak memory of the DXF section parser on a generated 200 MB drawing of lines,
// polylines and texts, at one and at all worker threads, beside its peers on the same file:
// dxflib (libdxflib-dev), which streams the entities to callbacks without building a model, and
// ezdxf.readfile under /usr/bin/python3 (bench/dxf/ezdxf_compare.py, restricted launcher).
// ezdxf needs minutes and gigabytes for 200 MB, so `--ezdxf-mb=N` measures it on a generated
// drawing of N MB instead, with our parse of that very file beside it for the ratio.
// `--write-dxf=PATH` only writes the 200 MB drawing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bench/dxf/dxflib_reader.h"
#include "bench/dxf/generated_dxf.h"
#include "bench/support/peak_memory.h"
#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"
#include "platform/sysinfo/host_facts.h"

namespace {

constexpr std::uint64_t kTargetBytes = 200ull << 20;
constexpr int kParseIterations = 3;

// The processors this run may use (taskset pins it to fewer than the machine has), as the
// painter counts them; at least two, so that the run differs from the one-thread run.
std::uint32_t allWorkers() {
  return std::max(kv::platform::usableProcessorCount(), 2u);
}

const kv::bench::GeneratedDxfFile& drawing() {
  static const kv::bench::GeneratedDxfFile file({kTargetBytes, 0, false});
  return file;
}

double megabytes(std::uint64_t bytes) {
  return static_cast<double>(bytes) / (1 << 20);
}

void BM_ParseGeneratedDxf(benchmark::State& state) {
  const kv::bench::GeneratedDxfFile& file = drawing();
  const kv::bench::OwnPeak peak;
  const double before = peak.mib();
  for (auto _ : state) {
    kv::ParsedDxf parsed;
    std::string error;
    if (!kv::parseDxfSections(file.path(), parsed, &error,
                              static_cast<std::uint32_t>(state.range(0)))) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (parsed.propertyDb.classes.size() != file.info().entities) {
      state.SkipWithError("wrong run count");
      return;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.info().bytes));
  const double peakMiB = peak.mib();
  state.counters["file_MB"] = megabytes(file.info().bytes);
  state.counters["peak_rss_MB"] = peakMiB;
  state.counters["peak_rss_per_file_byte"] =
      peakMiB * (1 << 20) / static_cast<double>(file.info().bytes);
  state.counters["rss_before_MB"] = before;
  state.counters["runs"] = static_cast<double>(file.info().entities);
}
BENCHMARK(BM_ParseGeneratedDxf)
    ->Arg(1)
    ->Arg(allWorkers())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kParseIterations);

void BM_DxflibReadGeneratedDxf(benchmark::State& state) {
  const kv::bench::GeneratedDxfFile& file = drawing();
  for (auto _ : state) {
    const auto counts = kv::bench::readWithDxflib(file.path());
    if (!counts) {
      state.SkipWithError("dxflib could not read the drawing");
      return;
    }
    state.counters["entities"] = static_cast<double>(counts->entities());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.info().bytes));
}
BENCHMARK(BM_DxflibReadGeneratedDxf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::string parseRunName(std::uint32_t workers) {
  return "BM_ParseGeneratedDxf/" + std::to_string(workers) +
         "/iterations:" + std::to_string(kParseIterations) + "/real_time";
}

// Our best time of three over a drawing at all workers; 0 when the parse failed.
double bestParseSeconds(const std::filesystem::path& path) {
  double best = 0.0;
  for (int i = 0; i < kParseIterations; ++i) {
    kv::ParsedDxf parsed;
    const auto start = std::chrono::steady_clock::now();
    if (!kv::parseDxfSections(path, parsed, nullptr, allWorkers())) return 0.0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = i == 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

void reportEzdxf(std::uint64_t ezdxfBytes, double oursOnDrawing) {
  const bool ownFile = ezdxfBytes != 0 && ezdxfBytes < kTargetBytes;
  std::optional<kv::bench::GeneratedDxfFile> smaller;
  if (ownFile) smaller.emplace(kv::bench::GeneratedDxfShape{ezdxfBytes, 0, false});
  const kv::bench::GeneratedDxfFile& file = ownFile ? *smaller : drawing();
  const double ours = ownFile ? bestParseSeconds(file.path()) : oursOnDrawing;
  const auto ezdxf =
      kv::bench::runPythonPeer(KV_BENCH_DXF_SOURCES "/ezdxf_compare.py", {file.path().string()});
  if (!ezdxf || ours <= 0.0) {
    std::printf("ezdxf.readfile: not measured (python3-ezdxf missing or failed)\n");
    return;
  }
  const double size = megabytes(file.info().bytes);
  std::printf(
      "ezdxf.readfile on the %.1f MB drawing%s: %.2f s = %.2f MB/s (%llu entities); our parse "
      "at %u workers %.3f s = %.1f MB/s: %.1fx faster (target 80x)\n",
      size, ownFile ? " (--ezdxf-mb)" : "", ezdxf->seconds, size / ezdxf->seconds,
      static_cast<unsigned long long>(ezdxf->items), allWorkers(), ours, size / ours,
      ezdxf->seconds / ours);
}

void reportPeers(const kv::bench::RunTimeReporter& reporter, std::uint64_t ezdxfBytes) {
  const double size = megabytes(drawing().info().bytes);
  const double one = reporter.secondsOf(parseRunName(1));
  const double all = reporter.secondsOf(parseRunName(allWorkers()));
  const double dxflib = reporter.secondsOf("BM_DxflibReadGeneratedDxf/iterations:1/real_time");
  if (all <= 0.0) return;  // the parse did not run (filtered out or listed only): no peers
  if (one > 0.0) {
    std::printf("our parse of %.1f MB: %.1f MB/s at 1 worker, %.1f MB/s at %u (target 100 MB/s)\n",
                size, size / one, size / all, allWorkers());
  }
  if (dxflib > 0.0 && one > 0.0) {
    std::printf(
        "dxflib on the same file: %.2f s = %.1f MB/s; ours is %.1fx faster at 1 worker, %.1fx at "
        "%u (target 5x)\n",
        dxflib, size / dxflib, dxflib / one, dxflib / all, allWorkers());
  }
  reportEzdxf(ezdxfBytes, all);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteFlag = "--write-dxf=";
  constexpr std::string_view kEzdxfFlag = "--ezdxf-mb=";
  std::uint64_t ezdxfBytes = 0;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kWriteFlag)) {
      const kv::bench::GeneratedDxf generated = kv::bench::writeGeneratedDxf(
          std::filesystem::path(arg.substr(kWriteFlag.size())), {kTargetBytes, 0, false});
      std::printf("wrote %llu bytes, %llu entities\n",
                  static_cast<unsigned long long>(generated.bytes),
                  static_cast<unsigned long long>(generated.entities));
      return 0;
    }
    if (arg.starts_with(kEzdxfFlag)) {
      const std::string_view number = arg.substr(kEzdxfFlag.size());
      std::uint64_t mb = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), mb);
      if (ec != std::errc() || end != number.data() + number.size() || mb == 0 ||
          mb > (kTargetBytes >> 20)) {
        std::fprintf(stderr, "--ezdxf-mb takes a size from 1 to %llu\n",
                     static_cast<unsigned long long>(kTargetBytes >> 20));
        return 1;
      }
      ezdxfBytes = mb << 20;
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kv::bench::RunTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reportPeers(reporter, ezdxfBytes);
  return 0;
}
