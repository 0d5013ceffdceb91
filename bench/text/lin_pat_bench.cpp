// Reading LIN and PAT libraries: loadLinFile of a 4 MiB LIN of 4,096 definitions and
// parsePatText of 4 MiB of PAT text, each beside ezdxf reading the same bytes
// (bench/text/ezdxf_lin_pat_peer.py under /usr/bin/python3), in MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "bench/text/ezdxf_peer.h"
#include "text/hatch/pat_text.h"
#include "text/linetypes/lin_file.h"

namespace kv {
namespace {

// Generates LIN and PAT text from fixed seeds, times our readers on it, and has the Python peer
// time itself on the same text. Our seconds arrive through RatioReporter, while byte counts and
// peer results go straight into the shared figures(). main turns them into rates once the runs are
// over, then deletes the temporary LIN file. Both sides are checked for the full number of
// definitions, so a reader that drops some is marked as an error.
constexpr std::size_t kLinDefinitions = 4096;
constexpr std::size_t kPatPatterns = 4096;

// Gives a number from 0.001 to 25.000 with exactly three decimals, never zero: 1234 becomes
// "1.234" and 25 becomes "0.025". Building it from an integer avoids exponents and rounding.
std::string benchValue(std::mt19937& random, bool negative) {
  const int thousandths = std::uniform_int_distribution<int>(1, 25000)(random);
  char text[32];
  std::snprintf(text, sizeof text, "%s%d.%03d", negative ? "-" : "", thousandths / 1000,
                thousandths % 1000);
  return text;
}

// 4,096 definitions of about 1 KiB each: a header and one pattern line of dashes and gaps.
std::string benchLinText() {
  std::mt19937 random(81);
  std::string text;
  // Dividing the loader's size limit by the number of definitions gives each an equal share, 1,024
  // bytes of 4 MiB, so the whole text stays within the limit.
  const std::size_t perDefinition = kMaxLinFileBytes / kLinDefinitions;
  for (std::size_t d = 0; d < kLinDefinitions; ++d) {
    const std::size_t start = text.size();
    text += "*BENCH_LIN_" + std::to_string(d) + ",Benchmark linetype __ . __ . __\nA";
    // Values are added while the definition is shorter than its share less 24. One more value
    // takes at most 8 characters ("," and "-25.000") and the newline 1, so the share is never
    // exceeded. Odd positions are negative, which makes dashes and gaps alternate from a leading
    // dash.
    for (int v = 0; text.size() - start < perDefinition - 24 && v < 250; ++v)
      text += "," + benchValue(random, v % 2 == 1);
    text += "\n";
  }
  return text;
}

// 4,096 patterns of about 1 KiB each: a header and family lines with dashes.
std::string benchPatText() {
  std::mt19937 random(114);
  std::string text;
  const std::size_t perPattern = kMaxPatFileBytes / kPatPatterns;
  for (std::size_t p = 0; p < kPatPatterns; ++p) {
    const std::size_t start = text.size();
    text += "*BENCH_PAT_" + std::to_string(p) + ",Benchmark pattern\n";
    // A family line is at most 51 characters long, so one started below the share less 96 still
    // ends within the share.
    while (text.size() - start < perPattern - 96) {
      // In PAT order these are the angle, the origin's x and y, the offset along and across the
      // lines, then a dash and a gap. The spacing across is at least 0.001, so a family never has
      // coinciding lines.
      text += benchValue(random, false) + "," + benchValue(random, false) + "," +
              benchValue(random, true) + "," + benchValue(random, false) + "," +
              benchValue(random, false) + "," + benchValue(random, false) + "," +
              benchValue(random, true) + "\n";
    }
  }
  return text;
}

struct Figures {
  std::size_t linBytes = 0;
  double oursLinSeconds = 0.0;
  std::optional<bench::PeerMeasurement> ezdxfLin;
  std::size_t patBytes = 0;
  double oursPatSeconds = 0.0;
  std::optional<bench::PeerMeasurement> ezdxfPat;
};

// The function-local static gives the benchmarks, the reporter and main one and the same object.
Figures& figures() {
  static Figures f;
  return f;
}

// Writes the file on the first call and returns the same path afterwards. The process id in the
// name keeps simultaneous runs apart, and the temporary stream closes before the path is returned,
// so the contents are on file by then.
std::filesystem::path benchLinFile() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("kv_lin_bench_" + std::to_string(::getpid()) + ".lin");
    std::ofstream(file, std::ios::binary) << benchLinText();
    return file;
  }();
  return path;
}

