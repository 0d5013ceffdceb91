// A chrome-like frame of the window painter at 1500 x 920: 2,000 interface texts with the
// default letter spacing (0.15 DIP), 500 panel and card surfaces and 200 icons, in frames per
// second with the brush cache's hit rate; beside it the same frame drawn with plain Pango and
// Cairo calls, its layouts made once, as the floor. The texts do not change between frames, so
// warm frames draw them from the layouts the formats keep and make none.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/shell/theme/ui_theme.h"
#include "bench/render/chrome_bench_support.h"
#include "platform/text/private_font_collection.h"
#include "render/chrome/icon_shapes.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace {

// Draws one fixed scene with two painters in a single benchmark function and compares their times.
// Both take their positions from the same item list and the same surface and icon grids, so
// changing a grid changes both sides. The renderer is warmed and its counters are read before the
// benchmark loop runs it; the plain painter is built after that loop and draws as many frames
// under a separate clock. The library's own reported time therefore covers the renderer alone, and
// the comparison is found in the counters.
constexpr int kWidth = kv::bench::kChromeWidth;
constexpr int kHeight = kv::bench::kChromeHeight;
constexpr int kTexts = 2000;
constexpr int kSurfaces = 500;
constexpr int kIcons = 200;
// Passed only to the plain layouts. The renderer takes its spacing from its own formats, so a
// change there has to be repeated here.
constexpr float kSpacing = 0.15f;

struct Item {
  kv::platform::CanvasRect rect;
  std::string text;
};

// Where the frame's items go: texts in a 20-column grid of labels, surfaces and icons spread
// over the same area.
std::vector<Item> texts() {
  std::vector<Item> items;
  for (int i = 0; i < kTexts; ++i) {
    const float x = static_cast<float>((i % 20) * 75);
    // Rows are 9 apart but boxes are 18 high, so neighbouring rows overlap by half. Item 1999 is
    // in column 19, row 99, at (1425, 891).
    const float y = static_cast<float>((i / 20) * 9 % kHeight);
    // There are 300 different labels. As 300 divides by both 2 and 3, a label that comes round
    // again gets the same format and colour as before.
    items.push_back({{x, y, x + 74, y + 18}, "LAYER " + std::to_string(i % 300) + " 2.50"});
  }
  return items;
}

// 25 columns of 60 and 20 rows of 46 fill the canvas: surface 499 starts at (1440, 874) and ends
// at (1496, 914).
kv::platform::CanvasRect surfaceRect(int i) {
  const float x = static_cast<float>((i % 25) * 60);
  const float y = static_cast<float>((i / 25) * 46);
  return {x, y, x + 56, y + 40};
}

kv::platform::CanvasRect iconRect(int i) {
  const float x = static_cast<float>((i % 40) * 37);
  const float y = static_cast<float>(200 + (i / 40) * 37);
  return {x, y, x + 32, y + 32};
}

// Samples every seventh pixel both ways, so that the painted image is really read. It runs after
// the timed loop and adds nothing to the frame times.
std::uint64_t checksum(const kv::platform::ImageCanvas& canvas) {
  std::uint64_t sum = 0;
  for (int y = 0; y < kHeight; y += 7)
    for (int x = 0; x < kWidth; x += 7)
      sum += canvas.pixel(x, y);
  return sum;
}

void oursFrame(kv::ui::UiRenderer& renderer, const std::vector<Item>& items) {
  renderer.beginDraw();
  renderer.target()->clear(kv::ui::colorWithAlpha(kv::ui::livePalette().windowBackground, 1.0f));
  for (int i = 0; i < kSurfaces; ++i)
    renderer.drawSurface(surfaceRect(i), 8.0f, i % 7 == 0, i % 2 == 0);
  for (int i = 0; i < kIcons; ++i)
    renderer.drawIcon(static_cast<std::uint32_t>(i % kv::ui::kIconCount), iconRect(i),
                      kv::ui::textColor(), 1.6f, 0, 0);
  for (int i = 0; i < kTexts; ++i) {
    // PlainFrame repeats this every-third-item choice with sizes 10.5 and 13.0; the two must stay
    // in step.
    kv::platform::UiTextFormat* format =
        i % 3 == 0 ? renderer.smallFormat.get() : renderer.bodyFormat.get();
    renderer.drawText(items[i].text, items[i].rect, format,
                      i % 2 ? kv::ui::textColor() : kv::ui::textMutedColor(),
                      kv::platform::TextAlignment::Leading);
  }
  renderer.endDraw();
}

