// The window's scene frame at 1920 x 1080 with the painter's own threads, one per processor the
// run may use (pin it with taskset to measure on a few cores): random lines (10,000, 100,000 and
// 1,000,000, hair-thin and 3 pixels wide) drawn by drawSceneContent cold (a new drawing and
// painter), warm at zoom extents and at 1 % of the area, panning 10 % a frame, zooming in 8
// steps of 1.15 and repainting overlays only, with each benchmark's peak memory and the CPU the
// whole process spent per frame (the CPU column counts the main thread only); and the warm
// million-line frame in one colour stored with its index against the same colour as a true
// colour. Beside them, in the same run,
// the floor: the same segments mapped to pixels beforehand and stroked with plain Cairo on one
// thread, one stroke each and one for all. And the outside peer: LibreCAD's headless dxf2pdf of the
// drawing written as DXF against our DXF import, first frame and PNG, file to picture.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "bench/render/file_to_picture.h"
#include "bench/render/scene_pass_bench.h"
#include "bench/render/screen_bench_painter.h"
#include "bench/render/screen_blocks.h"
#include "bench/render/screen_fast_path.h"
#include "bench/support/peak_memory.h"
#include "bench/support/process_cpu.h"
#include "bench/support/random_segments.h"
#include "bench/support/run_time_reporter.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/view/ui_renderer.h"

namespace {

using kv::bench::kDrawingSide;
using kv::bench::kScreenHeight;
using kv::bench::kScreenWidth;
using kv::bench::ScreenBenchPainter;
using kv::bench::ScreenView;
using kv::bench::screenViewOf;

constexpr std::uint64_t kSeed = 0x5C3E4Eull;
// A plot-style lineweight that makes a white line 3 pixels wide: 3 / 3.7795 mm.
constexpr double kThreePixelsMm = 3.0 / 3.7795275590551185;

std::vector<kv::bench::RandomSegment> randomSegments(std::size_t count) {
  return kv::bench::randomSegments(count, kDrawingSide, kSeed);
}

std::unique_ptr<kv::Document> lineDrawing(std::size_t count, bool wide) {
  auto doc = std::make_unique<kv::Document>();
  if (wide) doc->plotStyles.entries[7].lineweightMm = kThreePixelsMm;
  const kv::EntityStyle style = doc->defaultEntityStyle();
  for (const kv::bench::RandomSegment& s : randomSegments(count)) {
    kv::Vec2 a = s.a;
    kv::Vec2 b = s.b;
    doc->store.addLine(a, b, style);
  }
  return doc;
}

// One drawing per size and width, kept for the run.
kv::Document& sharedDrawing(std::size_t count, bool wide) {
  static std::vector<std::pair<std::pair<std::size_t, bool>, std::unique_ptr<kv::Document>>> made;
  for (auto& [key, doc] : made)
    if (key == std::pair{count, wide}) return *doc;
  made.emplace_back(std::pair{count, wide}, lineDrawing(count, wide));
  return *made.back().second;
}

void report(benchmark::State& state, const kv::ui::UiRenderer& renderer,
            const kv::bench::OwnPeak& peak, const kv::bench::ProcessCpuMeter& cpu) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = peak.mib();
  state.counters["passes"] = static_cast<double>(renderer.lastSceneFrame.passes.size());
  cpu.report(state);
}

// Arguments: line count, 1 for 3-pixel lines.
void BM_ColdFrame(benchmark::State& state) {
  const kv::bench::OwnPeak peak;
  kv::bench::ProcessCpuMeter cpu;
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool wide = state.range(1) != 0;
  std::unique_ptr<ScreenBenchPainter> painter;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<kv::Document> doc = lineDrawing(count, wide);
    painter = std::make_unique<ScreenBenchPainter>();
    state.ResumeTiming();
    cpu.start();
    painter->frame(*doc, screenViewOf(1.0));
    cpu.stop();
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  report(state, painter->renderer, peak, cpu);
}