void BM_LoadLinFile(benchmark::State& state) {
  // Fetched before the loop so that generating and writing the file is not timed.
  const std::filesystem::path path = benchLinFile();
  LinLoadReport report;
  std::string error;
  for (auto _ : state) {
    if (!loadLinFile(path, &report, &error, LinUnits::kMillimetres)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  // The report is that of the last call. A short load is marked as an error, since skipping
  // definitions would make the reader look faster.
  if (report.loaded != kLinDefinitions) state.SkipWithError("not every definition loaded");
  figures().linBytes = std::filesystem::file_size(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * figures().linBytes));
  state.counters["definitions"] = static_cast<double>(report.loaded);
}
BENCHMARK(BM_LoadLinFile)->Unit(benchmark::kMillisecond);

void BM_EzdxfLinCompiler(benchmark::State& state) {
  // The same seed yields the text that benchLinFile writes, so both sides read equal bytes.
  const std::string text = benchLinText();
  for (auto _ : state) {
    const auto measured = bench::timePeerIteration(state, {"lin", "bench.lin"},
                                                   {{"bench.lin", text}}, "ezdxf_lin_pat_peer.py");
    if (!measured) return;
    if (measured->items != kLinDefinitions) state.SkipWithError("ezdxf read another count");
    figures().ezdxfLin = measured;
  }
}
BENCHMARK(BM_EzdxfLinCompiler)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParsePatText(benchmark::State& state) {
  const std::string text = benchPatText();
  std::size_t patterns = 0;
  for (auto _ : state) {
    // The map and the statistics are made anew in each iteration, so each parse starts from an
    // empty map. Its size serves as the pattern count because the generated names, BENCH_PAT_0 to
    // BENCH_PAT_4095, are distinct.
    std::map<std::string, HatchPatternDefinition> parsed;
    PatLoadStats stats;
    if (!parsePatText(text, parsed, stats)) {
      state.SkipWithError("the PAT text was refused");
      return;
    }
    patterns = parsed.size();
    benchmark::DoNotOptimize(parsed);
  }
  if (patterns != kPatPatterns) state.SkipWithError("not every pattern loaded");
  // main uses this size for both rates, as the peer is handed text of the same length.
  figures().patBytes = text.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["patterns"] = static_cast<double>(patterns);
}
BENCHMARK(BM_ParsePatText)->Unit(benchmark::kMillisecond);

void BM_EzdxfPatternParse(benchmark::State& state) {
  const std::string text = benchPatText();
  for (auto _ : state) {
    const auto measured = bench::timePeerIteration(state, {"pat", "bench.pat"},
                                                   {{"bench.pat", text}}, "ezdxf_lin_pat_peer.py");
    if (!measured) return;
    if (measured->items != kPatPatterns) state.SkipWithError("ezdxf read another count");
    figures().ezdxfPat = measured;
  }
}
BENCHMARK(BM_EzdxfPatternParse)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

// Collects our per-call times from the runs so the ratios can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    kv::Figures& f = kv::figures();
    for (const Run& run : runs) {
      // Holds only while our benchmarks keep the kMillisecond unit, as the adjusted time is in the
      // run's unit.
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
      if (run.benchmark_name() == "BM_LoadLinFile") f.oursLinSeconds = seconds;
      if (run.benchmark_name() == "BM_ParsePatText") f.oursPatSeconds = seconds;
    }
  }
};

namespace {

void printRatio(const char* what, const char* peer, std::size_t bytes, double ours,
                const std::optional<kv::bench::PeerMeasurement>& theirs) {
  // Prints nothing when either side has no usable time, for example after a filtered run, which
  // also keeps the divisions away from zero.
  if (!theirs || ours <= 0.0 || theirs->seconds <= 0.0) return;
  // MB here means a million bytes: 4,000,000 bytes in 0.02 s are 200 MB/s, and against a peer
  // needing 1 s (4 MB/s) the ratio is 50x.
  const double oursRate = static_cast<double>(bytes) / ours / 1e6;
  const double theirRate = static_cast<double>(bytes) / theirs->seconds / 1e6;
  std::printf("%s: %.1f MB/s; ezdxf %s %.2f MB/s: %.1fx (target 30x)\n", what, oursRate, peer,
              theirRate, oursRate / theirRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const kv::Figures& f = kv::figures();
  printRatio("loadLinFile", "lin_compiler", f.linBytes, f.oursLinSeconds, f.ezdxfLin);
  printRatio("parsePatText", "pattern.parse", f.patBytes, f.oursPatSeconds, f.ezdxfPat);
  std::error_code ignored;
  // If no LIN benchmark ran, this call is the first one and writes the file just before it is
  // removed. A failed removal is ignored, as the results are already printed.
  std::filesystem::remove(kv::benchLinFile(), ignored);
  return 0;
}
