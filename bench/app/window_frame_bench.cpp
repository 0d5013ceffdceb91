// One warm frame of the main window at 1500 x 920, as its paint draws it (background, the
// drawing in the layout's canvas, the overlay, the chrome's inputs, the frame shown), of an
// empty drawing and of 100,000 random lines at zoom extents, with the CPU the whole process spent
// per frame. Beside them, in the same run, the floor: plain Cairo clearing the window, filling
// the canvas and stroking the same segments, mapped to pixels beforehand. The ratios, the
// floor's time over ours, are printed after the runs. The benchmark sits in bin/ beside the
// programs, where the window finds the program's fonts as the program does.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "bench/support/process_cpu.h"
#include "bench/support/random_segments.h"
#include "bench/support/run_time_reporter.h"
#include "platform/gfx/canvas.h"
#include "tests/support/recording_window_host.h"

namespace {

constexpr double kDrawingSide = 10000.0;
constexpr std::uint64_t kSeed = 0x5C3E4Eull;
constexpr std::uint32_t kWindowBackground = 0xF6F3EB;
constexpr std::uint32_t kCanvasBackground = 0x212825;

// The window with its drawing of `count` lines, framed at zoom extents.
struct BenchWindow {
  explicit BenchWindow(std::size_t count) {
    if (!window.create()) return;
    const kv::EntityStyle style = window.document.defaultEntityStyle();
    for (const kv::bench::RandomSegment& s :
         kv::bench::randomSegments(count, kDrawingSide, kSeed)) {
      kv::Vec2 a = s.a;
      kv::Vec2 b = s.b;
      window.document.store.addLine(a, b, style);
    }
    if (count > 0) window.zoomExtents();
    window.boundsOverlay.on = false;
    ready = true;
  }
  void paint() {
    kv::test::RecordingPaintContext context;
    kv::platform::ui::WindowMessage message;
    message.id = kv::platform::ui::kWmPaint;
    message.paint = &context;
    window.handleMessage(message);
  }
  kv::test::RecordingWindowHost host;
  kv::ui::AppWindow window{host};
  bool ready = false;
};

// Argument: line count.
void BM_WindowWarmFrame(benchmark::State& state) {
  BenchWindow bench(static_cast<std::size_t>(state.range(0)));
  if (!bench.ready) {
    state.SkipWithError("no window");
    return;
  }
  bench.paint();
  kv::bench::ProcessCpuMeter cpu;
  cpu.start();
  for (auto _ : state) {
    // A changed scene each frame: nothing is taken from the frame before.
    bench.window.renderer.invalidateScene();
    bench.paint();
  }
  cpu.stop();
  cpu.report(state);
}

void setColour(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

// The floor. Argument: line count.
void BM_CairoFloor(benchmark::State& state) {
  BenchWindow bench(static_cast<std::size_t>(state.range(0)));
  if (!bench.ready) {
    state.SkipWithError("no window");
    return;
  }
  const kv::ui::AppWindow& window = bench.window;
  std::vector<std::array<float, 4>> pixels;
  for (const kv::bench::RandomSegment& s :
       kv::bench::randomSegments(static_cast<std::size_t>(state.range(0)), kDrawingSide, kSeed)) {
    const kv::ui::DipPoint a = window.worldToScreen(s.a);
    const kv::ui::DipPoint b = window.worldToScreen(s.b);
    pixels.push_back({a.x, a.y, b.x, b.y});
  }
  const kv::platform::CanvasRect canvas = window.layout.canvas;
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, kv::ui::kMainWindowWidth, kv::ui::kMainWindowHeight);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    setColour(cr, kWindowBackground);
    cairo_paint(cr);
    cairo_save(cr);
    cairo_rectangle(cr, canvas.left, canvas.top, canvas.width(), canvas.height());
    cairo_clip_preserve(cr);
    setColour(cr, kCanvasBackground);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.15);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    for (const auto& p : pixels) {
      cairo_move_to(cr, p[0], p[1]);
      cairo_line_to(cr, p[2], p[3]);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(BM_WindowWarmFrame)->Arg(0)->Arg(100000)->ArgName("lines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFloor)->Arg(0)->Arg(100000)->ArgName("lines")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  for (const char* lines : {"0", "100000"}) {
    const double frame = reporter.secondsOf(std::string("BM_WindowWarmFrame/lines:") + lines);
    const double floor = reporter.secondsOf(std::string("BM_CairoFloor/lines:") + lines);
    if (frame > 0.0 && floor > 0.0)
      std::printf(
          "%s lines at 1500x920: warm window frame %.2f ms, Cairo floor %.2f ms: the floor's time "
          "over ours %.2fx\n",
          lines, frame * 1e3, floor * 1e3, floor / frame);
  }
  return 0;
}