// Arguments: line count, 1 for 3-pixel lines, view area in percent.
// Warm frames of the drawing in the view, each of a changed scene: nothing is taken from the
// frame before.
void warmFrames(benchmark::State& state, const kv::Document& doc, const ScreenView& view) {
  const kv::bench::OwnPeak peak;
  kv::bench::ProcessCpuMeter cpu;
  ScreenBenchPainter painter;
  painter.frame(doc, view);
  cpu.start();
  for (auto _ : state) {
    painter.renderer.invalidateScene();
    painter.frame(doc, view);
  }
  cpu.stop();
  report(state, painter.renderer, peak, cpu);
}

void BM_WarmFrame(benchmark::State& state) {
  warmFrames(state, sharedDrawing(static_cast<std::size_t>(state.range(0)), state.range(1) != 0),
             screenViewOf(static_cast<double>(state.range(2)) / 100.0));
}

// The million lines in one colour that no index holds exactly, stored with its nearest index (0)
// or as a true colour (1): the frame must not pay for finding the index.
constexpr std::uint32_t kLineColour = 0x4FC3E7;

void BM_WarmFrameColour(benchmark::State& state) {
  auto doc = std::make_unique<kv::Document>();
  kv::EntityStyle style = doc->defaultEntityStyle();
  style.flags = kv::kStyleLinetypeByLayer;
  style.color = kLineColour;
  style.plotColorIndex = state.range(0) != 0 ? 0 : kv::nearestAci(kLineColour);
  for (const kv::bench::RandomSegment& s : randomSegments(1000000)) {
    kv::Vec2 a = s.a;
    kv::Vec2 b = s.b;
    doc->store.addLine(a, b, style);
  }
  warmFrames(state, *doc, screenViewOf(1.0));
}

// Frames of the drawing of state.range(0) lines in the views that viewOf gives.
template <typename ViewOf>
void moveTheView(benchmark::State& state, ViewOf viewOf) {
  const kv::bench::OwnPeak peak;
  kv::bench::ProcessCpuMeter cpu;
  ScreenBenchPainter painter;
  cpu.start();
  painter.moveTheView(state, sharedDrawing(static_cast<std::size_t>(state.range(0)), false),
                      viewOf);
  cpu.stop();
  report(state, painter.renderer, peak, cpu);
}

// Argument: line count. The view moves by a tenth of its width every frame at extents.
void BM_PanFrame(benchmark::State& state) {
  moveTheView(state, kv::bench::pannedView);
}

// Argument: line count. Eight frames zooming in by 1.15 each from extents, then again.
void BM_ZoomFrame(benchmark::State& state) {
  moveTheView(state, kv::bench::zoomedView);
}

// Argument: line count. Repaints that change nothing but the overlays.
void BM_OverlayOnlyFrame(benchmark::State& state) {
  const kv::bench::OwnPeak peak;
  kv::bench::ProcessCpuMeter cpu;
  kv::Document& doc = sharedDrawing(static_cast<std::size_t>(state.range(0)), false);
  const ScreenView view = screenViewOf(1.0);
  ScreenBenchPainter painter;
  painter.frame(doc, view);
  cpu.start();
  for (auto _ : state)
    painter.frame(doc, view);
  cpu.stop();
  report(state, painter.renderer, peak, cpu);
  state.counters["reused"] = painter.renderer.lastSceneFrame.has(kv::ui::ScenePass::ReusedContent);
}

