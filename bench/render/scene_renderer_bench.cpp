// Frames of the shared scene renderer over 1,000,000 lines and 10,000 block instances through a
// back end that only counts, cold (a fresh renderer and a stale spatial index) and warm (the same
// renderer again), at the full view and at 1 % of its area.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>

#include "bench/support/counting_render_backend.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"

namespace {

constexpr std::uint64_t kSeed = 0x5CE4Eull;
constexpr std::size_t kLineCount = 1000000;
constexpr std::size_t kInstanceCount = 10000;
constexpr double kSide = 1000000.0;
// Reach is per axis, so a line is at most about 707 units long. That is under one pixel at the
// full view (926 units per pixel) and nearly eight pixels at 1 % of the area (93 units per pixel).
constexpr double kMaxReach = 500.0;

using CountingBackend = kv::bench::CountingRenderBackend;

// Built on the first call and then shared by all runs in the process, so a change made to it by
// one run is seen by the next. The fixed seed gives the same drawing each time.
kv::Document& drawing() {
  static kv::Document* made = [] {
    auto* doc = new kv::Document;
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> coordinate(0.0, kSide);
    std::uniform_real_distribution<double> reach(-kMaxReach, kMaxReach);
    const kv::EntityStyle style = doc->defaultEntityStyle();
    for (std::size_t i = 0; i < kLineCount; ++i) {
      kv::Vec2 a{coordinate(random), coordinate(random)};
      kv::Vec2 b{a.x + reach(random), a.y + reach(random)};
      doc->store.addLine(a, b, style);
    }
    const std::uint32_t definitionId = doc->blocks.addDefinition("B", "", {0, 0});
    kv::BlockDefinition* definition = doc->blocks.findDefinition(definitionId);
    // No entities are added to the definition here, so its box is written by hand and marked
    // valid. The revision is bumped after this direct edit and before the instances are placed.
    definition->bounds = {0.0f, 0.0f, 100.0f, 100.0f};
    definition->boundsValid = 1;
    doc->blocks.bumpRevision();
    for (std::size_t i = 0; i < kInstanceCount; ++i) {
      doc->blocks.addInstance(
          definitionId, kv::AffineFunction2D::translation({coordinate(random), coordinate(random)}),
          0, 0, "");
    }
    return doc;
  }();
  return *made;
}

// The share is of area, so the side scales with its square root: 0.01 gives a side of 100,000,
// from 450,000 to 550,000 on both axes. The rectangle is square although the viewport is not;
// units per pixel follow the height.
kv::render::FrameInfo frameOf(double share) {
  const double side = kSide * std::sqrt(share);
  const double low = (kSide - side) * 0.5;
  kv::render::FrameInfo frame;
  frame.viewRect = {low, low, low + side, low + side};
  frame.viewportWidth = 1920;
  frame.viewportHeight = 1080;
  frame.unitsPerPixel = side / 1080;
  return frame;
}

// Arguments: view area in percent, 1 for cold frames.
void BM_SceneFrame(benchmark::State& state) {
  kv::Document& doc = drawing();
  const kv::render::FrameInfo frame = frameOf(static_cast<double>(state.range(0)) / 100.0);
  const bool cold = state.range(1) != 0;
  kv::render::SceneRenderOptions options;
  options.drawNativeEntities = 1;
  options.drawReferences = 1;
  kv::render::CoreSceneRenderer warm;
  CountingBackend backend;
  // One untimed frame comes first, so warm iterations do not pay for work done only on a
  // renderer's first frame.
  warm.render(doc, frame, backend, options);
  kv::render::SceneRenderStats stats;
  for (auto _ : state) {
    if (cold) {
      // Marking the index stale and constructing the renderer stay off the clock, while rebuilding
      // the index falls inside the timed render. The fresh renderer is destroyed at the end of
      // this block, after timing has resumed.
      state.PauseTiming();
      doc.store.spatialStale = 1;
      kv::render::CoreSceneRenderer fresh;
      state.ResumeTiming();
      stats = fresh.render(doc, frame, backend, options);
    } else {
      stats = warm.render(doc, frame, backend, options);
    }
  }
  // The counters come from the last frame alone, not from a sum over iterations.
  if (stats.nativeCandidates == 0) state.SkipWithError("no entity in view");
  state.counters["candidates"] = static_cast<double>(stats.nativeCandidates);
  state.counters["drawn"] = static_cast<double>(stats.nativeDrawn);
}
BENCHMARK(BM_SceneFrame)
    ->ArgsProduct({{100, 1}, {1, 0}})
    ->ArgNames({"view_percent", "cold"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
