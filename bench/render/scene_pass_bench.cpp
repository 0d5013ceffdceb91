// The window's scene pass at 1920 x 1080 on one core: a million random lines drawn by drawScene
// with and without the magnifier, and as two split panes of half the width; 50,000 sun-shadow
// quads collected, and drawn beside the floor of plain Cairo filling and stroking the same quads
// mapped to pixels beforehand, one by one.
#include "bench/render/scene_pass_bench.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "bench/render/screen_bench_painter.h"
#include "bench/support/random_segments.h"
#include "compute/solar/sun_position.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/shadow_quads.h"
#include "render/view/ui_renderer.h"

namespace {

using kv::bench::kScreenHeight;
using kv::bench::kScreenWidth;
using kv::bench::ScreenBenchWindow;

constexpr std::uint64_t kSeed = 0x5CE9E5ull;
constexpr double kLineSide = 100000.0;
constexpr std::size_t kLines = 1000000;
// Quads of a few pixels: segments 10 to 100 units on a square of 10,000, 50 units high.
constexpr double kShadowSide = 10000.0;
constexpr std::size_t kShadowLines = 50000;
constexpr double kShadowHeight = 50.0;

std::unique_ptr<kv::Document> lineDrawing(std::size_t count, double side, double height) {
  auto doc = std::make_unique<kv::Document>();
  const kv::EntityStyle style = doc->defaultEntityStyle();
  for (const kv::bench::RandomSegment& s : kv::bench::randomSegments(count, side, kSeed)) {
    kv::Vec2 a = s.a;
    kv::Vec2 b = s.b;
    const std::uint64_t id = doc->store.addLine(a, b, style);
    if (height > 0.0) doc->solarHeights[id] = height;
  }
  return doc;
}

kv::Document& millionLines() {
  static const std::unique_ptr<kv::Document> doc = lineDrawing(kLines, kLineSide, 0.0);
  return *doc;
}

kv::Document& shadowedLines() {
  static const std::unique_ptr<kv::Document> doc =
      lineDrawing(kShadowLines, kShadowSide, kShadowHeight);
  return *doc;
}

kv::SunSample sunAt45() {
  kv::SunSample sun;
  sun.azimuth = 30.0;
  sun.elevation = 45.0;
  return sun;
}

// The painter of a 1920 x 1080 window over the program's fonts.
class Painter {
 public:
  Painter() {
    renderer.initialize(&window_, KV_BENCH_PROGRAM_DIR);
    renderer.beginDraw();
  }

  // One frame of the panes, each showing the drawing at extents of side about its centre.
  void frame(const kv::Document& doc, double side, std::span<const kv::platform::CanvasRect> panes,
             const kv::ui::InteractionOverlay& overlay, bool shadows) {
    renderer.beginDraw();
    // A changed scene each frame: nothing is taken from the frame before.
    renderer.invalidateScene();
    renderer.target()->clear(kv::ui::colorWithAlpha(0xF0F0F0, 1.0f));
    const kv::SunSample sun = sunAt45();
    for (const kv::platform::CanvasRect& pane : panes) {
      kv::ui::Layout layout;
      layout.canvas = pane;
      renderer.drawScene(layout, doc, kScreenHeight / side, {side / 2, side / 2}, false, overlay,
                         shadows, &sun);
    }
    renderer.endDraw();
  }

  kv::ui::UiRenderer renderer;

