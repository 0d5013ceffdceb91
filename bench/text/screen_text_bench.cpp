// CAD text on screen: distinct texts (Hangul, Latin and symbols) laid out in the program's fonts
// and drawn as filled glyph outlines on a 2000 x 2000 image, on a first frame (every layout and
// outline made) and a cached frame, beside Pango's own drawing of the same layouts
// (pango_cairo_show_layout, glyphs rasterised once by cairo) in the same run. 10,000 texts
// exceed the caches' 4,096 layouts and runs, so their cached frame makes most of them again;
// 4,000 texts fit.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "text/display_text.h"
#include "text/fonts/font_runtime.h"
#include "text/fonts/glyph_outline_renderer.h"
#include "text/fonts/text_format_cache.h"

namespace {

constexpr int kMaxTexts = 10000;
constexpr int kImageSize = 2000;
constexpr double kScale = 0.2;  // em 64 drawn about 13 pixels high

struct Fonts {
  Fonts() {
    if (!runtime.initialize(KV_BENCH_PROGRAM_DIR)) std::fprintf(stderr, "no program fonts\n");
    for (int i = 0; i < kMaxTexts; ++i)
      texts.push_back(kv::prepareDisplayText("평면도 " + std::to_string(i) + " Room-" +
                                                 std::to_string(i * 7) + " ⌀" +
                                                 std::to_string(i % 97) + "°",
                                             false));
  }
  kv::ui::FontRuntime runtime;
  std::vector<kv::DisplayText> texts;
};

Fonts& fonts() {
  static Fonts instance;
  return instance;
}

// Where text i goes on the image, in layout units before the scale.
void placement(int i, double& x, double& y) {
  const int columns = 10;
  x = (i % columns) * (kImageSize / columns) / kScale;
  y = ((i / columns) % 150) * 13.0 / kScale;
}

void drawOutlines(int count, kv::ui::TextFormatCache& layouts,
                  kv::ui::cad_outline::GlyphRunGeometryCache& outlines,
                  kv::platform::ImageCanvas& canvas) {
  const std::uint64_t collection = fonts().runtime.collection()->identity();
  kv::ui::cad_outline::GlyphOutlineRenderer renderer(canvas, {0, 0, 0, 1}, &outlines, collection);
  for (int i = 0; i < count; ++i) {
    const auto layout = layouts.acquire(fonts().texts[i], false, 0.0f, false);
    double x = 0, y = 0;
    placement(i, x, y);
    if (layout) renderer.drawLayout(*layout, x, y);
  }
}

void BM_OutlinesFirstFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  kv::platform::ImageCanvas canvas(kImageSize, kImageSize);
  canvas.setTransform({kScale, 0, 0, kScale, 0, 0});
  for (auto _ : state) {
    kv::ui::TextFormatCache layouts;
    layouts.reset(&fonts().runtime, nullptr);
    kv::ui::cad_outline::GlyphRunGeometryCache outlines;
    drawOutlines(count, layouts, outlines, canvas);
  }
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OutlinesFirstFrame)
    ->Arg(10000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_OutlinesCachedFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  kv::platform::ImageCanvas canvas(kImageSize, kImageSize);
  canvas.setTransform({kScale, 0, 0, kScale, 0, 0});
  kv::ui::TextFormatCache layouts;
  layouts.reset(&fonts().runtime, nullptr);
  kv::ui::cad_outline::GlyphRunGeometryCache outlines;
  drawOutlines(count, layouts, outlines, canvas);
  for (auto _ : state)
    drawOutlines(count, layouts, outlines, canvas);
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OutlinesCachedFrame)
    ->Arg(10000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The peer: Pango layouts of the same texts in the same fonts, drawn by pango_cairo_show_layout.
struct PangoPeer {
  explicit PangoPeer(int count)
      : count(count),
        surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kImageSize, kImageSize)) {
    context = cairo_create(surface);
    cairo_scale(context, kScale, kScale);
  }
  ~PangoPeer() {
    for (PangoLayout* layout : layouts)
      g_object_unref(layout);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
  }
  void makeLayouts() {
    for (PangoLayout* layout : layouts)
      g_object_unref(layout);
    layouts.clear();
    PangoContext* pango = fonts().runtime.collection()->createContext();
    PangoFontDescription* description = pango_font_description_from_string("NanumGothic");
    pango_font_description_set_absolute_size(description, 64 * PANGO_SCALE);
    for (int i = 0; i < count; ++i) {
      const kv::DisplayText& text = fonts().texts[i];
      PangoLayout* layout = pango_layout_new(pango);
      pango_layout_set_font_description(layout, description);
      pango_layout_set_text(layout, text.text.data(), static_cast<int>(text.text.size()));
      layouts.push_back(layout);
    }
    pango_font_description_free(description);
    g_object_unref(pango);
  }
  void draw() {
    for (int i = 0; i < count; ++i) {
      double x = 0, y = 0;
      placement(i, x, y);
      cairo_move_to(context, x, y);
      pango_cairo_show_layout(context, layouts[i]);
    }
  }
  int count;
  cairo_surface_t* surface;
  cairo_t* context;
  std::vector<PangoLayout*> layouts;
};

void BM_PangoShowLayoutFirstFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PangoPeer peer(count);
  for (auto _ : state) {
    peer.makeLayouts();
    peer.draw();
  }
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PangoShowLayoutFirstFrame)
    ->Arg(10000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PangoShowLayoutCachedFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PangoPeer peer(count);
  peer.makeLayouts();
  peer.draw();
  for (auto _ : state)
    peer.draw();
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PangoShowLayoutCachedFrame)
    ->Arg(10000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
