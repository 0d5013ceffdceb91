// The shadow union beside GEOS's unary union on the same pieces (each piece a polygon of one
// GEOMETRYCOLLECTION, then GEOSUnaryUnion_r and GEOSArea_r): a street grid of 2,000 octagonal
// buildings, 300 overlapping footprints in one cluster, and one comb-shaped footprint of about
// 10,000 edges at a low sun, teeth along y and along x. Areas are compared before timing.
// Then the whole pipeline, computeSolarShadows, cold at 1k, 8k and 65k charged edges, and a
// cache hit.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "compute/solar/shadow_projection.h"
#include "compute/solar/solar_cache.h"
#include "compute/solar_shadow/shadow_pipeline.h"
#include "document/document.h"

namespace {

using Clock = std::chrono::steady_clock;
using Pieces = std::vector<kv::SolarFootprint>;

constexpr double kPi = 3.141592653589793;
// With a fixed seed overlappingCluster draws the same scene in each run, so timings can be
// compared between runs.
constexpr std::uint64_t kSeed = 90;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Vertices sit at 22.5, 67.5, ... 337.5 degrees, counter-clockwise, and the first one is not
// repeated at the end. The half step puts four of the eight edges parallel to the axes.
std::vector<kv::Vec2> octagon(kv::Vec2 centre, double radius) {
  std::vector<kv::Vec2> ring;
  for (int i = 0; i < 8; ++i) {
    const double angle = kPi / 8.0 + i * kPi / 4.0;
    ring.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return ring;
}

// The shadow of a convex prism: the hull of its base and the base moved by the offset.
std::vector<kv::Vec2> sweptHull(const std::vector<kv::Vec2>& base, kv::Vec2 offset) {
  std::vector<kv::Vec2> points = base;
  for (const kv::Vec2 p : base)
    points.push_back(p + offset);
  // The monotone chain below needs points from left to right, with ties in x broken by y; in
  // another order its turn test would drop true corners.
  std::sort(points.begin(), points.end(),
            [](kv::Vec2 a, kv::Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<kv::Vec2> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A right turn or a straight run (cross product <= 0) drops the middle point, so the hull
    // keeps only strict left turns, and a duplicate point disappears too.
    while (k >= 2 && kv::cross(hull[k - 1] - hull[k - 2], points[i] - hull[k - 2]) <= 0)
      --k;
    hull[k++] = points[i];
  }
  // The upper chain runs back from the second-last point, because the rightmost one already ends
  // the lower chain. Setting lower to k + 1 stops the pops from eating into the finished lower
  // chain.
  for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && kv::cross(hull[k - 1] - hull[k - 2], points[i - 1] - hull[k - 2]) <= 0)
      --k;
    hull[k++] = points[i - 1];
  }
  // The upper pass ends by pushing points[0] a second time; the last entry is cut because rings
  // here are stored open.
  hull.resize(k - 1);
  return hull;
}

// 50 buildings per street, 40 streets: each building's octagon and its shadow hull. Shadows
// reach the next building along the street but not the next street, so each street is one
// cluster. (Six pieces per side, as the projection makes them, would exceed the edge budget.)
Pieces streetGrid() {
  Pieces pieces;
  // This is the shift for a height of 20 under the sun used by the pipeline benchmarks below: its
  // length is about 23.8 = 20 / tan(40 degrees), pointing away from azimuth 131.3.
  const kv::Vec2 offset{-17.9, 15.7};
  for (int street = 0; street < 40; ++street) {
    for (int house = 0; house < 50; ++house) {
      // Radii cycle through 8.0, 8.7 and 9.4, and odd streets are shifted by 3.7. A shadow ends at
      // most 9.4 + 15.7 = 25.1 above its street line, short of 60 - 9.4 = 50.6 where the next
      // street's buildings can begin.
      const std::vector<kv::Vec2> base =
          octagon({house * 20.0 + (street % 2) * 3.7, street * 60.0}, 8.0 + (house % 3) * 0.7);
      pieces.push_back({{base}, 20.0});
      // The hull of an octagon and its shifted copy has 10 corners, so a building brings 8 + 10 =
      // 18 vertices and the 2,000 buildings 36,000, below the 65,535 passed to the union.
      pieces.push_back({{sweptHull(base, offset)}, 20.0});
    }
  }
  return pieces;
}

Pieces overlappingCluster() {
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> position(0.0, 200.0);
  std::uniform_real_distribution<double> radius(10.0, 25.0);
  Pieces pieces;
  for (int i = 0; i < 300; ++i) {
    // x and y are drawn in statements of their own, ahead of the radius. Inside the octagon call
    // the order of the argument draws would be unspecified, and the scene could change with the
    // compiler.
    const double x = position(random);
    const double y = position(random);
    pieces.push_back({{octagon({x, y}, radius(random))}, 10.0});
  }
  return pieces;
}

// 2,499 teeth of width 2 on a spine: 9,998 edges. Teeth run along y, or along x when turned.
kv::SolarFootprint comb(bool turned) {
  std::vector<kv::Vec2> ring;
  constexpr int kTeeth = 2499;
  const auto place = [&](double x, double y) {
    ring.push_back(turned ? kv::Vec2{y, x} : kv::Vec2{x, y});
  };
  place(0, 0);
  place(kTeeth * 4.0 - 2.0, 0);
  // Teeth are walked from right to left along the top. Tooth t spans x from 4t to 4t + 2 and rises
  // to 50; the gap to its left has its floor at 10. The last tooth, 2498, has its right side at
  // 9,994, the corner placed just before the loop.
  for (int tooth = kTeeth - 1; tooth >= 0; --tooth) {
    const double right = tooth * 4.0 + 2.0;
    place(right, 50.0);
    place(right - 2.0, 50.0);
    // Tooth 0 has no gap to its left: the ring closes from (0, 50) straight down to (0, 0).
    if (tooth > 0) {
      place(right - 2.0, 10.0);
      place(right - 4.0, 10.0);
    }
  }
  // Swapping x and y mirrors the outline and turns it clockwise; reversing the order makes it
  // counter-clockwise again, like the unturned comb.
  if (turned) std::reverse(ring.begin(), ring.end());
  return {{ring}, 3.0};
}

Pieces combPieces(bool turned) {
  const std::vector<kv::SolarFootprint> footprints{comb(turned)};
  Pieces pieces;
  // The returned optional holds a message on failure. The pieces are then emptied, which
  // runBesideGeos takes as the sign to skip the benchmark.
  const std::optional<std::string> failure =
      kv::projectSolarShadowPieces(footprints, 120.0, 12.0, 65535, {}, pieces);
  if (failure) pieces.clear();
  return pieces;
}

// Shoelace sum over the loops: the unit square gives 0 + 1 + 1 + 0 = 2, halved to 1. Areas are
// signed, so a hole is subtracted only if it is wound against the outer rings.
double shadowArea(const kv::PreparedShadow& shadow) {
  double twice = 0.0;
  for (const std::vector<kv::Vec2>& ring : shadow.loops) {
    for (std::size_t i = 0; i < ring.size(); ++i)
      twice += kv::cross(ring[i], ring[(i + 1) % ring.size()]);
  }
  return twice * 0.5;
}

// Holds the pieces as one GEOS collection, built once before the timed loop so that conversion is
// not charged to GEOS. It owns the context and the collection, and copying is deleted because two
// owners would destroy them twice.
class GeosPieces {
 public:
  explicit GeosPieces(const Pieces& pieces) : handle_(GEOS_init_r()) {
    std::vector<GEOSGeometry*> polygons;
    for (const kv::SolarFootprint& piece : pieces) {
      // Only the first loop is converted, so a piece with holes would lose them here.
      const std::vector<kv::Vec2>& ring = piece.loops[0];
      // GEOS wants closed rings: one extra coordinate is reserved, and the modulo below fills it
      // with the first vertex again.
      GEOSCoordSequence* sequence =
          GEOSCoordSeq_create_r(handle_, static_cast<unsigned>(ring.size() + 1), 2);
      for (std::size_t i = 0; i <= ring.size(); ++i) {
        const kv::Vec2 p = ring[i % ring.size()];
        GEOSCoordSeq_setXY_r(handle_, sequence, static_cast<unsigned>(i), p.x, p.y);
      }
      // Ownership moves upward: the ring takes the sequence, the polygon the ring and the
      // collection the polygons. The destructor therefore frees just the collection, and does so
      // before the context it was made in.
      polygons.push_back(GEOSGeom_createPolygon_r(
          handle_, GEOSGeom_createLinearRing_r(handle_, sequence), nullptr, 0));
    }
    collection_ = GEOSGeom_createCollection_r(handle_, GEOS_GEOMETRYCOLLECTION, polygons.data(),
                                              static_cast<unsigned>(polygons.size()));
  }
  ~GeosPieces() {
    GEOSGeom_destroy_r(handle_, collection_);
    GEOS_finish_r(handle_);
  }
  GeosPieces(const GeosPieces&) = delete;
  GeosPieces& operator=(const GeosPieces&) = delete;

