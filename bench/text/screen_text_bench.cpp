// CAD text on screen: distinct texts (Hangul, Latin and symbols) laid out in the program's fonts
// and drawn about 13 pixels high on a 2000 x 2000 image, on a first frame (every layout made) and
// a cached frame, beside Pango's own drawing of the same texts (pango_cairo_show_layout, glyphs
// rasterised once by cairo) in the same run, with the ratios printed at the end. Ours is measured
// twice: the glyph renderer over given layouts, and the screen's whole entry (drawCadText:
// display text, drawn-text cache, glyphs). 10,000 texts exceed the layout cache's 4,096 entries
// but not the drawn texts the screen keeps apart from it; 4,000 texts fit both.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/run_time_reporter.h"
#include "platform/gfx/canvas.h"
#include "platform/text/private_font_collection.h"
#include "render/view/ui_renderer.h"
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
    for (int i = 0; i < kMaxTexts; ++i) {
      strings.push_back("평면도 " + std::to_string(i) + " Room-" + std::to_string(i * 7) + " ⌀" +
                        std::to_string(i % 97) + "°");
      texts.push_back(kv::prepareDisplayText(strings.back(), false));
    }
  }
  kv::ui::FontRuntime runtime;
  std::vector<std::string> strings;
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

void drawGlyphRuns(int count, kv::ui::TextFormatCache& layouts,
                   kv::ui::cad_outline::GlyphRunGeometryCache& outlines,
                   kv::platform::ImageCanvas& canvas) {
  const std::uint64_t collection = fonts().runtime.collection()->identity();
  static kv::platform::ScaledFontCache scaledFonts;  // as the window's renderer keeps them
  kv::ui::cad_outline::GlyphOutlineRenderer renderer(canvas, {0, 0, 0, 1}, &outlines, collection,
                                                     &scaledFonts);
  for (int i = 0; i < count; ++i) {
    const auto drawn = layouts.acquireDrawnText(fonts().strings[i], false, 0.0f, 0.0f,
                                                kv::platform::LineAlignment::Left, false);
    double x = 0, y = 0;
    placement(i, x, y);
    if (drawn.runs) renderer.drawRuns(*drawn.runs, x, y);
  }
}

void BM_GlyphRunsFirstFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  kv::platform::ImageCanvas canvas(kImageSize, kImageSize);
  canvas.setTransform({kScale, 0, 0, kScale, 0, 0});
  for (auto _ : state) {
    kv::ui::TextFormatCache layouts;
    layouts.reset(&fonts().runtime, nullptr);
    kv::ui::cad_outline::GlyphRunGeometryCache outlines;
    drawGlyphRuns(count, layouts, outlines, canvas);
  }
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GlyphRunsFirstFrame)
    ->Arg(10000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_GlyphRunsCachedFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  kv::platform::ImageCanvas canvas(kImageSize, kImageSize);
  canvas.setTransform({kScale, 0, 0, kScale, 0, 0});
  kv::ui::TextFormatCache layouts;
  layouts.reset(&fonts().runtime, nullptr);
  kv::ui::cad_outline::GlyphRunGeometryCache outlines;
  drawGlyphRuns(count, layouts, outlines, canvas);
  for (auto _ : state)
    drawGlyphRuns(count, layouts, outlines, canvas);
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GlyphRunsCachedFrame)->Arg(10000)->Arg(4000)->Unit(benchmark::kMillisecond);

class BenchWindow final : public kv::ui::UiRendererWindow {
 public:
  std::pair<int, int> clientSize() const override { return {kImageSize, kImageSize}; }
  unsigned dpi() const override { return 96; }
  std::optional<bool> clientAreaAnimation() const override { return true; }
};

// The screen's entry as the scene frame calls it: a text's string at its screen position and
// height; the renderer's layout cache is emptied for a first frame. The height is that of the
// capitals of an em drawn as large as the peer's and the glyph renderer's.
void drawCadTexts(int count, kv::ui::UiRenderer& renderer) {
  const kv::ui::CadTextOptions options;
  const auto height = static_cast<float>(kv::ui::kTextLayoutHeight * kScale);
  const double drop = kv::ui::insertionPointDepth(false) * kScale;
  for (int i = 0; i < count; ++i) {
    double x = 0, y = 0;
    placement(i, x, y);
    // The layout's top-left corner at (x, y) puts a text's insertion point its ascent below it.
    const kv::platform::CanvasPoint point{static_cast<float>(x * kScale),
                                          static_cast<float>(y * kScale + drop)};
    renderer.drawCadTextOnScreen(fonts().strings[i], point, height, 0.0f, 0.0f, false, {0, 0, 0, 1},
                                 &options);
  }
}

struct CadTextScreen {
  CadTextScreen() {
    if (!renderer.initialize(&window, KV_BENCH_PROGRAM_DIR)) std::fprintf(stderr, "no renderer\n");
  }
  BenchWindow window;
  kv::ui::UiRenderer renderer;
};

void BM_CadTextFirstFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CadTextScreen screen;
  for (auto _ : state) {
    screen.renderer.textLayouts.reset(&screen.renderer.fontRuntime, nullptr);
    drawCadTexts(count, screen.renderer);
  }
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CadTextFirstFrame)
    ->Arg(10000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CadTextCachedFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CadTextScreen screen;
  drawCadTexts(count, screen.renderer);
  for (auto _ : state)
    drawCadTexts(count, screen.renderer);
  state.counters["texts_per_s"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CadTextCachedFrame)->Arg(10000)->Arg(4000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PangoShowLayoutCachedFrame)->Arg(10000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Speed as a share of the peer's: 1.0x draws as fast as pango_cairo_show_layout.
void reportRatios(const kv::bench::RunTimeReporter& reporter) {
  for (const char* count : {"4000", "10000"}) {
    for (const char* frame : {"FirstFrame", "CachedFrame"}) {
      const std::string suffix =
          std::string(frame) + "/" + count + (frame[0] == 'F' ? "/iterations:3" : "");
      const double peer = reporter.secondsOf("BM_PangoShowLayout" + suffix);
      const double target = 1.0;
      for (const char* ours : {"CadText", "GlyphRuns"}) {
        const double seconds = reporter.secondsOf("BM_" + std::string(ours) + suffix);
        if (seconds <= 0.0 || peer <= 0.0) continue;
        std::printf(
            "%s texts, %s, %s: ours %.1f ms, pango_cairo_show_layout %.1f ms: %.2fx "
            "(target %.1fx)\n",
            count, frame, ours[0] == 'C' ? "drawCadText" : "glyph renderer", seconds * 1e3,
            peer * 1e3, peer / seconds, target);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  reportRatios(reporter);
  return 0;
}
