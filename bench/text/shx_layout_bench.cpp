// SHX text layout against ezdxf's shape-file renderer: a generated 95-glyph font of lines and
// arcs found beside the drawing, 100,000 texts of 40 characters laid out cold (glyph caches
// emptied before every text, so every character is interpreted) and warm (glyphs cached).
// Prints characters/s and segments/s, and the ratios to ezdxf at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/text/ezdxf_peer.h"
#include "bench/text/shx_bench_font.h"
#include "text/shx/font_lookup.h"
#include "text/shx/font_store.h"

namespace kv {
namespace {

constexpr std::size_t kTexts = 100000;
constexpr std::size_t kTextLength = 40;
// ezdxf renders some 14,000 characters a second; the first 5,000 texts keep its run short.
constexpr std::size_t kPeerTexts = 5000;

struct Figures {
  double coldCharactersPerSecond = 0.0;
  double warmCharactersPerSecond = 0.0;
  std::optional<bench::PeerMeasurement> ezdxf;
};

Figures& figures() {
  static Figures f;
  return f;
}

// The font in a drawing folder of its own, with an empty cache, for the whole run.
class BenchFontFolder {
 public:
  BenchFontFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-shx-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    std::ofstream(folder_ / "bench.shx", std::ios::binary) << bench::benchFont();
    ::setenv("KALVENOR_SHX_CACHE_ROOT", (folder_ / "cache").c_str(), 1);
    shx::exchangeThreadFontFolder(folder_ / "drawing.dwg");
  }
  ~BenchFontFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

void runLayout(benchmark::State& state, bool cold) {
  static BenchFontFolder folder;
  const std::vector<std::string> texts = bench::benchTexts(kTexts, kTextLength);
  shx::ShxFontLibrary& store = shx::fontCache();
  std::vector<shx::StrokeSegment> out;
  std::uint64_t segments = 0;
  for (auto _ : state) {
    segments = 0;
    for (const std::string& text : texts) {
      if (cold) {
        std::lock_guard lock(store.mutex);
        store.glyphCaches.clear();
      }
      if (!store.textToStrokes(text, "bench.shx", out, 0.0, 0.0)) {
        state.SkipWithError("the benchmark text did not lay out");
        return;
      }
      segments += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  const auto characters = static_cast<double>(kTexts * kTextLength);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTexts * kTextLength));
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(segments),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["characters"] = characters;
}

void BM_ShxLayoutCold(benchmark::State& state) {
  runLayout(state, true);
}
BENCHMARK(BM_ShxLayoutCold)->Unit(benchmark::kMillisecond);

void BM_ShxLayoutWarm(benchmark::State& state) {
  runLayout(state, false);
}
BENCHMARK(BM_ShxLayoutWarm)->Unit(benchmark::kMillisecond);

void BM_EzdxfShapeFileRenderText(benchmark::State& state) {
  for (auto _ : state) {
    const auto measured =
        bench::timePeerIteration(state, {"bench.shx", std::to_string(kPeerTexts)},
                                 {{"bench.shx", bench::benchFont()}}, "ezdxf_shx_compare.py");
    if (!measured) return;
    figures().ezdxf = measured;
    state.SetItemsProcessed(static_cast<std::int64_t>(measured->items));
  }
}
BENCHMARK(BM_EzdxfShapeFileRenderText)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

// Collects our rates from the runs so the ratios can be printed after them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    kv::Figures& f = kv::figures();
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
      if (seconds <= 0.0 || !run.counters.contains("characters")) continue;
      const double rate = run.counters.at("characters").value / seconds;
      if (run.benchmark_name() == "BM_ShxLayoutCold") f.coldCharactersPerSecond = rate;
      if (run.benchmark_name() == "BM_ShxLayoutWarm") f.warmCharactersPerSecond = rate;
    }
  }
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const kv::Figures& f = kv::figures();
  if (f.ezdxf && f.ezdxf->seconds > 0.0) {
    const double peer = static_cast<double>(f.ezdxf->items) / f.ezdxf->seconds;
    std::printf("ezdxf render_text: %.0f characters/s\n", peer);
    std::printf("SHX layout cold: %.0f characters/s, %.1fx ezdxf\n", f.coldCharactersPerSecond,
                f.coldCharactersPerSecond / peer);
    std::printf("SHX layout warm: %.0f characters/s, %.1fx ezdxf\n", f.warmCharactersPerSecond,
                f.warmCharactersPerSecond / peer);
  }
  return 0;
}
