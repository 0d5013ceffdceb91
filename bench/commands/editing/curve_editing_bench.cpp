// OFFSET on 100,000 random 32-vertex polylines beside GEOSOffsetCurve on the same chains,
// ARRAYPATH copies per second (5 sources by 10,000 items), and JOIN of 10,000 shuffled
// segments, whose chain search is quadratic by design.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "commands/editing/join_curves.h"
#include "commands/editing/offset.h"
#include "commands/editing/path_array.h"
#include "document/document.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 0x6F6666736574ull;
constexpr std::size_t kPolylines = 100000;
// Also the size passed to GEOS for each coordinate sequence, so randomChain must return exactly
// this many points. With 100,000 chains that is 3.2 million points on each side.
constexpr std::size_t kVertices = 32;
constexpr double kOffset = 0.5;
constexpr int kPathItems = 10000;
constexpr int kPathSources = 5;
constexpr std::size_t kJoinSegments = 10000;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A random walk of 32 vertices with steps of 5 to 20 units, turning by at most 60 degrees.
std::vector<kv::Vec2> randomChain(std::mt19937_64& random) {
  std::uniform_real_distribution<double> start(-1e4, 1e4);
  std::uniform_real_distribution<double> step(5.0, 20.0);
  // In radians: one turn stays within about 57 degrees either way, so a step never doubles
  // straight back on the one before it.
  std::uniform_real_distribution<double> turn(-1.0, 1.0);
  std::vector<kv::Vec2> chain{{start(random), start(random)}};
  double heading = turn(random) * 3.0;
  while (chain.size() < kVertices) {
    heading += turn(random);
    const double length = step(random);
    chain.push_back(
        {chain.back().x + length * std::cos(heading), chain.back().y + length * std::sin(heading)});
  }
  return chain;
}

