// CTB write and read of a full table (255 explicit colours over 20 lineweights), beside ezdxf's
// acadctb.load reading the file we wrote (bench/plot/plot_peers.py). Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bench/plot/full_plot_style_table.h"
#include "bench/support/python_peer.h"
#include "bench/support/run_time_reporter.h"
#include "plot/plot_styles/ctb_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Times our CTB writer and reader on a full table in a temporary folder, then has a Python peer
// load a file from the same writer. The peer's measurement is kept in a function-local static
// because the reporter supplies only our own times. main combines the two after the run.
struct Figures {
  std::optional<bench::PeerMeasurement> ezdxf;
};

Figures& figures() {
  static Figures f;
  return f;
}

void BM_CtbWrite(benchmark::State& state) {
  test::TempDir dir;
  const PlotStyleTable table = bench::fullPlotStyleTable();
  for (auto _ : state) {
    if (!writeCtbFile(table, dir / "full.ctb")) state.SkipWithError("CTB write failed");
  }
  // One item is one table entry, so the reported rate is entries per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 255));
}
BENCHMARK(BM_CtbWrite)->Unit(benchmark::kMicrosecond);

void BM_CtbRead(benchmark::State& state) {
  test::TempDir dir;
  const PlotStyleTable table = bench::fullPlotStyleTable();
  if (!writeCtbFile(table, dir / "full.ctb")) state.SkipWithError("CTB write failed");
  // The same table is read into every round, and its last contents are checked after the loop.
  PlotStyleTable read;
  for (auto _ : state) {
    if (!readCtbFile(read, dir / "full.ctb")) state.SkipWithError("CTB read failed");
  }
  // Samples one entry instead of comparing them all. For index 200 the expected colour is 200 *
  // 0x010305 = 0xCA5BE8.
  if (read.entries[200].rgb != table.entries[200].rgb) state.SkipWithError("read back differs");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 255));
}
BENCHMARK(BM_CtbRead)->Unit(benchmark::kMicrosecond);

void BM_EzdxfCtbLoad(benchmark::State& state) {
  test::TempDir dir;
  if (!writeCtbFile(bench::fullPlotStyleTable(), dir / "full.ctb"))
    state.SkipWithError("CTB write failed");
  // The peer is handed the file's bytes along with the name that its arguments refer to.
  const std::string bytes = test::readFileBytes(dir / "full.ctb");
  for (auto _ : state) {
    const auto measured = bench::runPythonPeer(KV_BENCH_PLOT_SOURCES "/plot_peers.py",
                                               {"ctb", "full.ctb"}, {{"full.ctb", bytes}});
    if (!measured) {
      state.SkipWithError("ezdxf peer did not run (is python3-ezdxf installed?)");
      return;
    }
    // Reports the seconds the peer returned, not the time spent around the call. This takes effect
    // through UseManualTime in the registration.
    state.SetIterationTime(measured->seconds);
    figures().ezdxf = measured;
  }
}
BENCHMARK(BM_EzdxfCtbLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const kv::Figures& f = kv::figures();
  const double write = reporter.secondsOf("BM_CtbWrite");
  const double read = reporter.secondsOf("BM_CtbRead");
  // Without a peer measurement there is no ratio and nothing is printed. The factor is peer time
  // over our read time: 2000 us against 50 us prints 40.0x.
  if (f.ezdxf && read > 0.0) {
    std::printf(
        "CTB full table: write %.1f us, read %.1f us; ezdxf acadctb.load %.1f us: read %.1fx "
        "faster\n",
        write * 1e6, read * 1e6, f.ezdxf->seconds * 1e6, f.ezdxf->seconds / read);
  }
  return 0;
}
