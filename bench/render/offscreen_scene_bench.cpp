// A million random lines drawn offscreen at 1920 x 1080 through the shared scene renderer and
// the review snapshot's canvas back end, against the floor of that back end: the same segments,
// mapped to pixels beforehand, stroked with plain Cairo calls (one stroke per segment, as the
// back end does, and one stroke for all). Also the first frame of 1,000 pattern hatches against
// frames from the hatch segment cache.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "bench/support/counting_render_backend.h"
#include "bench/support/peak_memory.h"
#include "bench/support/random_segments.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "render/core/core_scene_renderer.h"
#include "render/view/review_snapshot.h"
#include "render/view/ui_renderer.h"

namespace {

constexpr std::uint64_t kSeed = 0x0FF5C4EEull;
constexpr std::size_t kLineCount = 1000000;
constexpr double kSide = 100000.0;
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::size_t kHatchCount = 1000;

using Segment = kv::bench::RandomSegment;

const std::vector<Segment>& segments() {
  static const std::vector<Segment> made = kv::bench::randomSegments(kLineCount, kSide, kSeed);
  return made;
}

std::unique_ptr<kv::Document> lineDrawing() {
  auto doc = std::make_unique<kv::Document>();
  const kv::EntityStyle style = doc->defaultEntityStyle();
  for (const Segment& s : segments()) {
    kv::Vec2 a = s.a;
    kv::Vec2 b = s.b;
    doc->store.addLine(a, b, style);
  }
  return doc;
}

kv::Document& sharedLines() {
  static std::unique_ptr<kv::Document> doc = lineDrawing();
  return *doc;
}

// Zoom extents, or a view of 1 % of the area about the centre.
kv::ui::ReviewSnapshotView viewOf(double share) {
  const double side = kSide * std::sqrt(share);
  const double low = (kSide - side) * 0.5;
  kv::ui::ReviewSnapshotView view;
  view.width = kWidth;
  view.height = kHeight;
  view.centre = {kSide * 0.5, kSide * 0.5};
  view.scale = kHeight / side;
  const double halfWidth = kWidth / view.scale * 0.5;
  view.viewRect = {view.centre.x - halfWidth, low, view.centre.x + halfWidth, low + side};
  return view;
}

using CountingBackend = kv::bench::CountingRenderBackend;

void reportMemory(benchmark::State& state, const kv::bench::OwnPeak& peak) {
  state.counters["peak_MiB"] = peak.mib();
}

// A new document and renderer at zoom extents: the spatial index is built lazily in the frame.
void BM_FirstFrame(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const kv::ui::ReviewSnapshotView view = viewOf(1.0);
  kv::ui::UiRenderer painter;
  kv::platform::ImageCanvas canvas(kWidth, kHeight);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<kv::Document> doc = lineDrawing();
    state.ResumeTiming();
    const kv::render::SceneRenderStats stats = drawReviewSnapshot(painter, canvas, *doc, view);
    benchmark::DoNotOptimize(stats);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  reportMemory(state, ownPeak);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

// Argument: view area in percent.
void BM_WarmFrame(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  kv::Document& doc = sharedLines();
  const kv::ui::ReviewSnapshotView view = viewOf(static_cast<double>(state.range(0)) / 100.0);
  kv::ui::UiRenderer painter;
  kv::platform::ImageCanvas canvas(kWidth, kHeight);
  kv::render::CallbackRenderBackend backend = reviewSnapshotBackend(painter, canvas, view);
  kv::render::CoreSceneRenderer renderer;
  const kv::render::FrameInfo frame = reviewSnapshotFrame(view);
  const kv::render::SceneRenderOptions options = kv::ui::reviewSnapshotOptions();
  kv::render::SceneRenderStats stats = renderer.render(doc, frame, backend, options);
  for (auto _ : state) {
    canvas.clear({0.137, 0.137, 0.137, 1.0});
    stats = renderer.render(doc, frame, backend, options);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["drawn"] = static_cast<double>(stats.nativeDrawn);
  reportMemory(state, ownPeak);
}
BENCHMARK(BM_WarmFrame)->Arg(100)->Arg(1)->ArgName("view_percent")->Unit(benchmark::kMillisecond);

// The walk alone: the same frame at zoom extents into a back end that only counts.
void BM_WalkOnly(benchmark::State& state) {
  kv::Document& doc = sharedLines();
  const kv::ui::ReviewSnapshotView view = viewOf(1.0);
  CountingBackend backend;
  kv::render::CoreSceneRenderer renderer;
  const kv::render::FrameInfo frame = reviewSnapshotFrame(view);
  const kv::render::SceneRenderOptions options = kv::ui::reviewSnapshotOptions();
  renderer.render(doc, frame, backend, options);
  for (auto _ : state)
    renderer.render(doc, frame, backend, options);
  state.counters["primitives_per_frame"] =
      static_cast<double>(backend.primitives) / static_cast<double>(state.iterations() + 1);
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond);

// The outside peer: plain Cairo on a same-size ARGB32 surface, white, 1.15 px, antialiased.
// Argument: 1 strokes every segment on its own, 0 strokes them all at once.
void BM_PlainCairo(benchmark::State& state) {
  const kv::ui::ReviewSnapshotView view = viewOf(1.0);
  std::vector<std::array<float, 4>> pixels;
  pixels.reserve(kLineCount);
  for (const Segment& s : segments()) {
    const kv::platform::CanvasPoint a = view.map(s.a);
    const kv::platform::CanvasPoint b = view.map(s.b);
    pixels.push_back({a.x, a.y, b.x, b.y});
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  const bool perSegment = state.range(0) != 0;
  for (auto _ : state) {
    cairo_set_source_rgba(cr, 0.137, 0.137, 0.137, 1.0);
    cairo_paint(cr);
    cairo_set_line_width(cr, 1.15);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
    for (const auto& p : pixels) {
      cairo_move_to(cr, p[0], p[1]);
      cairo_line_to(cr, p[2], p[3]);
      if (perSegment) cairo_stroke(cr);
    }
    if (!perSegment) cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainCairo)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("stroke_per_segment")
    ->Unit(benchmark::kMillisecond);

kv::Document& hatchDrawing() {
  static kv::Document* made = [] {
    auto* doc = new kv::Document;
    std::mt19937_64 random(kSeed + 1);
    std::uniform_real_distribution<double> coordinate(0.0, kSide - 2000.0);
    kv::SurfaceMaterial material;
    material.kind = kv::kMaterialPatternHatch;
    material.patternLines.push_back({0.7853981633974483, {0, 0}, {-50, 50}, {}});
    material.patternLines.push_back({-0.7853981633974483, {0, 0}, {50, 50}, {40, -20}});
    for (std::size_t i = 0; i < kHatchCount; ++i) {
      const kv::Vec2 at{coordinate(random), coordinate(random)};
      doc->store.addSurface(
          {{at, at + kv::Vec2{2000, 0}, at + kv::Vec2{2000, 2000}, at + kv::Vec2{0, 2000}}},
          doc->defaultEntityStyle(), material);
    }
    return doc;
  }();
  return *made;
}

// Argument: 1 for a first frame (a new renderer with an empty hatch cache), 0 for cached frames.
void BM_HatchFrame(benchmark::State& state) {
  kv::Document& doc = hatchDrawing();
  const kv::ui::ReviewSnapshotView view = viewOf(1.0);
  CountingBackend backend;
  const kv::render::FrameInfo frame = reviewSnapshotFrame(view);
  const kv::render::SceneRenderOptions options = kv::ui::reviewSnapshotOptions();
  const bool first = state.range(0) != 0;
  kv::render::CoreSceneRenderer warm;
  warm.render(doc, frame, backend, options);
  for (auto _ : state) {
    if (first) {
      kv::render::CoreSceneRenderer fresh;
      fresh.render(doc, frame, backend, options);
    } else {
      warm.render(doc, frame, backend, options);
    }
  }
  state.counters["primitives"] = static_cast<double>(backend.primitives);
}
BENCHMARK(BM_HatchFrame)->Arg(1)->Arg(0)->ArgName("first")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
