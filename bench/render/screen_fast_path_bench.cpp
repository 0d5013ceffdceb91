// The fast screen painters of native entities and imported leaves at 1920 x 1080 on one core,
// warm at extents and at 1 % of the area and cold (a fresh painter), against the road the frame
// took before them: the shared scene renderer through the screen's back end. Three drawings:
// random lines (10,000 to 1,000,000); a mixed drawing of lines, 8-point polylines, curves, 10 %
// texts and 1 % pattern hatches; and a million imported line leaves, whose floor is the store's
// own visit of the same view with an empty visitor.
#include "bench/render/screen_fast_path.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/dwg/synthetic_staging_drawing.h"
#include "bench/render/file_to_picture.h"
#include "bench/render/screen_bench_painter.h"
#include "bench/support/random_segments.h"
#include "core/hatch/hatch_families.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "render/view/ui_renderer.h"

namespace {

using kv::bench::kDrawingSide;
using kv::bench::kScreenHeight;
using kv::bench::kScreenWidth;
using kv::bench::ScreenBenchPainter;
using kv::bench::ScreenView;
using kv::bench::screenViewOf;

// Fixed, so each run measures the same drawings. lineDrawing and leafDrawing pass it to
// randomSegments with the same side, so for equal counts they hold the same segments, once as
// native entities and once as imported leaves.
constexpr std::uint64_t kSeed = 0xFA57ull;

// The values are part of the benchmark names: reportFastPathRatios looks up "/road:0" and
// "/road:1" as text, so renumbering them makes its lookups miss or swap the roads.
enum Road : int { kFast = 0, kStandIn = 1 };
// The values appear in the looked-up names ("drawing:2" for the leaves) and index kNames in
// reportFastPathRatios, so the order here and there must agree.
enum Drawing : int { kLines = 0, kMixed = 1, kLeaves = 2 };

std::unique_ptr<kv::Document> lineDrawing(std::size_t count) {
  auto doc = std::make_unique<kv::Document>();
  const kv::EntityStyle style = doc->defaultEntityStyle();
  for (const kv::bench::RandomSegment& s : kv::bench::randomSegments(count, kDrawingSide, kSeed)) {
    kv::Vec2 a = s.a;
    kv::Vec2 b = s.b;
    doc->store.addLine(a, b, style);
  }
  return doc;
}

// Of every 100 entities: 10 texts, 1 pattern hatch, and of the rest in turn a line, an 8-point
// polyline and a 16-point curve.
std::unique_ptr<kv::Document> mixedDrawing(std::size_t count) {
  auto doc = std::make_unique<kv::Document>();
  const kv::EntityStyle style = doc->defaultEntityStyle();
  // The count goes into the seed, so a smaller mixed drawing is not the beginning of a larger one.
  std::mt19937_64 random(kSeed + count);
  std::uniform_real_distribution<double> coordinate(0.0, kDrawingSide);
  // Small against the square: at extents the scale is 1080 / 100000 = 0.0108 pixels a unit, so 40
  // units are about 0.4 pixel; at 1 % of the area they are about 4.3.
  std::uniform_real_distribution<double> reach(-40.0, 40.0);
  kv::SurfaceMaterial hatch;
  hatch.kind = kv::kMaterialPatternHatch;
  kv::HatchLineFamily family;
  family.angle = 0.7853981633974483;
  family.offset = {0.0, 4.0};
  hatch.patternLines = {family};
  for (std::size_t i = 0; i < count; ++i) {
    kv::Vec2 at{coordinate(random), coordinate(random)};
    // The remainder fixes the mix: 0 to 9 are texts, 10 is the hatch, and 11 to 99 split by their
    // remainder modulo 3 into 30 lines, 29 curves and 30 polylines. A drawing of one entity has
    // only i = 0, a text.
    const std::size_t pick = i % 100;
    if (pick < 10) {
      // Labels repeat: only i with i % 100 below 10 come here, so i % 1000 gives at most 100
      // different strings however large the drawing is.
      doc->store.addText(at, "ROOM " + std::to_string(i % 1000), 6.0, 0.0, style, "", 0, 0.0, 1.2);
    } else if (pick == 10) {
      doc->store.addSurface({{at, {at.x + 60, at.y}, {at.x + 60, at.y + 40}, {at.x, at.y + 40}}},
                            style, hatch);
    } else if (pick % 3 == 0) {
      kv::Vec2 end{at.x + reach(random), at.y + reach(random)};
      doc->store.addLine(at, end, style);
    } else {
      const bool curve = pick % 3 == 1;
      std::vector<kv::Vec2> points;
      // Points advance 5 units in x, so a curve spans 75 units and a polyline 35. The curve
      // follows a sine up to k * 0.4 = 6, just short of a full wave, and draws no random numbers;
      // each polyline point takes its own offset from at.y, not from the point before, which makes
      // a zigzag.
      for (int k = 0; k < (curve ? 16 : 8); ++k)
        points.push_back(
            {at.x + 5.0 * k, at.y + (curve ? 8.0 * std::sin(k * 0.4) : reach(random))});
      doc->store.addPath(points, false, curve ? kv::EntityKind::kCurve : kv::EntityKind::kPolyline,
                         style);
    }
  }
  return doc;
}

// Imported model-space lines only, as many as asked.
std::unique_ptr<kv::Document> leafDrawing(std::size_t count) {
  kv::DwgStagingDocument staged;
  staged.sourceHash = kv::bench::nextSyntheticSourceHash();
  staged.layers.resize(1);
  staged.entities.reserve(count);
  for (const kv::bench::RandomSegment& s : kv::bench::randomSegments(count, kDrawingSide, kSeed)) {
    kv::DwgStagedEntity line;
    line.type = 1;
    line.ownerDefinition = -1;
    // Read before the push_back below, so the handles run from 1 to count, each used once and none
    // zero.
    line.numericHandle = staged.entities.size() + 1;
    line.firstPoint = s.a;
    line.secondPoint = s.b;
    staged.entities.push_back(std::move(line));
  }
  auto doc = std::make_unique<kv::Document>();
  // Must be built before staged is moved from in the next statement, as it takes its length from
  // staged.layers.
  std::vector<std::uint32_t> layers(staged.layers.size(), 0);
  // A set semanticStore is also what Painter::standIn tests to choose leaves over native entities.
  doc->semanticStore =
      kv::DwgSemanticStore::create(std::move(staged), std::move(layers), nullptr, {});
  return doc;
}

// A new Drawing value needs a case here: sharedDrawing dereferences the result, and the null at
// the end is reached only by a value outside the enum.
std::unique_ptr<kv::Document> makeDrawing(Drawing kind, std::size_t count) {
  switch (kind) {
    case kLines:
      return lineDrawing(count);
    case kMixed:
      return mixedDrawing(count);
    case kLeaves:
      return leafDrawing(count);
  }
  return nullptr;
}

// Builds a drawing on first request and keeps it until the program ends. The library may call a
// benchmark function several times while it settles on an iteration count, and this saves
// rebuilding a million entities each time. Map nodes do not move, so a returned reference stays
// valid when other drawings are added.
kv::Document& sharedDrawing(Drawing kind, std::size_t count) {
  static std::map<std::pair<int, std::size_t>, std::unique_ptr<kv::Document>> made;
  std::unique_ptr<kv::Document>& slot = made[{kind, count}];
  if (!slot) slot = makeDrawing(kind, count);
  return *slot;
}

// The screen painter on either road: the fast painters, or the shared renderer they replaced.
class Painter {
 public:
  void frame(const kv::Document& doc, const ScreenView& view, Road road) {
    if (road == kFast) {
      screen.frame(doc, view);
    } else {
      // frameWith gives this road the same clear, clip and flush as the fast one, so the two times
      // differ only by how the content is painted.
      screen.frameWith(doc, [&] { standIn(doc, view); });
    }
  }

