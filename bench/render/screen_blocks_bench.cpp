// Block instances and attached drawings on the screen's own painters at 1920 x 1080 on one core:
// 100, 1,000 and 10,000 instances of a 100-line block (up to a million components), the same
// million components through blocks nested 5 deep, a 100 x 100 reference array of a 100-line
// source (and a 10 x 10 one whose source holds pattern hatches, which reference entities
// regenerate on every draw), and a 65,535 x 65,535 array with four cells in view; cold, warm at
// extents and at 1 %, panning and zooming. Beside them in the same run: the same lines as plain
// entities through the native painter, and the plain-Cairo floor of the frame benchmark. The
// outside peer reads the 10,000-instance drawing as DXF (one BLOCK, 10,000 INSERTs).
#include "bench/render/screen_blocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/render/file_to_picture.h"
#include "bench/render/screen_bench_painter.h"
#include "core/blocks/block_tree.h"
#include "core/hatch/hatch_families.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "render/view/ui_renderer.h"
#include "xref/xref_registry.h"

namespace {

using kv::bench::kDrawingSide;
using kv::bench::kScreenHeight;
using kv::bench::kScreenWidth;
using kv::bench::ScreenBenchPainter;
using kv::bench::ScreenView;
using kv::bench::screenViewOf;

constexpr std::uint64_t kSeed = 0xB10C5ull;
constexpr int kBlockLines = 100;
constexpr int kNestingDepth = 5;
// Cells of the reference arrays, and the one-unit gap between them.
constexpr double kArrayStep = 1000.0;
constexpr double kArrayCell = 900.0;
constexpr int kHugeCount = 65535;

enum Drawing : int {
  kBlocks = 0,
  kNested = 1,
  kPlain = 2,
  kArray = 3,
  kHugeArray = 4,
  kHatchedArray = 5
};

// kBlockLines random lines inside a square of the given side at the origin.
std::vector<std::pair<kv::Vec2, kv::Vec2>> blockLines(double side) {
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> coordinate(0.0, side);
  std::vector<std::pair<kv::Vec2, kv::Vec2>> lines;
  for (int i = 0; i < kBlockLines; ++i)
    lines.push_back(
        {{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}});
  return lines;
}

// The pitch of a square grid of count copies over the test drawing.
double gridPitch(int count) {
  return kDrawingSide / std::ceil(std::sqrt(static_cast<double>(count)));
}

kv::Vec2 gridOrigin(int index, int count) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const double pitch = gridPitch(count);
  return {(index % side) * pitch, (index / side) * pitch};
}

std::uint32_t lineDefinition(kv::Document& doc, double side, const std::string& name) {
  kv::EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kv::kStyleNotShownAlone;
  std::vector<std::uint64_t> ids;
  for (auto [a, b] : blockLines(side))
    ids.push_back(doc.store.addLine(a, b, member));
  const std::uint32_t definition = doc.blocks.createDefinitionWithMembers(name, ids);
  doc.blocks.refreshDefinitionBounds(definition, doc);
  return definition;
}

// count instances of a 100-line block on a grid; nested, the lines sit kNestingDepth levels
// down a chain of definitions that each insert the next.
std::unique_ptr<kv::Document> blockDrawing(int count, bool nested) {
  auto doc = std::make_unique<kv::Document>();
  const double side = gridPitch(count) * 0.9;
  std::uint32_t placed = lineDefinition(*doc, side, "LINES");
  for (int level = 1; nested && level < kNestingDepth; ++level) {
    const std::uint32_t outer = doc->blocks.addDefinition("LEVEL" + std::to_string(level), "", {});
    doc->blocks.addNestedInsert(outer, placed, kv::AffineFunction2D{}, "");
    doc->blocks.refreshDefinitionBounds(outer, *doc);
    placed = outer;
  }
  doc->blocks.reserve(0, 0, static_cast<std::uint64_t>(count));
  for (int i = 0; i < count; ++i) {
    doc->blocks.addInstance(placed, kv::AffineFunction2D::translation(gridOrigin(i, count)), 0, 0,
                            "");
  }
  return doc;
}

// The lines of blockDrawing(count) as plain entities.
std::unique_ptr<kv::Document> plainDrawing(int count) {
  auto doc = std::make_unique<kv::Document>();
  const kv::EntityStyle style = doc->defaultEntityStyle();
  const auto lines = blockLines(gridPitch(count) * 0.9);
  for (int i = 0; i < count; ++i) {
    const kv::Vec2 at = gridOrigin(i, count);
    for (auto [a, b] : lines) {
      kv::Vec2 start = a + at;
      kv::Vec2 end = b + at;
      doc->store.addLine(start, end, style);
    }
  }
  return doc;
}

// Pattern hatches in a hatched source: each regenerates its segments on every draw.
constexpr int kSourceHatches = 10;