// The floor: the same shapes and texts straight through Cairo and Pango.
class PlainFrame {
 public:
  // Layout i belongs to item i, so draw must be given the same list. The renderer must already
  // have a font collection, which the benchmark checks before it gets here.
  explicit PlainFrame(const kv::ui::UiRenderer& renderer, const std::vector<Item>& items)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)),
        cr_(cairo_create(surface_)) {
    PangoContext* context = renderer.fontRuntime.collection()->createContext();
    pango_context_set_language(context, pango_language_from_string("ko-KR"));
    for (int i = 0; i < kTexts; ++i) {
      layouts_.push_back(kv::bench::plainTextLayout(context, renderer.uiFamilyName,
                                                    i % 3 == 0 ? 10.5 : 13.0, false, items[i].text,
                                                    items[i].rect.width(), kSpacing));
    }
    // A PangoLayout keeps its own reference to its context, so this one can be dropped while the
    // layouts live on.
    g_object_unref(context);
  }
  ~PlainFrame() {
    for (PangoLayout* layout : layouts_)
      g_object_unref(layout);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  void draw(const std::vector<Item>& items) {
    const kv::ui::ThemePalette& palette = kv::ui::livePalette();
    setColor(palette.windowBackground, 1.0);
    cairo_paint(cr_);
    for (int i = 0; i < kSurfaces; ++i) {
      const kv::platform::CanvasRect r = surfaceRect(i);
      roundedRect(r, 8.0);
      setColor(palette.panelBackground, 0.9);
      cairo_fill(cr_);
      // A line one unit wide is centred on its path, so moving the path in by half a unit keeps
      // the stroke inside the filled edge: a surface at x = 0 gets its left border from 0 to 1.
      // The radius shrinks by the same half.
      roundedRect({r.left + 0.5f, r.top + 0.5f, r.right - 0.5f, r.bottom - 0.5f}, 7.5);
      setColor(palette.border, 0.3);
      cairo_set_line_width(cr_, 1.0);
      cairo_stroke(cr_);
    }
    // The context outlives the frame, and so do its cap and width. That is why the surface loop
    // sets its width of 1.0 again instead of relying on a default.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr_, 1.6);
    setColor(palette.text, 1.0);
    for (int i = 0; i < kIcons; ++i) {
      const kv::platform::CanvasRect r = iconRect(i);
      const kv::ui::IconShape shape =
          kv::ui::iconShape(static_cast<std::uint32_t>(i % kv::ui::kIconCount));
      // The shape takes 0.8 of the 32-unit box, 25.6, which leaves a margin of (32 - 25.6) / 2 =
      // 3.2 on each side.
      const double side = 0.8 * 32.0;
      const double left = r.left + 3.2;
      const double top = r.top + 3.2;
      kv::bench::addPlainIconPath(cr_, shape, left, top, side);
      cairo_stroke(cr_);
    }
    for (int i = 0; i < kTexts; ++i) {
      const kv::platform::CanvasRect& r = items[i].rect;
      setColor(i % 2 ? palette.text : palette.textMuted, 1.0);
      // Clipping can only narrow the current region. Without the restore, the label starting at x
      // = 75 would be clipped away by the one before it, which ends at 74.
      cairo_save(cr_);
      cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
      cairo_clip(cr_);
      cairo_move_to(cr_, r.left, r.top);
      pango_cairo_show_layout(cr_, layouts_[static_cast<std::size_t>(i)]);
      cairo_restore(cr_);
    }
    cairo_surface_flush(surface_);
  }

 private:
  // Takes red from bits 16 to 23, green from 8 to 15 and blue from the lowest eight: 0x336699
  // gives 0.2, 0.4, 0.6.
  void setColor(std::uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr_, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, alpha);
  }
  void roundedRect(const kv::platform::CanvasRect& r, double radius) {
    kv::bench::plainRoundedRectPath(cr_, r, radius);
  }

  // Members are initialised in this order, and cr_ is created from surface_, so surface_ must stay
  // first.
  cairo_surface_t* surface_;
  cairo_t* cr_;
  std::vector<PangoLayout*> layouts_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ChromeLikeFrame(benchmark::State& state) {
  const kv::bench::ChromeBenchWindow window;
  kv::ui::UiRenderer renderer;
  if (!renderer.initialize(&window, KV_BENCH_PROGRAM_DIR) || !renderer.fontRuntime.collection()) {
    state.SkipWithError("the program fonts are missing");
    return;
  }
  const std::vector<Item> items = texts();
  oursFrame(renderer, items);  // warm: fonts, glyph caches, brushes
  // Read after the warm frame, so that the layouts and brushes made there do not count against the
  // timed frames.
  const std::uint64_t layoutsBefore =
      renderer.bodyFormat->layoutsMade() + renderer.smallFormat->layoutsMade();
  const std::uint64_t hitsBefore = renderer.brushHits();
  const std::uint64_t missesBefore = renderer.brushMisses();
  double oursSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    oursFrame(renderer, items);
    oursSeconds += secondsSince(start);
  }
  const double frames = static_cast<double>(state.iterations());
  const double layoutsPerFrame =
      static_cast<double>(renderer.bodyFormat->layoutsMade() + renderer.smallFormat->layoutsMade() -
                          layoutsBefore) /
      frames;
  // One new layout in the 20 frames would already give 0.05 and fail the run.
  if (layoutsPerFrame != 0) state.SkipWithError("labels that did not change were laid out again");
  const double hits = static_cast<double>(renderer.brushHits() - hitsBefore);
  const double misses = static_cast<double>(renderer.brushMisses() - missesBefore);
  benchmark::DoNotOptimize(checksum(*renderer.target()));

  PlainFrame plain(renderer, items);
  plain.draw(items);  // warm
  const auto start = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    plain.draw(items);
  const double plainSeconds = secondsSince(start);

  state.counters["ours_fps"] = frames / oursSeconds;
  state.counters["plain_fps"] = frames / plainSeconds;
  // Above 1 means the renderer needed less time than the plain calls.
  state.counters["plain_over_ours_time"] = plainSeconds / oursSeconds;
  state.counters["brush_hit_rate"] = hits / (hits + misses);
  state.counters["layouts_per_frame"] = layoutsPerFrame;
}
BENCHMARK(BM_ChromeLikeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
