// Canvas picks and crossing boxes on 1,000,000 lines and polylines, against a GEOS STRtree of
// the same segments queried with GEOSDistance and GEOSPreparedIntersects.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "bench/commands/selection/random_linework.h"
#include "bench/support/latency_samples.h"
#include "commands/selection/entity_area_tests.h"
#include "commands/selection/entity_pick.h"
#include "document/document.h"

namespace {

using kv::bench::microseconds;
using kv::bench::percentile;

// One generator with this seed draws the drawing, then the picks, then the boxes, so a change to
// the entity count or to the order of draws also moves every later pick and box.
constexpr std::uint64_t kSeed = 0x5E1EC7ull;
constexpr std::size_t kEntityCount = 1000000;
constexpr std::size_t kPickCount = 10000;
constexpr std::size_t kBoxCount = 10000;
constexpr double kSide = 100000.0;
constexpr double kMaxReach = 100.0;
constexpr double kPickTolerance = 5.0;
constexpr double kMinBoxSide = 50.0;
constexpr double kMaxBoxSide = 1000.0;
// Distances from the two sides may differ in the last bits.
constexpr double kDistanceAgreement = 1e-9;

using Clock = std::chrono::steady_clock;

// Built once by inputs() and shared by both benchmarks. The tree's items are the pointers kept in
// geometries, so a geometry must outlive its use in the tree.
struct Inputs {
  kv::Document document;
  std::vector<kv::Vec2> picks;
  std::vector<kv::Aabb2> boxes;
  GEOSContextHandle_t geos = nullptr;
  GEOSSTRtree* tree = nullptr;
  std::vector<GEOSGeometry*> geometries;
};

// The finished line string takes ownership of the coordinate sequence, which is why the sequence
// is not destroyed here. The caller owns the returned geometry.
GEOSGeometry* lineString(GEOSContextHandle_t geos, const std::vector<kv::Vec2>& points) {
  GEOSCoordSequence* sequence =
      GEOSCoordSeq_create_r(geos, static_cast<unsigned>(points.size()), 2);
  for (std::size_t i = 0; i < points.size(); ++i)
    GEOSCoordSeq_setXY_r(geos, sequence, static_cast<unsigned>(i), points[i].x, points[i].y);
  return GEOSGeom_createLineString_r(geos, sequence);
}

// The store quantises what it is given; GEOS receives the stored points.
Inputs& inputs() {
  // The static initialiser runs on the first call, and later calls return the same object. It
  // stays on the heap until the process ends, so references to it remain valid in every benchmark.
  static Inputs* made = [] {
    auto* in = new Inputs;
    in->geos = GEOS_init_r();
    in->tree = GEOSSTRtree_create_r(in->geos, 10);
    std::mt19937_64 random(kSeed);
    in->geometries.reserve(kEntityCount);
    kv::bench::addRandomLinework(
        in->document, random, kEntityCount, kSide, kMaxReach,
        [in](std::uint64_t, std::span<const kv::Vec2> points) {
          GEOSGeometry* geometry =
              lineString(in->geos, std::vector<kv::Vec2>(points.begin(), points.end()));
          in->geometries.push_back(geometry);
          // The geometry is both the key that gives the bounds and the item stored, so a query
          // hands collect() the geometry pointer itself with no lookup table.
          GEOSSTRtree_insert_r(in->geos, in->tree, geometry, geometry);
        });
    std::uniform_real_distribution<double> coordinate(0.0, kSide);
    std::uniform_real_distribution<double> side(kMinBoxSide, kMaxBoxSide);
    for (std::size_t i = 0; i < kPickCount; ++i)
      in->picks.push_back({coordinate(random), coordinate(random)});
    for (std::size_t i = 0; i < kBoxCount; ++i) {
      const double x = coordinate(random);
      const double y = coordinate(random);
      // The lower corner lies in [0, 100000) and each side is drawn on its own from 50 to 1000, so
      // a box need not be square and may reach past the drawing's edge.
      in->boxes.push_back({x, y, x + side(random), y + side(random)});
    }
    // Both indexes are built by their first query, before anything is timed.
    std::vector<std::uint64_t> warm;
    in->document.store.queryEntitiesInBounds({0, 0, 1, 1}, warm);
    GEOSGeometry* probe = GEOSGeom_createRectangle_r(in->geos, 0, 0, 1, 1);
    // The callback drops the items because only the building of the tree matters here. An STRtree
    // accepts no inserts once it is built, so all geometries must be in before this query.
    GEOSSTRtree_query_r(
        in->geos, in->tree, probe, [](void*, void*) {}, nullptr);
    GEOSGeom_destroy_r(in->geos, probe);
    return in;
  }();
  return *made;
}

// Passed to collect() as userdata. One object serves many queries and keeps its capacity, so it
// must be cleared before each query or the last query's candidates would be tested again.
struct Candidates {
  std::vector<const GEOSGeometry*> found;
};

void collect(void* item, void* userdata) {
  static_cast<Candidates*>(userdata)->found.push_back(static_cast<const GEOSGeometry*>(item));
}

// One pass of each side over the same picks; the picked distances must agree.
void BM_CanvasPick(benchmark::State& state) {
  // Fetched before the loop so that building the million entities and both indexes stays out of
  // the measured pass.
  Inputs& in = inputs();
  std::vector<double> kvTimes(kPickCount);
  std::vector<double> geosTimes(kPickCount);
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    Candidates candidates;
    for (std::size_t i = 0; i < kPickCount; ++i) {
      const kv::Vec2 p = in.picks[i];
      const Clock::time_point start = Clock::now();
      const std::optional<std::uint64_t> picked =
          kv::nearestCanvasEntity(in.document, p, kPickTolerance);
      kvTimes[i] = microseconds(Clock::now() - start);

      const Clock::time_point geosStart = Clock::now();
      // Building and destroying the box and the point counts towards the GEOS time. The box only
      // narrows the search: its corners are about 7.07 units from the pick, so the distance test
      // below must still reject what lies beyond 5.
      GEOSGeometry* box =
          GEOSGeom_createRectangle_r(in.geos, p.x - kPickTolerance, p.y - kPickTolerance,
                                     p.x + kPickTolerance, p.y + kPickTolerance);
      GEOSGeometry* point = GEOSGeom_createPointFromXY_r(in.geos, p.x, p.y);
      candidates.found.clear();
      GEOSSTRtree_query_r(in.geos, in.tree, box, collect, &candidates);
      // Infinity stands for no hit, which lets std::min take the first distance unconditionally
      // and std::isfinite tell later whether anything was found.
      double best = INFINITY;
      for (const GEOSGeometry* geometry : candidates.found) {
        double d = 0.0;
        // GEOSDistance_r returns 1 on success and 0 on an exception, so a failed call never
        // contributes its distance.
        if (GEOSDistance_r(in.geos, point, geometry, &d) == 1 && d <= kPickTolerance)
          best = std::min(best, d);
      }
      GEOSGeom_destroy_r(in.geos, point);
      GEOSGeom_destroy_r(in.geos, box);
      geosTimes[i] = microseconds(Clock::now() - geosStart);

      // Computed after both clocks have stopped. Distances are compared rather than ids, because
      // two entities can lie equally near and each side may then choose a different one.
      const double ours =
          picked ? kv::entityPickDistance(in.document, *picked, p, kPickTolerance) : INFINITY;
      // The presence check comes first, and the subtraction runs only with a pick, so two misses
      // never reach infinity minus infinity, which is NaN.
      if (picked.has_value() != std::isfinite(best) ||
          (picked && std::fabs(ours - best) > kDistanceAgreement)) {
        state.SkipWithError("picked distances differ from GEOS");
        return;
      }
      hits += picked ? 1 : 0;
    }
  }
  const double kvP50 = percentile(kvTimes, 0.5);
  const double kvP99 = percentile(kvTimes, 0.99);
  const double geosP50 = percentile(geosTimes, 0.5);
  const double geosP99 = percentile(geosTimes, 0.99);
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["kv_p50_us"] = kvP50;
  state.counters["kv_p99_us"] = kvP99;
  state.counters["geos_p50_us"] = geosP50;
  state.counters["geos_p99_us"] = geosP99;
  // A ratio of two percentiles, not a percentile of per-pick ratios: 6 us against 2 us gives 3,
  // and values above 1 mean the GEOS side took longer.
  state.counters["geos/kv_p50"] = geosP50 / kvP50;
  state.counters["geos/kv_p99"] = geosP99 / kvP99;
}
// One iteration is already a pass over all 10,000 picks, each timed on its own.
BENCHMARK(BM_CanvasPick)->Iterations(1)->Unit(benchmark::kMillisecond);