// A host whose registry places a 100-line source in an array of count x count cells; hatched,
// the source also holds kSourceHatches pattern hatches.
struct ReferenceArray {
  ReferenceArray(int count, bool hatched) {
    registry = std::make_shared<kv::XrefRegistry>();
    host.xrefRegistry = registry;
    host.xrefRegistryWeak = registry;
    source = std::make_shared<kv::Document>();
    const kv::EntityStyle style = source->defaultEntityStyle();
    for (auto [a, b] : blockLines(kArrayCell))
      source->store.addLine(a, b, style);
    kv::SurfaceMaterial hatch;
    hatch.kind = kv::kMaterialPatternHatch;
    kv::HatchLineFamily family;
    family.angle = 0.7853981633974483;
    family.offset = {0.0, 4.0};
    hatch.patternLines = {family};
    for (int i = 0; hatched && i < kSourceHatches; ++i) {
      const double x = 80.0 * i;
      source->store.addSurface({{{x, 0}, {x + 70, 0}, {x + 70, 800}, {x, 800}}}, style, hatch);
    }
    kv::XrefPlacement placement;
    placement.source = registry->registerLoadedSource("/nonexistent/source.dwg", source, 1);
    placement.columnCount = static_cast<std::uint16_t>(count);
    placement.rowCount = static_cast<std::uint16_t>(count);
    placement.columnSpacing = {kArrayStep, 0.0};
    placement.rowSpacing = {0.0, kArrayStep};
    placement.key = "array";
    registry->registerPlacement(placement);
  }

  kv::Document host;
  std::shared_ptr<kv::XrefRegistry> registry;
  std::shared_ptr<kv::Document> source;
};

const kv::Document& sharedDrawing(Drawing kind, int count) {
  static std::map<std::pair<int, int>, std::unique_ptr<kv::Document>> documents;
  static std::map<std::pair<int, int>, std::unique_ptr<ReferenceArray>> arrays;
  if (kind == kArray || kind == kHugeArray || kind == kHatchedArray) {
    std::unique_ptr<ReferenceArray>& slot = arrays[{kind == kHatchedArray, count}];
    if (!slot) slot = std::make_unique<ReferenceArray>(count, kind == kHatchedArray);
    return slot->host;
  }
  std::unique_ptr<kv::Document>& slot = documents[{kind, count}];
  if (!slot) slot = kind == kPlain ? plainDrawing(count) : blockDrawing(count, kind == kNested);
  return *slot;
}

// The view of a drawing: the share of the test square's area; for the huge array the four cells
// about the cell corner (30000, 30000); for a small array the share of its own square.
ScreenView viewOf(Drawing kind, int count, double share) {
  if (kind == kHugeArray) {
    const double corner = 30000.0 * kArrayStep - 50.0;
    return {{corner, corner}, kScreenWidth / 1900.0};
  }
  const double arraySide = count * kArrayStep;
  if ((kind == kArray || kind == kHatchedArray) && arraySide < kDrawingSide) {
    const double side = arraySide * std::sqrt(share);
    return {{arraySide * 0.5, arraySide * 0.5}, kScreenHeight / side};
  }
  return screenViewOf(share);
}

void report(benchmark::State& state, const kv::ui::UiRenderer& renderer) {
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cells"] = static_cast<double>(renderer.lastSceneFrame.referenceCellsDrawn);
  state.counters["cells_left_out"] =
      static_cast<double>(renderer.lastSceneFrame.referenceCellsLeftOut);
}

// Arguments: drawing, count (instances, or array cells per side), view area in percent.
void BM_WarmBlockFrame(benchmark::State& state) {
  const auto kind = static_cast<Drawing>(state.range(0));
  const kv::Document& doc = sharedDrawing(kind, static_cast<int>(state.range(1)));
  const ScreenView view =
      viewOf(kind, static_cast<int>(state.range(1)), static_cast<double>(state.range(2)) / 100.0);
  ScreenBenchPainter painter;
  painter.frame(doc, view);
  for (auto _ : state) {
    painter.renderer.invalidateScene();
    painter.frame(doc, view);
  }
  report(state, painter.renderer);
}

// Arguments: drawing, count. A fresh painter each frame, at extents.
void BM_ColdBlockFrame(benchmark::State& state) {
  const auto kind = static_cast<Drawing>(state.range(0));
  const kv::Document& doc = sharedDrawing(kind, static_cast<int>(state.range(1)));
  std::unique_ptr<ScreenBenchPainter> painter;
  for (auto _ : state) {
    state.PauseTiming();
    painter = std::make_unique<ScreenBenchPainter>();
    state.ResumeTiming();
    painter->frame(doc, viewOf(kind, static_cast<int>(state.range(1)), 1.0));
  }
  report(state, painter->renderer);
}

// Frames of the drawing of state.range(0) and state.range(1) in the views that viewOf gives.
template <typename ViewOf>
void moveTheView(benchmark::State& state, ViewOf viewOf) {
  ScreenBenchPainter painter;
  painter.moveTheView(
      state, sharedDrawing(static_cast<Drawing>(state.range(0)), static_cast<int>(state.range(1))),
      viewOf);
  report(state, painter.renderer);
}

