// One side-panel frame per tab on one core, in milliseconds, over a large drawing: 10,000
// layers, 1,000,000 block instances of the selected instance's definition (the Block tab shows
// their count) and a LISP library of 1,000 scripts with one selected. The Block tab is measured
// twice: with the block tree unchanged since the last frame, and with a change before every
// frame, which makes it count the instances again; the Layer tab with and without its colour
// picker open. No outside program paints this panel; the
// target is under 2 ms for every tab.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "app/shell/theme/ui_theme.h"
#include "bench/render/chrome_bench_support.h"
#include "core/geometry/affine_function.h"
#include "document/document.h"
#include "render/chrome/panels/lisp_library_view.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace {

constexpr int kLayers = 10'000;
constexpr int kInstances = 1'000'000;
constexpr int kScripts = 1'000;

struct LargeDrawing {
  LargeDrawing() {
    layout.build(kv::bench::kChromeWidth, kv::bench::kChromeHeight, 1.0f, 1.0f, -1, false);
    for (int i = 1; i < kLayers; ++i)
      document.layers.ensureLayer("LAYER-" + std::to_string(i));
    const std::uint32_t door = document.blocks.addDefinition("DOOR", "", kv::Vec2{0.0, 0.0});
    document.blocks.reserve(1, 0, kInstances);
    std::uint64_t first = 0;
    for (int i = 0; i < kInstances; ++i) {
      const std::uint64_t id =
          document.blocks.addInstance(door, kv::AffineFunction2D{}, 0, 0, std::string());
      if (i == 0) first = id;
    }
    document.setInstanceSelection({first});
    for (int i = 0; i < kScripts; ++i) {
      kv::LispLibraryEntry entry;
      entry.id = static_cast<std::uint64_t>(i + 1);
      entry.name = "tools/script-" + std::to_string(i) + ".lsp";
      entry.commands = {"ONE", "TWO", "THREE"};
      entry.description = "Draws a thing.\nAnd another.";
      entry.parsedOk = true;
      scripts.push_back(std::move(entry));
    }
    lisp.entries = &scripts;
    lisp.folder = "/home/user/.local/share/kalvenor/lisp";
    lisp.lispViewActive = true;
    lisp.firstRow = 400;
    lisp.selectedId = 999;  // far down the list, looked up over the whole of it
  }

  kv::ui::Layout layout;
  kv::Document document;
  std::vector<kv::LispLibraryEntry> scripts;
  kv::ui::LispLibraryView lisp;
};

LargeDrawing& drawing() {
  static LargeDrawing shared;
  return shared;
}

void paintTab(benchmark::State& state, std::uint8_t tab, bool changeTreeEachFrame,
              bool pickerOpen) {
  const kv::bench::ChromeBenchWindow window;
  kv::ui::UiRenderer renderer;
  if (!renderer.initialize(&window, KV_BENCH_PROGRAM_DIR) || !renderer.fontRuntime.collection()) {
    state.SkipWithError("the program fonts are missing");
    return;
  }
  LargeDrawing& d = drawing();
  const auto frame = [&] {
    renderer.drawSidePanel(d.layout, d.document, true, pickerOpen, tab, &d.lisp, 0, "");
  };
  renderer.beginDraw();
  renderer.target()->clear(kv::ui::colorWithAlpha(kv::ui::livePalette().windowBackground, 1.0f));
  frame();  // warm: fonts, text layouts, brushes
  double seconds = 0.0;
  for (auto _ : state) {
    if (changeTreeEachFrame) d.document.blocks.bumpRevision();
    const auto start = std::chrono::steady_clock::now();
    frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  renderer.endDraw();
  state.counters["ms_per_frame"] = 1000.0 * seconds / static_cast<double>(state.iterations());
  state.counters["target_ms"] = 2.0;
}

void BM_SidePanelTab(benchmark::State& state) {
  paintTab(state, static_cast<std::uint8_t>(state.range(0)), false, false);
}
BENCHMARK(BM_SidePanelTab)
    ->DenseRange(0, 6)
    ->ArgName("tab")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);

void BM_LayerTabWithColorPicker(benchmark::State& state) {
  paintTab(state, 2, false, true);
}
BENCHMARK(BM_LayerTabWithColorPicker)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(200);

void BM_BlockTabAfterTreeChange(benchmark::State& state) {
  paintTab(state, 1, true, false);
}
BENCHMARK(BM_BlockTabAfterTreeChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