// The floor: the segments mapped to pixels beforehand, white on the background, butt caps,
// antialiased. Arguments: line count, 1 for 3-pixel lines, 1 to stroke each segment on its own.
void BM_CairoFloor(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const double width = state.range(1) != 0 ? 3.0 : 1.15;
  const bool perSegment = state.range(2) != 0;
  const ScreenView view = screenViewOf(1.0);
  std::vector<std::array<float, 4>> pixels;
  pixels.reserve(count);
  for (const kv::bench::RandomSegment& s : randomSegments(count)) {
    pixels.push_back(
        {static_cast<float>(kScreenWidth / 2.0 + (s.a.x - view.centre.x) * view.scale),
         static_cast<float>(kScreenHeight / 2.0 - (s.a.y - view.centre.y) * view.scale),
         static_cast<float>(kScreenWidth / 2.0 + (s.b.x - view.centre.x) * view.scale),
         static_cast<float>(kScreenHeight / 2.0 - (s.b.y - view.centre.y) * view.scale)});
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kScreenWidth, kScreenHeight);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 0x21 / 255.0, 0x28 / 255.0, 0x25 / 255.0);
    cairo_paint(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    for (const auto& p : pixels) {
      cairo_move_to(cr, p[0], p[1]);
      cairo_line_to(cr, p[2], p[3]);
      if (perSegment) cairo_stroke(cr);
    }
    if (!perSegment) cairo_stroke(cr);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void counts(benchmark::internal::Benchmark* b) {
  for (const int count : {10000, 100000, 1000000})
    b->Arg(count);
}

void countsAndWidths(benchmark::internal::Benchmark* b) {
  for (const int wide : {0, 1})
    for (const int count : {10000, 100000, 1000000})
      b->Args({count, wide});
}

BENCHMARK(BM_ColdFrame)
    ->Apply(countsAndWidths)
    ->ArgNames({"lines", "wide"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_WarmFrame)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {100, 1}})
    ->ArgNames({"lines", "wide", "view_percent"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmFrameColour)
    ->ArgName("true_colour")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrame)->Apply(counts)->ArgName("lines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomFrame)->Apply(counts)->ArgName("lines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayOnlyFrame)->Apply(counts)->ArgName("lines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFloor)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {1, 0}})
    ->ArgNames({"lines", "wide", "stroke_per_segment"})
    ->Unit(benchmark::kMillisecond);

void reportRatios(const kv::bench::RunTimeReporter& reporter) {
  const auto seconds = [&](const std::string& name) { return reporter.secondsOf(name); };
  for (const char* wide : {"0", "1"}) {
    const std::string suffix = std::string("/lines:1000000/wide:") + wide;
    const double warm = seconds("BM_WarmFrame" + suffix + "/view_percent:100");
    const double detail = seconds("BM_WarmFrame" + suffix + "/view_percent:1");
    const double floor = seconds("BM_CairoFloor" + suffix + "/stroke_per_segment:1");
    if (warm > 0.0 && floor > 0.0) {
      std::printf(
          "1M %s lines, warm frame at extents %.1f ms (target 100 ms), at 1 %% %.1f ms (target "
          "15 ms); Cairo stroking each segment %.1f ms: %.1fx faster (target 12x)\n",
          wide[0] == '1' ? "3-px" : "thin", warm * 1e3, detail * 1e3, floor * 1e3, floor / warm);
    }
  }
  const double indexed = seconds("BM_WarmFrameColour/true_colour:0");
  const double trueColour = seconds("BM_WarmFrameColour/true_colour:1");
  if (indexed > 0.0 && trueColour > 0.0) {
    std::printf(
        "1M lines in one colour: warm frame with its index %.1f ms, as a true colour %.1f "
        "ms: the true colour takes %.2fx the time\n",
        indexed * 1e3, trueColour * 1e3, trueColour / indexed);
  }
  const double warm = seconds("BM_WarmFrame/lines:1000000/wide:0/view_percent:100");
  const double pan = seconds("BM_PanFrame/lines:1000000");
  const double zoom = seconds("BM_ZoomFrame/lines:1000000");
  if (warm > 0.0) {
    std::printf("1M lines: pan %.2fx and zoom %.2fx of the warm frame (targets 1.2x, 1.5x)\n",
                pan / warm, zoom / warm);
  }

  // The peer takes a minute: only a run that measured the cold million-line frame asks it.
  if (seconds("BM_ColdFrame/lines:1000000/wide:0/iterations:3") <= 0.0) return;
  const std::unique_ptr<kv::Document> doc = lineDrawing(1000000, false);
  const std::unique_ptr<kv::Document> single = lineDrawing(1, false);
  kv::bench::compareFileToPicture("1M lines", *doc, *single);
}

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  reportRatios(reporter);
  kv::bench::reportFastPathRatios(reporter);
  kv::bench::reportBlockRatios(reporter);
  reportScenePassRatios(reporter);
  return 0;
}
