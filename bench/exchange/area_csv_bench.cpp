// The area report's analysis on 100,000 lines, 25,000 separate rectangles whose sides share
// their ends, drawn in shuffled order: collectClosedRegions stitching them, beside Shapely's
// polygonize with areas on the same segments (python3-shapely). Both must find 25,000 regions
// with the same total area.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/python_peer.h"
#include "document/document.h"
#include "exchange/area_csv/area_regions.h"

namespace {

// Times the search for closed regions on a shuffled set of rectangle sides, then a Python peer on
// the same segments. Both benchmarks call the same seeded generator, so they get identical input
// in identical order. The first one leaves its total area in a global that the second passes to
// the peer script, so it has to run first; registration order sees to that, and the peer is
// skipped with an error when a filter leaves the first one out.
constexpr int kRectangles = 25000;
constexpr double kPitch = 20.0;

struct Segment {
  kv::Vec2 a;
  kv::Vec2 b;
};

std::vector<Segment> shuffledRectangleSides() {
  // The fixed seed drives both the sizes and the shuffle, so each call returns the same list.
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> size(2.0, 18.0);
  // 159 rectangles per row. Rectangle 160 is in column 1 of row 1, at (20, 20). Sides stay below
  // 18 on a pitch of 20, so neighbours never touch.
  const int perRow = static_cast<int>(std::ceil(std::sqrt(kRectangles)));
  std::vector<Segment> sides;
  for (int i = 0; i < kRectangles; ++i) {
    const double x = (i % perRow) * kPitch;
    const double y = (i / perRow) * kPitch;
    const double w = size(random);
    const double h = size(random);
    // The sides run round the rectangle, and each shared corner comes from the same expression, so
    // the ends that meet are equal to the last bit.
    sides.push_back({{x, y}, {x + w, y}});
    sides.push_back({{x + w, y}, {x + w, y + h}});
    sides.push_back({{x + w, y + h}, {x, y + h}});
    sides.push_back({{x, y + h}, {x, y}});
  }
  std::shuffle(sides.begin(), sides.end(), random);
  return sides;
}

// Zero means that no analysis has passed its check yet.
double expectedArea = 0.0;

void BM_CollectClosedRegions(benchmark::State& state) {
  kv::Document document;
  const std::uint32_t layer = *document.layers.ensureLayer("Rooms");
  kv::EntityStyle style = document.defaultEntityStyle();
  // The lines and the options below must name the same layer.
  style.layerId = static_cast<std::int32_t>(layer);
  for (Segment side : shuffledRectangleSides())
    document.store.addLine(side.a, side.b, style);
  kv::AreaCsvOptions options;
  options.layerId = layer;
  kv::AreaReport report;
  for (auto _ : state)
    report = kv::collectClosedRegions(document, options);
  // Checked after the timing, on the last report. A wrong result shows as an error instead of a
  // time, and the area is not handed on to the peer.
  if (report.regions.size() != kRectangles || report.unmatchedEdges != 0) {
    state.SkipWithError("unexpected region count");
    return;
  }
  expectedArea = report.totalArea;
  state.counters["regions"] = static_cast<double>(report.regions.size());
  state.counters["total_area"] = report.totalArea;
  // Counted in segments, four per rectangle, as for the peer, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * 4 * kRectangles);
}
BENCHMARK(BM_CollectClosedRegions)->Unit(benchmark::kMillisecond);

void BM_ShapelyPolygonizePeer(benchmark::State& state) {
  std::string input;
  for (const Segment& side : shuffledRectangleSides()) {
    for (const double value : {side.a.x, side.a.y, side.b.x, side.b.y}) {
      char bytes[sizeof value];
      // Raw doubles in the machine's own byte order, 32 bytes per segment in the order a.x, a.y,
      // b.x, b.y. The script has to read the same layout.
      std::memcpy(bytes, &value, sizeof value);
      input.append(bytes, sizeof value);
    }
  }
  if (expectedArea <= 0.0) {
    state.SkipWithError("our analysis did not run first");
    return;
  }
  char area[32];
  // to_chars writes the shortest text that reads back as the same double, so no digits are lost on
  // the way. It adds no terminating zero, hence the string is built from the two pointers.
  const std::string areaText(area, std::to_chars(area, area + sizeof area, expectedArea).ptr);
  for (auto _ : state) {
    const auto measured =
        kv::bench::runPythonPeer(KV_BENCH_EXCHANGE_SOURCES "/area_shapely.py",
                                 {"segments.bin", areaText}, {{"segments.bin", input}});
    if (!measured || measured->items != kRectangles) {
      state.SkipWithError("Shapely peer did not run or found other regions (python3-shapely?)");
      return;
    }
    // The time is the one the peer reports, not the length of this call. It counts only because
    // the registration asks for manual time.
    state.SetIterationTime(measured->seconds);
  }
  state.SetItemsProcessed(state.iterations() * 4 * kRectangles);
}
BENCHMARK(BM_ShapelyPolygonizePeer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