// The query then the crossing test on every candidate, against the prepared box on GEOS's
// candidates; the crossing counts must agree.
void BM_CrossingBoxes(benchmark::State& state) {
  Inputs& in = inputs();
  const kv::AffineFunction2D identity;
  std::uint64_t kvHits = 0;
  std::uint64_t geosHits = 0;
  double kvSeconds = 0.0;
  double geosSeconds = 0.0;
  for (auto _ : state) {
    kvHits = 0;
    geosHits = 0;
    std::vector<std::uint64_t> ids;
    // One clock reading spans all boxes, query and test together, unlike the picks, which are
    // timed singly.
    const Clock::time_point start = Clock::now();
    for (const kv::Aabb2& box : in.boxes) {
      // Everything in ids is counted after each query, so the loop relies on the call replacing
      // the previous box's ids instead of appending to them.
      in.document.store.queryEntitiesInBounds(box, ids);
      for (const std::uint64_t id : ids)
        kvHits += kv::entityTouchesBox(in.document, id, box, identity, nullptr) ? 1 : 0;
    }
    kvSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    Candidates candidates;
    const Clock::time_point geosStart = Clock::now();
    for (const kv::Aabb2& box : in.boxes) {
      GEOSGeometry* rectangle =
          GEOSGeom_createRectangle_r(in.geos, box.minX, box.minY, box.maxX, box.maxY);
      // Prepared once per box and reused for each candidate. It refers to the rectangle without
      // owning it, so it must be destroyed before the rectangle is.
      const GEOSPreparedGeometry* prepared = GEOSPrepare_r(in.geos, rectangle);
      candidates.found.clear();
      GEOSSTRtree_query_r(in.geos, in.tree, rectangle, collect, &candidates);
      // The predicate returns 1 for true, 0 for false and 2 on an exception. Comparing with 1
      // keeps an exception from being added as two hits.
      for (const GEOSGeometry* geometry : candidates.found)
        geosHits += GEOSPreparedIntersects_r(in.geos, prepared, geometry) == 1 ? 1 : 0;
      GEOSPreparedGeom_destroy_r(in.geos, prepared);
      GEOSGeom_destroy_r(in.geos, rectangle);
    }
    geosSeconds = std::chrono::duration<double>(Clock::now() - geosStart).count();
    // The totals over all boxes are compared, after both times have been taken.
    if (kvHits != geosHits) {
      state.SkipWithError("crossing counts differ from GEOS");
      return;
    }
  }
  state.counters["hits"] = static_cast<double>(kvHits);
  state.counters["kv_hits_per_s"] = static_cast<double>(kvHits) / kvSeconds;
  state.counters["geos_hits_per_s"] = static_cast<double>(geosHits) / geosSeconds;
  // The hit counts are equal by now, so they cancel out of the two rates and only the times
  // remain: 1 s against 4 s gives 4.
  state.counters["kv/geos_rate"] = geosSeconds / kvSeconds;
}
BENCHMARK(BM_CrossingBoxes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