 private:
  ScreenBenchWindow window_;
};

constexpr std::array<kv::platform::CanvasRect, 1> kOnePane{{{0, 0, kScreenWidth, kScreenHeight}}};
// Split vertically with a 3-pixel divider.
constexpr std::array<kv::platform::CanvasRect, 2> kTwoPanes{
    {{0, 0, kScreenWidth / 2.0f - 1.5f, kScreenHeight},
     {kScreenWidth / 2.0f + 1.5f, 0, kScreenWidth, kScreenHeight}}};

// Argument: 1 with the magnifier at the window's centre, at its usual five times.
void BM_ScenePass(benchmark::State& state) {
  kv::ui::InteractionOverlay overlay;
  overlay.loupe = state.range(0) != 0;
  overlay.cursorPoint = {kScreenWidth / 2.0f, kScreenHeight / 2.0f};
  overlay.loupeFactor = 5.0f;
  Painter painter;
  painter.frame(millionLines(), kLineSide, kOnePane, overlay, false);
  for (auto _ : state)
    painter.frame(millionLines(), kLineSide, kOnePane, overlay, false);
}

void BM_SplitScenePass(benchmark::State& state) {
  Painter painter;
  const kv::ui::InteractionOverlay overlay;
  painter.frame(millionLines(), kLineSide, kTwoPanes, overlay, false);
  for (auto _ : state)
    painter.frame(millionLines(), kLineSide, kTwoPanes, overlay, false);
}

void BM_ShadowQuadCollection(benchmark::State& state) {
  const kv::Document& doc = shadowedLines();
  const kv::SunSample sun = sunAt45();
  std::size_t quads = 0;
  for (auto _ : state) {
    const std::vector<kv::ui::ShadowQuad> collected =
        kv::ui::collectShadowQuads(doc, sun.azimuth, sun.elevation, nullptr);
    quads = collected.size();
    benchmark::DoNotOptimize(collected.data());
  }
  state.counters["quads"] = static_cast<double>(quads);
}

// Argument: 1 with the shadow preview on; the difference is the preview's cost.
void BM_ShadowScenePass(benchmark::State& state) {
  const bool shadows = state.range(0) != 0;
  const kv::ui::InteractionOverlay overlay;
  Painter painter;
  painter.frame(shadowedLines(), kShadowSide, kOnePane, overlay, shadows);
  for (auto _ : state)
    painter.frame(shadowedLines(), kShadowSide, kOnePane, overlay, shadows);
}

// The floor: the same quads mapped to pixels beforehand, each filled and stroked on its own.
void BM_ShadowCairoFloor(benchmark::State& state) {
  const kv::SunSample sun = sunAt45();
  const std::vector<kv::ui::ShadowQuad> quads =
      kv::ui::collectShadowQuads(shadowedLines(), sun.azimuth, sun.elevation, nullptr);
  const double scale = kScreenHeight / kShadowSide;
  const auto x = [&](kv::Vec2 p) { return kScreenWidth / 2.0 + (p.x - kShadowSide / 2) * scale; };
  const auto y = [&](kv::Vec2 p) { return kScreenHeight / 2.0 - (p.y - kShadowSide / 2) * scale; };
  std::vector<std::array<double, 8>> pixels;
  pixels.reserve(quads.size());
  for (const kv::ui::ShadowQuad& q : quads) {
    pixels.push_back({x(q.a), y(q.a), x(q.b), y(q.b), x(q.bShifted), y(q.bShifted), x(q.aShifted),
                      y(q.aShifted)});
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kScreenWidth, kScreenHeight);
  cairo_t* cr = cairo_create(surface);
  // Painted once: the scene pass's preview draws over a canvas it did not clear either.
  cairo_set_source_rgb(cr, 0x21 / 255.0, 0x28 / 255.0, 0x25 / 255.0);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1.0);
  for (auto _ : state) {
    for (const auto& p : pixels) {
      cairo_move_to(cr, p[0], p[1]);
      cairo_line_to(cr, p[2], p[3]);
      cairo_line_to(cr, p[4], p[5]);
      cairo_line_to(cr, p[6], p[7]);
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, 0.18823529, 0.30588236, 0.5411765, 0.21);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 0.4862745, 0.6078432, 0.8431373, 0.75);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["quads"] = static_cast<double>(pixels.size());
}

BENCHMARK(BM_ScenePass)->ArgName("loupe")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitScenePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowQuadCollection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowScenePass)->ArgName("shadows")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowCairoFloor)->Unit(benchmark::kMillisecond);

}  // namespace

void reportScenePassRatios(const kv::bench::RunTimeReporter& reporter) {
  const auto seconds = [&](const std::string& name) { return reporter.secondsOf(name); };
  const double plain = seconds("BM_ScenePass/loupe:0");
  const double loupe = seconds("BM_ScenePass/loupe:1");
  const double split = seconds("BM_SplitScenePass");
  if (plain > 0.0 && loupe > 0.0 && split > 0.0) {
    std::printf(
        "1M lines, scene pass %.1f ms: with the magnifier %.2fx (target 1.2x), two panes %.2fx "
        "(target 2.1x)\n",
        plain * 1e3, loupe / plain, split / plain);
  }
  const double collect = seconds("BM_ShadowQuadCollection");
  const double without = seconds("BM_ShadowScenePass/shadows:0");
  const double with = seconds("BM_ShadowScenePass/shadows:1");
  const double floor = seconds("BM_ShadowCairoFloor");
  if (collect > 0.0 && with > 0.0 && floor > 0.0) {
    const double drawing = with - without - collect;
    std::printf(
        "50,000 shadow quads: collected in %.2f ms; drawn in %.2f ms, Cairo fill and stroke one "
        "by one %.2f ms: %.2fx of it (target 1.3x)\n",
        collect * 1e3, drawing * 1e3, floor * 1e3, drawing / floor);
  }
}