  ScreenBenchPainter screen;

 private:
  // What the frame did for a drawing's own entities and imported leaves before the painters.
  void standIn(const kv::Document& doc, const ScreenView& view) {
    const kv::ui::Layout& layout = screen.layout;
    const kv::ui::SceneViewMapping mapping(layout.canvas, view.centre, view.scale);
    kv::render::FrameInfo frame;
    // The world box of the canvas. At extents it is 1920 / 0.0108, about 177,778 units wide, more
    // than the square; the 1 % view has scale 0.108 and shows about 17,778 x 10,000 units, as the
    // share sets the height and the window is wider.
    frame.viewRect = mapping.viewBox(layout.canvas);
    frame.viewportWidth = layout.canvas.width();
    frame.viewportHeight = layout.canvas.height();
    frame.unitsPerPixel = 1.0 / view.scale;
    frame.pixelRatio = 1.0;
    kv::render::SceneRenderOptions options;
    options.passWeight = 0.0;
    options.drawHatchPatterns = 1;
    options.drawTexts = 1;
    options.hatchSegmentCap = 8192;
    // Exactly one of these two is on. The drawings here hold either native entities or imported
    // leaves, not both.
    options.drawNativeEntities = doc.semanticStore ? 0 : 1;
    options.drawSemanticLeaves = doc.semanticStore ? 1 : 0;
    kv::render::CallbackRenderBackend backend = screen.renderer.makeSceneBackend(mapping);
    screen.renderer.sceneRenderer.render(doc, frame, backend, options);
  }
};

void report(benchmark::State& state) {
  // A rate counter is divided by the measured time: 50 iterations in 2 seconds show as 25.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: drawing, entity count, road, view area in percent.
void BM_WarmScreenPath(benchmark::State& state) {
  const kv::Document& doc =
      sharedDrawing(static_cast<Drawing>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  const auto road = static_cast<Road>(state.range(2));
  const ScreenView view = screenViewOf(static_cast<double>(state.range(3)) / 100.0);
  Painter painter;
  // Untimed first frame, so that what a painter sets up once is not charged to the loop.
  painter.frame(doc, view, road);
  for (auto _ : state) {
    // The view and drawing do not change between iterations, so without this a frame could reuse
    // the content of the one before and the loop would time a copy. Both roads pay for the call.
    painter.screen.renderer.invalidateScene();
    painter.frame(doc, view, road);
  }
  report(state);
}

// Arguments: drawing, entity count, road. A fresh painter each frame, at extents.
void BM_ColdScreenPath(benchmark::State& state) {
  // The drawing is shared between iterations and runs; only the painter is new, so cold here means
  // a cold painter, not a cold document.
  const kv::Document& doc =
      sharedDrawing(static_cast<Drawing>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  const auto road = static_cast<Road>(state.range(2));
  for (auto _ : state) {
    state.PauseTiming();
    auto painter = std::make_unique<Painter>();
    state.ResumeTiming();
    painter->frame(doc, screenViewOf(1.0), road);
    // The painter is destroyed with the clock stopped, so neither its setup nor its teardown
    // counts. The clock must run again before the iteration ends, because the next one begins by
    // pausing it.
    state.PauseTiming();
    painter.reset();
    state.ResumeTiming();
  }
  report(state);
}

// Argument: view area in percent. The store's visit of a million leaves, nothing drawn.
void BM_LeafVisitFloor(benchmark::State& state) {
  const kv::Document& doc = sharedDrawing(kLeaves, 1000000);
  const ScreenView view = screenViewOf(static_cast<double>(state.range(0)) / 100.0);
  const kv::ui::SceneViewMapping mapping({0, 0, kScreenWidth, kScreenHeight}, view.centre,
                                         view.scale);
  // The same canvas and view give the same box as in Painter::standIn, so the floor covers the
  // area the painters draw.
  const kv::Aabb2 box = mapping.viewBox({0, 0, kScreenWidth, kScreenHeight});
  std::uint64_t leaves = 0;
  for (auto _ : state) {
    // Reset for each visit, so the counter reports the leaves of one frame and not the sum over
    // all iterations.
    leaves = 0;
    doc.semanticStore->visitVisiblePartitioned(
        box, [&leaves](const kv::DwgSemanticLeafView&) { ++leaves; }, 0.0, false, false);
  }
  state.counters["leaves"] = static_cast<double>(leaves);
  report(state);
}

// Gives 12 + 12 + 4 = 28 runs. The argument names and their order build the names that
// reportFastPathRatios spells out, such as
// "BM_WarmScreenPath/drawing:0/count:10000/road:0/view_percent:100"; change both together.
BENCHMARK(BM_WarmScreenPath)
    ->ArgsProduct({{kLines}, {10000, 100000, 1000000}, {kFast, kStandIn}, {100, 1}})
    ->ArgsProduct({{kMixed}, {10000, 100000, 1000000}, {kFast, kStandIn}, {100, 1}})
    ->ArgsProduct({{kLeaves}, {1000000}, {kFast, kStandIn}, {100, 1}})
    ->ArgNames({"drawing", "count", "road", "view_percent"})
    ->Unit(benchmark::kMillisecond);
// The fixed iteration count adds "/iterations:3" to the name, which the report's lookups include.
// It also bounds the untimed painter setups, which the library would otherwise repeat until enough
// time was measured.
BENCHMARK(BM_ColdScreenPath)
    ->ArgsProduct({{kMixed}, {100000}, {kFast, kStandIn}})
    ->ArgsProduct({{kLeaves}, {1000000}, {kFast, kStandIn}})
    ->ArgNames({"drawing", "count", "road"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LeafVisitFloor)
    ->Arg(100)
    ->Arg(1)
    ->ArgName("view_percent")
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace kv::bench {

// Reads the finished times by benchmark name and treats zero or less as not measured, so a
// filtered run prints only the ratios whose two sides it has.
void reportFastPathRatios(const RunTimeReporter& reporter) {
  const auto seconds = [&](const std::string& name) { return reporter.secondsOf(name); };
  static const char* const kNames[] = {"random lines", "mixed drawing", "imported line leaves"};
  for (int drawing : {kLines, kMixed, kLeaves}) {
    for (const char* count : {"10000", "100000", "1000000"}) {
      for (const char* view : {"100", "1"}) {
        const std::string prefix =
            "BM_WarmScreenPath/drawing:" + std::to_string(drawing) + "/count:" + count + "/road:";
        const std::string suffix = std::string("/view_percent:") + view;
        const double fast = seconds(prefix + "0" + suffix);
        const double standIn = seconds(prefix + "1" + suffix);
        // Skips the smaller leaf counts, which are not registered, and keeps the division below
        // from a zero divisor.
        if (fast <= 0.0 || standIn <= 0.0) continue;
        std::printf("%s %s, warm at %s %%: fast %.2f ms, stand-in %.2f ms: %.2fx faster\n", count,
                    kNames[drawing], view, fast * 1e3, standIn * 1e3, standIn / fast);
      }
    }
  }
  // Here the fast time is the numerator, unlike the speed-up above: 13 ms over a 10 ms visit gives
  // 1.30x, and lower is better.
  for (const char* view : {"100", "1"}) {
    const double fast = seconds(
        std::string("BM_WarmScreenPath/drawing:2/count:1000000/road:0/view_percent:") + view);
    const double floor = seconds(std::string("BM_LeafVisitFloor/view_percent:") + view);
    if (fast > 0.0 && floor > 0.0) {
      std::printf(
          "1M leaves at %s %%: painter %.2f ms, visit floor %.2f ms: %.2fx of it (target 1.3x)\n",
          view, fast * 1e3, floor * 1e3, fast / floor);
    }
  }
  const double extents =
      seconds("BM_WarmScreenPath/drawing:0/count:1000000/road:0/view_percent:100");
  const double onePercent =
      seconds("BM_WarmScreenPath/drawing:0/count:1000000/road:0/view_percent:1");
  if (extents > 0.0 && onePercent > 0.0) {
    std::printf("1M lines warm: %.1f ms at extents (target 100), %.1f ms at 1 %% (target 15)\n",
                extents * 1e3, onePercent * 1e3);
  }
  for (int road : {kFast, kStandIn}) {
    const double cold = seconds(
        "BM_ColdScreenPath/drawing:1/count:100000/road:" + std::to_string(road) + "/iterations:3");
    if (cold > 0.0)
      std::printf("100000 mixed drawing, cold frame (%s): %.2f ms\n",
                  road == kFast ? "fast" : "stand-in", cold * 1e3);
  }
  // The peer takes a while: only a run that measured the cold mixed frame asks it.
  if (seconds("BM_ColdScreenPath/drawing:1/count:100000/road:0/iterations:3") <= 0.0) return;
  // The cold benchmark that the check above requires has already built the large drawing, so it
  // comes from the cache; the second one holds a single text.
  compareFileToPicture("100000 mixed drawing", sharedDrawing(kMixed, 100000),
                       sharedDrawing(kMixed, 1));
}

}  // namespace kv::bench