// Arguments: drawing, count. The view moves by a tenth of its width every frame at extents.
void BM_PanBlockFrame(benchmark::State& state) {
  moveTheView(state, kv::bench::pannedView);
}

// Arguments: drawing, count. Eight frames zooming in by 1.15 each from extents, then again.
void BM_ZoomBlockFrame(benchmark::State& state) {
  moveTheView(state, kv::bench::zoomedView);
}

BENCHMARK(BM_WarmBlockFrame)
    ->ArgsProduct({{kBlocks, kPlain}, {100, 1000, 10000}, {100, 1}})
    ->ArgsProduct({{kNested}, {10000}, {100, 1}})
    ->ArgsProduct({{kArray}, {100}, {100, 1}})
    ->ArgsProduct({{kHugeArray}, {kHugeCount}, {100}})
    ->ArgsProduct({{kHatchedArray, kArray}, {10}, {100}})
    ->ArgNames({"drawing", "count", "view_percent"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdBlockFrame)
    ->ArgsProduct({{kBlocks, kNested, kPlain}, {10000}})
    ->ArgsProduct({{kArray}, {100}})
    ->ArgNames({"drawing", "count"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PanBlockFrame)
    ->ArgsProduct({{kBlocks, kPlain}, {10000}})
    ->ArgsProduct({{kArray}, {100}})
    ->ArgNames({"drawing", "count"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomBlockFrame)
    ->ArgsProduct({{kBlocks, kPlain}, {10000}})
    ->ArgsProduct({{kArray}, {100}})
    ->ArgNames({"drawing", "count"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace kv::bench {

void reportBlockRatios(const RunTimeReporter& reporter) {
  const auto seconds = [&](const std::string& name) { return reporter.secondsOf(name); };
  const auto warm = [&](int drawing, int count, int view) {
    return seconds("BM_WarmBlockFrame/drawing:" + std::to_string(drawing) +
                   "/count:" + std::to_string(count) + "/view_percent:" + std::to_string(view));
  };
  const double floor = seconds("BM_CairoFloor/lines:1000000/wide:0/stroke_per_segment:1");
  for (const int count : {100, 1000, 10000}) {
    for (const int view : {100, 1}) {
      const double blocks = warm(kBlocks, count, view);
      const double plain = warm(kPlain, count, view);
      if (blocks <= 0.0 || plain <= 0.0) continue;
      std::printf(
          "%d instances of a 100-line block, warm at %d %%: %.2f ms, plain entities %.2f "
          "ms: %.2fx of them (target 1.3x)\n",
          count, view, blocks * 1e3, plain * 1e3, blocks / plain);
    }
  }
  for (const int view : {100, 1}) {
    const double plain = warm(kPlain, 10000, view);
    const double nested = warm(kNested, 10000, view);
    const double array = warm(kArray, 100, view);
    if (plain > 0.0 && nested > 0.0)
      std::printf("1M components nested 5 deep, warm at %d %%: %.2f ms, %.2fx of plain entities\n",
                  view, nested * 1e3, nested / plain);
    if (plain > 0.0 && array > 0.0)
      std::printf(
          "100 x 100 reference array of 100 lines, warm at %d %%: %.2f ms, %.2fx of plain "
          "entities (at most 4,096 cells a frame)\n",
          view, array * 1e3, array / plain);
  }
  const double extents = warm(kBlocks, 10000, 100);
  const double onePercent = warm(kBlocks, 10000, 1);
  if (extents > 0.0 && onePercent > 0.0)
    std::printf(
        "1M components warm: %.1f ms at extents (target 130), %.1f ms at 1 %% (target 20)\n",
        extents * 1e3, onePercent * 1e3);
  if (extents > 0.0 && floor > 0.0)
    std::printf("1M components at extents: %.2fx of the plain-Cairo floor (%.1f ms)\n",
                extents / floor, floor * 1e3);
  const double huge = warm(kHugeArray, kHugeCount, 100);
  if (huge > 0.0)
    std::printf("65,535 x 65,535 array, four cells in view: %.2f ms (target 5)\n", huge * 1e3);
  const double hatched = warm(kHatchedArray, 10, 100);
  const double bare = warm(kArray, 10, 100);
  if (hatched > 0.0 && bare > 0.0)
    std::printf(
        "10 x 10 reference array with %d pattern hatches a cell, regenerated on each draw "
        "(at most 4,096 segments each), warm: %.2f ms, %.2f ms without them\n",
        kSourceHatches, hatched * 1e3, bare * 1e3);
  // The peer takes a while: only a run that measured the cold block frame asks it.
  if (seconds("BM_ColdBlockFrame/drawing:0/count:10000/iterations:3") <= 0.0) return;
  compareFileToPicture("10,000 instances of a 100-line block", sharedDrawing(kBlocks, 10000),
                       sharedDrawing(kBlocks, 1));
}

}  // namespace kv::bench
