// Mouse input on the main window over drawings of 10,000 and 1,000,000 lines, through the
// recording host: a hover move over the canvas (the cursor resolved through the drafting aids,
// then the frame's interaction overlay), a wheel notch (zoom about the cursor, then a full
// frame) and a move onto a rail button that opens its flyout (the layout rebuilt, then a full
// frame). Reported: milliseconds per event. No outside program reports the time of one input
// event, so there is no peer to compare with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "app/app_window.h"
#include "bench/support/peak_memory.h"
#include "core/store/entity_style.h"
#include "tests/support/recording_window_host.h"

namespace {

namespace msg = kv::platform::ui;

// Lines of random direction and length over a square the window shows whole, so that the
// cursor always has lines near it to snap to.
constexpr double kDrawingSide = 10000.0;

void fill(kv::Document& document, std::size_t lines) {
  std::mt19937_64 random(lines);
  std::uniform_real_distribution<double> place(0.0, kDrawingSide);
  std::uniform_real_distribution<double> offset(-40.0, 40.0);
  for (std::size_t i = 0; i < lines; ++i) {
    kv::Vec2 a{place(random), place(random)};
    kv::Vec2 b{a.x + offset(random), a.y + offset(random)};
    document.store.addLine(a, b, kv::EntityStyle{});
  }
}

struct InputWindow {
  explicit InputWindow(std::size_t count) : lines(count) {
    if (!window.create()) return;
    fill(window.document, lines);
    window.zoomExtents();
    paint();
    created = true;
  }
  void paint() {
    kv::test::RecordingPaintContext context;
    msg::WindowMessage message{msg::kWmPaint};
    message.paint = &context;
    window.handleMessage(message);
    painted = context.shown != nullptr;
  }
  // A point of the canvas in client pixels, stepping across it so that no two moves are alike.
  msg::PixelPoint canvasPoint(std::uint64_t step) const {
    const kv::platform::CanvasRect& c = window.layout.canvas;
    const auto x = static_cast<std::int32_t>(c.left + 40 + (step * 37) % 600);
    const auto y = static_cast<std::int32_t>(c.top + 40 + (step * 23) % 400);
    return {x, y};
  }

  kv::test::RecordingWindowHost host;
  kv::ui::AppWindow window{host};
  std::size_t lines = 0;
  bool created = false;
  bool painted = false;
};

// The windows are made once per size: filling a million lines takes longer than the runs.
InputWindow& windowWith(std::size_t lines) {
  static std::unique_ptr<InputWindow> window;
  if (!window || window->lines != lines) window = std::make_unique<InputWindow>(lines);
  return *window;
}

bool ready(benchmark::State& state, const InputWindow& w) {
  if (!w.created) state.SkipWithError("the window could not be created");
  return w.created;
}

void report(benchmark::State& state, const InputWindow& w, const kv::bench::OwnPeak& peak) {
  state.counters["entities"] = static_cast<double>(w.lines);
  state.counters["peak_MiB"] = peak.mib();
}

void BM_HoverMove(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  InputWindow& w = windowWith(static_cast<std::size_t>(state.range(0)));
  if (!ready(state, w)) return;
  std::uint64_t step = 0;
  for (auto _ : state) {
    const msg::PixelPoint p = w.canvasPoint(step++);
    w.host.mouse(msg::kWmMouseMove, p.x, p.y);
    // What the next frame shows of the hover: snap marker, guides, loupe.
    benchmark::DoNotOptimize(w.window.buildInteractionOverlay());
  }
  if (!w.window.hoverHighlight) state.SkipWithError("the cursor did not hover over the canvas");
  report(state, w, ownPeak);
}

void BM_WheelNotch(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  InputWindow& w = windowWith(static_cast<std::size_t>(state.range(0)));
  if (!ready(state, w)) return;
  std::uint64_t step = 0;
  for (auto _ : state) {
    const msg::PixelPoint p = w.canvasPoint(step);
    // In and out in turn, so the view stays on the drawing.
    w.host.wheel(step++ % 2 == 0 ? msg::kWheelNotch : -msg::kWheelNotch, p.x, p.y);
    w.paint();
  }
  if (!w.painted) state.SkipWithError("the frame was not shown");
  report(state, w, ownPeak);
}

void BM_RailHoverOpensFlyout(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  InputWindow& w = windowWith(static_cast<std::size_t>(state.range(0)));
  if (!ready(state, w)) return;
  std::uint64_t step = 0;
  for (auto _ : state) {
    // Every move lands on another rail button, so every move opens another flyout.
    const int group = static_cast<int>(step++ % kv::ui::kRailRowCount);
    const kv::platform::CanvasRect& button = w.window.layout.groupButtons[group].rect;
    w.host.mouse(msg::kWmMouseMove, static_cast<std::int32_t>((button.left + button.right) / 2),
                 static_cast<std::int32_t>((button.top + button.bottom) / 2));
    w.paint();
    if (w.window.layout.openGroup != group) {
      state.SkipWithError("the flyout did not open");
      return;
    }
  }
  report(state, w, ownPeak);
}

BENCHMARK(BM_HoverMove)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WheelNotch)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RailHoverOpensFlyout)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