// Both libraries offset the same chains one after the other in each iteration. The framework's own
// time covers both loops and the freeing of the document, so the compared rates come from two
// separate clocks, kvSeconds and geosSeconds.
void BM_OffsetEntityBesideGeos(benchmark::State& state) {
  std::mt19937_64 random(kSeed);
  std::vector<std::vector<kv::Vec2>> chains;
  for (std::size_t i = 0; i < kPolylines; ++i)
    chains.push_back(randomChain(random));
  GEOSContextHandle_t geos = GEOS_init_r();
  std::vector<GEOSGeometry*> lines;
  for (const auto& chain : chains) {
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos, kVertices, 2);
    for (unsigned i = 0; i < kVertices; ++i)
      GEOSCoordSeq_setXY_r(geos, s, i, chain[i].x, chain[i].y);
    // The line string takes ownership of the sequence, so only the geometry is destroyed later.
    lines.push_back(GEOSGeom_createLineString_r(geos, s));
  }
  double kvSeconds = 0.0;
  double geosSeconds = 0.0;
  std::size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration offsets within a newly filled document, while the GEOS lines are built once
    // and only read.
    kv::Document doc;
    std::vector<std::uint64_t> ids;
    for (const auto& chain : chains) {
      std::vector<kv::PolylineVertex> vertices;
      // The zero bulge keeps each segment straight, to match the GEOS line strings.
      for (const kv::Vec2 p : chain)
        vertices.push_back({p, 0.0, 0.0, 0.0});
      ids.push_back(doc.store.addPolyline(vertices, false, {}));
    }
    state.ResumeTiming();
    const Clock::time_point kvStart = Clock::now();
    for (const std::uint64_t id : ids)
      made += kv::offsetEntity(doc, id, kOffset).has_value() ? 1 : 0;
    kvSeconds += seconds(Clock::now() - kvStart);
    const Clock::time_point geosStart = Clock::now();
    for (GEOSGeometry* line : lines) {
      // The mitre limit is far above what these chains need: a turn of one radian gives a ratio of
      // about 1 / cos(0.5) = 1.14, so corners stay sharp. The 8 segments per quadrant matter only
      // for round joins.
      GEOSGeometry* offset = GEOSOffsetCurve_r(geos, line, kOffset, 8, GEOSBUF_JOIN_MITRE, 1e6);
      // Freed inside the timed span, so the GEOS rate includes releasing each result.
      GEOSGeom_destroy_r(geos, offset);
    }
    geosSeconds += seconds(Clock::now() - geosStart);
  }
  // The lines must go before the context handle they are destroyed through.
  for (GEOSGeometry* line : lines)
    GEOSGeom_destroy_r(geos, line);
  GEOS_finish_r(geos);
  const double calls = static_cast<double>(state.iterations() * kPolylines);
  // Counts only the calls on our side that gave a result; the rates below divide all calls by
  // time, with or without a result.
  state.counters["offsets"] = static_cast<double>(made);
  state.counters["kv_per_s"] = calls / kvSeconds;
  state.counters["geos_per_s"] = calls / geosSeconds;
  // Both sides make the same number of calls, so the ratio of rates is the inverse ratio of times:
  // 2 means our side is twice as fast.
  state.counters["kv/geos_rate"] = geosSeconds / kvSeconds;
}
BENCHMARK(BM_OffsetEntityBesideGeos)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ArrayPathCopies(benchmark::State& state) {
  std::size_t copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kv::Document doc;
    kv::Vec2 a{0, 0};
    kv::Vec2 b{100000, 0};
    const std::uint64_t path = doc.store.addLine(a, b, {});
    std::vector<std::uint64_t> sources;
    for (int i = 0; i < kPathSources; ++i) {
      // Three vertices, open, with an arc on the second segment. Each source is shifted by one
      // unit, so source 1 starts at (1, 0), where source 0 has its middle vertex.
      const kv::PolylineVertex square[] = {
          {{0.0 + i, 0}, 0, 0, 0}, {{1.0 + i, 0}, 0.3, 0, 0}, {{1.0 + i, 1}, 0, 0, 0}};
      sources.push_back(doc.store.addPolyline(square, false, {}));
    }
    kv::ArrayPathOptions options;
    options.itemCount = kPathItems;
    options.alignToTangent = true;
    state.ResumeTiming();
    copies += kv::arrayAlongPath(doc, sources, path, options).size();
  }
  // The count already runs over all iterations, so it is not multiplied by their number as in the
  // other benchmarks.
  state.SetItemsProcessed(static_cast<std::int64_t>(copies));
  state.counters["copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_ArrayPathCopies)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_JoinShuffledSegments(benchmark::State& state) {
  std::mt19937_64 random(kSeed + 1);
  std::uniform_real_distribution<double> step(1.0, 5.0);
  std::uniform_real_distribution<double> turn(-0.5, 0.5);
  std::vector<kv::Vec2> walk{{0, 0}};
  double heading = 0.0;
  // The <= leaves 10,001 points, since segment i runs from walk[i] to walk[i + 1].
  while (walk.size() <= kJoinSegments) {
    heading += turn(random);
    const double length = step(random);
    walk.push_back(
        {walk.back().x + length * std::cos(heading), walk.back().y + length * std::sin(heading)});
  }
  std::size_t joined = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kv::Document doc;
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < kJoinSegments; ++i) {
      kv::Vec2 a = walk[i];
      kv::Vec2 b = walk[i + 1];
      // Reverses about half of the segments, so the join has to match either end. The swap works
      // on copies and leaves the walk as it was.
      if (random() & 1) std::swap(a, b);
      ids.push_back(doc.store.addLine(a, b, {}));
    }
    std::shuffle(ids.begin(), ids.end(), random);
    state.ResumeTiming();
    // Neighbouring segments were given the same walk point, so the small tolerance has no real gap
    // to bridge. The whole list counts as one join, hence "joined" is 1 when the single iteration
    // succeeds.
    joined += kv::joinCurves(doc, ids, 1e-6).has_value() ? 1 : 0;
  }
  // Items are segments, not joins. With a quadratic search the rate holds for this segment count
  // only and falls as the count grows.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kJoinSegments));
  state.counters["joined"] = static_cast<double>(joined);
}
BENCHMARK(BM_JoinShuffledSegments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
