// Parsing speed and peak memory of the DXF section parser on a generated 200 MB drawing of lines,
// polylines and texts. `dxf_parse_bench --write-dxf=PATH` only writes the drawing, so that
// ezdxf_compare.py can load the very same file for a ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/dxf/generated_dxf.h"
#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"

namespace {

constexpr std::uint64_t kTargetBytes = 200ull << 20;

std::uint64_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

void BM_ParseGeneratedDxf(benchmark::State& state) {
  static const kv::bench::GeneratedDxfFile drawing({kTargetBytes, 0, false});
  const std::uint64_t before = peakResidentBytes();
  for (auto _ : state) {
    kv::ParsedDxf parsed;
    std::string error;
    if (!kv::parseDxfSections(drawing.path(), parsed, &error,
                              static_cast<std::uint32_t>(state.range(0)))) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (parsed.propertyDb.classes.size() != drawing.info().entities) {
      state.SkipWithError("wrong run count");
      return;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.info().bytes));
  const double peak = static_cast<double>(peakResidentBytes());
  state.counters["file_MB"] = static_cast<double>(drawing.info().bytes) / (1 << 20);
  state.counters["peak_rss_MB"] = peak / (1 << 20);
  state.counters["peak_rss_per_file_byte"] = peak / static_cast<double>(drawing.info().bytes);
  state.counters["rss_before_MB"] = static_cast<double>(before) / (1 << 20);
  state.counters["runs"] = static_cast<double>(drawing.info().entities);
}
BENCHMARK(BM_ParseGeneratedDxf)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteFlag = "--write-dxf=";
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
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
