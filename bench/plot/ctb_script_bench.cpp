// Our CTB converter (tools/ctb_to_kvplot.py) turning a full CTB (255 explicit colours over 20
// lineweights) into a native plot table, beside ezdxf's acadctb.load reading the same file. Both
// run under /usr/bin/python3 -I through the restricted launcher, so each figure is the wall time
// of one process from start to end, interpreter start included. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/plot/full_plot_style_table.h"
#include "bench/support/run_time_reporter.h"
#include "dwg/convert/bridge_supervision.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_table_file.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

constexpr char kSystemPython[] = "/usr/bin/python3";
constexpr std::chrono::seconds kProcessLimit{60};
constexpr char kEzdxfLoad[] =
    "import sys\n"
    "from ezdxf.addons import acadctb\n"
    "styles = acadctb.load(sys.argv[1])\n"
    "sys.exit(0 if styles[200].lineweight is not None else 3)\n";

const test::TempDir& folder() {
  static const test::TempDir instance;
  return instance;
}

const fs::path& ctbPath() {
  static const fs::path path = [] {
    const fs::path file = folder() / "full.ctb";
    if (!writeCtbFile(bench::fullPlotStyleTable(), file))
      std::fprintf(stderr, "cannot write the CTB\n");
    return file;
  }();
  return path;
}

// One run through the launcher in the bench folder; the wall seconds, or a negative value when
// it did not end with exit code 0.
double timedRun(const std::vector<std::string>& argv) {
  std::uint32_t code = 1;
  const auto started = std::chrono::steady_clock::now();
  const bool ended = runProcessAndWait(argv, folder().path(), code, kProcessLimit);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return ended && code == 0 ? seconds : -1.0;
}

void BM_CtbScriptConversion(benchmark::State& state) {
  const fs::path& ctb = ctbPath();
  const fs::path output = folder() / "full.kvplot";
  const std::string script = std::string(KV_SOURCE_DIR) + "/tools/ctb_to_kvplot.py";
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove(output, ignored);
    const double seconds = timedRun({kSystemPython, "-I", script, ctb.string(), output.string()});
    if (seconds < 0.0) {
      state.SkipWithError("the converter failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  PlotStyleTable converted;
  if (!readPlotTableFile(converted, output) ||
      converted.entries[200].rgb != bench::fullPlotStyleTable().entries[200].rgb)
    state.SkipWithError("the converted table differs");
}
BENCHMARK(BM_CtbScriptConversion)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EzdxfCtbLoadProcess(benchmark::State& state) {
  const fs::path& ctb = ctbPath();
  for (auto _ : state) {
    const double seconds = timedRun({kSystemPython, "-I", "-c", kEzdxfLoad, ctb.string()});
    if (seconds < 0.0) {
      state.SkipWithError("ezdxf did not load the CTB (is python3-ezdxf installed?)");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_EzdxfCtbLoadProcess)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const double script = reporter.secondsOf("BM_CtbScriptConversion/iterations:20/manual_time");
  const double ezdxf = reporter.secondsOf("BM_EzdxfCtbLoadProcess/iterations:20/manual_time");
  if (script > 0.0 && ezdxf > 0.0) {
    std::printf(
        "Full CTB through the launcher: ctb_to_kvplot.py %.1f ms, ezdxf acadctb.load %.1f ms: "
        "%.2fx ezdxf's speed\n",
        script * 1e3, ezdxf * 1e3, ezdxf / script);
  }
  return 0;
}
