// The command browser's ranking per query over the built-in index and over 10,000 entries, a
// browser frame of 40 rows, and the Solar card with its sun path cached and rebuilt, on one
// core. No outside program ranks this index or paints these cards, so the figures stand against
// their target alone: under 1 ms per ranking of 10,000 entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/theme/ui_theme.h"
#include "bench/render/chrome_bench_support.h"
#include "compute/solar/sun_position.h"
#include "render/chrome/panels/command_browser_ranking.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace {

constexpr int kLargeIndex = 10'000;
constexpr const char* kQueries[] = {"", "LINE", "LN", "LNIE", "SHADOW"};

// Names, aliases and both text columns shaped like the built-in ones.
const std::vector<kv::CommandIndexEntry>& largeIndex() {
  static const std::vector<kv::CommandIndexEntry> entries = [] {
    static const char* const kStems[] = {"LINE", "ARC", "HATCH", "LAYER", "SOLAR", "DIM", "XREF"};
    std::vector<kv::CommandIndexEntry> built;
    for (int i = 0; i < kLargeIndex; ++i) {
      const std::string stem = kStems[i % 7];
      const std::string name = stem + std::to_string(i);
      built.push_back({name,
                       {stem.substr(0, 2) + std::to_string(i % 100)},
                       "Command",
                       "Draw or edit " + stem + " objects",
                       "Kalvenor command number " + std::to_string(i) + " for " + stem});
    }
    // The index is kept sorted by name, as the program's own is.
    std::sort(built.begin(), built.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return built;
  }();
  return entries;
}

void BM_RankLargeIndex(benchmark::State& state) {
  const char* query = kQueries[state.range(0)];
  std::size_t found = 0;
  for (auto _ : state)
    found = kv::ui::rankCommandBrowserEntries(largeIndex(), query).size();
  state.SetLabel(std::string("\"") + query + "\" " + std::to_string(found) + " entries");
  state.counters["target_ms"] = 1.0;
}
BENCHMARK(BM_RankLargeIndex)->DenseRange(0, 4)->ArgName("query")->Unit(benchmark::kMicrosecond);

void BM_RankBuiltInIndex(benchmark::State& state) {
  const char* query = kQueries[state.range(0)];
  std::size_t found = 0;
  for (auto _ : state)
    found = kv::ui::rankCommandBrowserEntries(std::string(query)).size();
  state.SetLabel(std::string("\"") + query + "\" " + std::to_string(found) + " of " +
                 std::to_string(kv::CommandIndex::instance().size()));
}
BENCHMARK(BM_RankBuiltInIndex)->DenseRange(0, 4)->ArgName("query")->Unit(benchmark::kMicrosecond);

// A painter on a window tall enough for the browser to show 40 rows once dragged open (the card
// takes the lower half of the side panel).
struct Painter {
  Painter() { layout.build(kv::bench::kChromeWidth, 2600.0f, 1.0f, 1.0f, -1, false); }
  bool ready() {
    return renderer.initialize(&window, KV_BENCH_PROGRAM_DIR) && renderer.fontRuntime.collection();
  }
  template <typename Frame>
  void measure(benchmark::State& state, Frame&& frame) {
    renderer.beginDraw();
    renderer.target()->clear(kv::ui::colorWithAlpha(kv::ui::livePalette().windowBackground, 1.0f));
    frame();  // warm: fonts, text layouts, brushes
    double seconds = 0.0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      frame();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    renderer.endDraw();
    state.counters["ms_per_frame"] = 1000.0 * seconds / static_cast<double>(state.iterations());
  }
  kv::bench::ChromeBenchWindow window;
  kv::ui::UiRenderer renderer;
  kv::ui::Layout layout;
};

void BM_BrowserFrame40Rows(benchmark::State& state) {
  Painter p;
  if (!p.ready()) return state.SkipWithError("the program fonts are missing");
  const float extension = 40 * 22.0f + 119.0f - 116.0f + 8.0f;
  const kv::ui::CommandBrowserLayout flap =
      kv::ui::layoutCommandFlap(p.layout.sidePanel, extension, 1.0f);
  if ((flap.panel.bottom - flap.panel.top - 119.0f) / 22.0f < 40.0f)
    return state.SkipWithError("the card has no room for 40 rows");
  std::size_t rows = 0;
  p.measure(state, [&] {
    p.layout.hitRegions.clear();
    p.renderer.drawCommandBrowser(p.layout, "", extension, 0.0f, "", {}, "LINE", "");
    rows = p.layout.hitRegions.size();
  });
  state.SetLabel(std::to_string(rows) + " rows");
}
BENCHMARK(BM_BrowserFrame40Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_SolarCard(benchmark::State& state) {
  Painter p;
  if (!p.ready()) return state.SkipWithError("the program fonts are missing");
  const bool rebuild = state.range(0) != 0;
  kv::SolarSettings settings;
  const kv::SunSample sun{0, 0, 0, 170.7, 28.9};
  std::uint64_t rebuilds = 0;
  p.measure(state, [&] {
    // A new day before every frame makes the card compute its sun path again.
    if (rebuild) settings.time.day = settings.time.day % 28 + 1;
    p.renderer.drawSolarPanel(p.layout, settings, sun, "", false, true, 2026, 1);
    rebuilds = p.renderer.cachedSunPath(settings).rebuilds;
  });
  state.SetLabel(std::string(rebuild ? "path rebuilt" : "path cached") + ", " +
                 std::to_string(rebuilds) + " rebuilds");
}
BENCHMARK(BM_SolarCard)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("rebuild")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