  double unionArea() const {
    GEOSGeometry* unioned = GEOSUnaryUnion_r(handle_, collection_);
    double area = -1.0;
    GEOSArea_r(handle_, unioned, &area);
    // Each call makes a new union geometry, which has to be freed here or memory would grow with
    // the iterations.
    GEOSGeom_destroy_r(handle_, unioned);
    return area;
  }

 private:
  GEOSContextHandle_t handle_;
  GEOSGeometry* collection_ = nullptr;
};

void runBesideGeos(benchmark::State& state, const Pieces& pieces) {
  if (pieces.empty()) {
    state.SkipWithError("the scene's pieces could not be projected");
    return;
  }
  const GeosPieces geos(pieces);
  const kv::PreparedShadow check = kv::unionShadowPolygons(pieces, 0, 65535);
  if (!check.ok) {
    state.SkipWithError(("our union refused: " + check.message).c_str());
    return;
  }
  const double ours = shadowArea(check);
  const double theirs = geos.unionArea();
  // The tolerance is relative: at an area of 1,000,000 a difference up to 0.001 passes.
  if (std::fabs(ours - theirs) > 1e-9 * std::fabs(theirs)) {
    state.SkipWithError(
        ("areas differ: " + std::to_string(ours) + " against GEOS " + std::to_string(theirs))
            .c_str());
    return;
  }
  // Both sides run in the same iteration, so the time the library reports is their sum; these two
  // totals give each side's share through the counters.
  double kvSeconds = 0.0;
  double geosSeconds = 0.0;
  std::size_t rings = 0;
  for (auto _ : state) {
    const Clock::time_point kvStart = Clock::now();
    const kv::PreparedShadow shadow = kv::unionShadowPolygons(pieces, 0, 65535);
    kvSeconds += seconds(Clock::now() - kvStart);
    rings = shadow.loops.size();
    const Clock::time_point geosStart = Clock::now();
    benchmark::DoNotOptimize(geos.unionArea());
    geosSeconds += seconds(Clock::now() - geosStart);
  }
  std::size_t vertices = 0;
  for (const kv::SolarFootprint& piece : pieces)
    vertices += piece.loops[0].size();
  const double runs = static_cast<double>(state.iterations());
  state.counters["piece_vertices"] = static_cast<double>(vertices);
  state.counters["rings"] = static_cast<double>(rings);
  state.counters["area"] = ours;
  state.counters["kv_ms"] = kvSeconds / runs * 1e3;
  state.counters["geos_ms"] = geosSeconds / runs * 1e3;
  // Above 1 means GEOS took longer: 300 ms against 100 ms gives 3.
  state.counters["geos/kv_time"] = geosSeconds / kvSeconds;
}

void BM_StreetGridBesideGeos(benchmark::State& state) {
  runBesideGeos(state, streetGrid());
}
BENCHMARK(BM_StreetGridBesideGeos)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OverlappingClusterBesideGeos(benchmark::State& state) {
  runBesideGeos(state, overlappingCluster());
}
BENCHMARK(BM_OverlappingClusterBesideGeos)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CombAtLowSunBesideGeos(benchmark::State& state) {
  runBesideGeos(state, combPieces(state.range(0) != 0));
}
BENCHMARK(BM_CombAtLowSunBesideGeos)
    ->ArgName("teeth_along_x")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Octagonal towers along streets; each costs 48 edges of the budget at this sun.
kv::Document towers(int count) {
  kv::Document document;
  for (int i = 0; i < count; ++i) {
    // Integer division starts a new street every 50 towers: tower 120 stands at x = 20 * 20 = 400
    // and y = 2 * 60 = 120.
    const std::vector<kv::Vec2> ring = octagon({(i % 50) * 20.0, (i / 50) * 60.0}, 8.0);
    document.solarHeights[document.store.addPath(ring, true, kv::EntityKind::kPolyline,
                                                 document.defaultEntityStyle())] = 20.0;
  }
  return document;
}

void BM_ComputeSolarShadowsCold(benchmark::State& state) {
  const kv::Document document = towers(static_cast<int>(state.range(0)));
  std::size_t rings = 0;
  for (auto _ : state) {
    // The cache is emptied with the clock stopped; without this, iterations after the first could
    // be answered from the cache instead of being computed.
    state.PauseTiming();
    kv::solarCache()->clear();
    state.ResumeTiming();
    const kv::PreparedShadow shadow = kv::computeSolarShadows(document, 131.3, 40.0);
    if (!shadow.ok) {
      state.SkipWithError(shadow.message.c_str());
      return;
    }
    rings = shadow.loops.size();
  }
  state.counters["charged_edges"] = static_cast<double>(state.range(0) * 48);
  state.counters["rings"] = static_cast<double>(rings);
}
// At 48 edges a tower the arguments charge 1,008, 8,016 and 65,520 edges. The last is the largest
// count that stays within 65,535, since one more tower makes 65,568.
BENCHMARK(BM_ComputeSolarShadowsCold)
    ->ArgName("towers")
    ->Arg(21)
    ->Arg(167)
    ->Arg(1365)
    ->Unit(benchmark::kMillisecond);

void BM_ComputeSolarShadowsCacheHit(benchmark::State& state) {
  const kv::Document document = towers(1365);
  // This untimed call fills the cache for the loop, which must repeat the same document and angles
  // to hit it.
  const kv::PreparedShadow first = kv::computeSolarShadows(document, 131.3, 40.0);
  if (!first.ok) {
    state.SkipWithError(first.message.c_str());
    return;
  }
  // The cache is shared by the whole process and its statistics carry on between runs, so the hits
  // so far are subtracted at the end.
  const std::uint64_t hits = kv::solarCache()->statistics().ramHits;
  for (auto _ : state)
    benchmark::DoNotOptimize(kv::computeSolarShadows(document, 131.3, 40.0));
  state.counters["ram_hits"] = static_cast<double>(kv::solarCache()->statistics().ramHits - hits);
}
BENCHMARK(BM_ComputeSolarShadowsCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
