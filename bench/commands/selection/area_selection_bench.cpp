// Window and crossing selection over 1,000,000 lines and open polylines, against a bulk-loaded
// Boost.Geometry R*-tree of the same entity boxes (covered_by for windows; intersects plus an
// exact segment test for crossings). Then 10,000 instances of a 10-entity block are added and
// window, crossing and pickNearest are timed on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "bench/commands/selection/random_linework.h"
#include "bench/support/latency_samples.h"
#include "commands/selection/area_selection.h"
#include "commands/selection/pick.h"
#include "document/document.h"

namespace {

using kv::bench::microseconds;
using kv::bench::percentile;

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using BoostPoint = bg::model::d2::point_xy<double>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostSegment = bg::model::segment<BoostPoint>;
using TreeValue = std::pair<BoostBox, std::uint64_t>;
using Tree = bgi::rtree<TreeValue, bgi::rstar<16>>;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 0xB0C5E1ull;
constexpr std::size_t kEntityCount = 1000000;
constexpr std::size_t kBoxCount = 10000;
constexpr double kSide = 100000.0;
constexpr double kMaxReach = 100.0;
constexpr double kMinBoxSide = 10.0;
constexpr double kMaxBoxSide = 10000.0;
constexpr std::size_t kInstanceCount = 10000;
// Queries per mode once the instances are in: each visits every top-level instance.
constexpr std::size_t kInstanceQueryCount = 300;
constexpr double kPickTolerance = 5.0;

struct Inputs {
  kv::Document document;
  Tree tree;
  std::vector<kv::Aabb2> boxes;
  std::vector<kv::Vec2> picks;
  bool instancesAdded = false;
};

BoostBox boostBox(const kv::Aabb2& box) {
  return {{box.minX, box.minY}, {box.maxX, box.maxY}};
}

Inputs& inputs() {
  static Inputs* made = [] {
    auto* in = new Inputs;
    std::mt19937_64 random(kSeed);
    std::vector<TreeValue> values;
    values.reserve(kEntityCount);
    kv::bench::addRandomLinework(in->document, random, kEntityCount, kSide, kMaxReach,
                                 [in, &values](std::uint64_t id, std::span<const kv::Vec2>) {
                                   values.emplace_back(
                                       boostBox(in->document.store.entityBounds(id)), id);
                                 });
    std::uniform_real_distribution<double> coordinate(0.0, kSide);
    // The range constructor packs the tree in bulk.
    in->tree = Tree(values.begin(), values.end());
    std::uniform_real_distribution<double> side(kMinBoxSide, kMaxBoxSide);
    for (std::size_t i = 0; i < kBoxCount; ++i) {
      const double x = coordinate(random);
      const double y = coordinate(random);
      in->boxes.push_back({x, y, x + side(random), y + side(random)});
    }
    for (std::size_t i = 0; i < kInstanceQueryCount; ++i)
      in->picks.push_back({coordinate(random), coordinate(random)});
    std::vector<std::uint64_t> warm;
    in->document.store.queryEntitiesInBounds({0, 0, 1, 1}, warm);
    return in;
  }();
  return *made;
}

// The segments of a stored line or path, in the store's quantised points.
std::vector<BoostSegment> segmentsOf(kv::GeometryStore& store, std::uint64_t id) {
  std::vector<BoostSegment> segments;
  if (const std::optional<kv::LineRecord> line = store.findLine(id)) {
    segments.emplace_back(BoostPoint{line->a.x, line->a.y}, BoostPoint{line->b.x, line->b.y});
    return segments;
  }
  const std::span<const kv::Vec2> points = store.pathPoints(id);
  for (std::size_t i = 1; i < points.size(); ++i) {
    segments.emplace_back(BoostPoint{points[i - 1].x, points[i - 1].y},
                          BoostPoint{points[i].x, points[i].y});
  }
  return segments;
}

std::vector<std::uint64_t> boostSelect(Inputs& in, const kv::Aabb2& box, bool crossing) {
  std::vector<TreeValue> found;
  const BoostBox query = boostBox(box);
  std::vector<std::uint64_t> ids;
  if (!crossing) {
    in.tree.query(bgi::covered_by(query), std::back_inserter(found));
    for (const TreeValue& value : found)
      ids.push_back(value.second);
    return ids;
  }
  in.tree.query(bgi::intersects(query), std::back_inserter(found));
  for (const TreeValue& value : found) {
    for (const BoostSegment& segment : segmentsOf(in.document.store, value.second)) {
      if (bg::intersects(segment, query)) {
        ids.push_back(value.second);
        break;
      }
    }
  }
  return ids;
}

void againstBoost(benchmark::State& state, bool crossing) {
  Inputs& in = inputs();
  std::vector<double> kvTimes(kBoxCount);
  std::vector<double> boostTimes(kBoxCount);
  std::uint64_t selected = 0;
  for (auto _ : state) {
    selected = 0;
    for (std::size_t i = 0; i < kBoxCount; ++i) {
      const kv::Aabb2& box = in.boxes[i];
      const Clock::time_point start = Clock::now();
      kv::BoundsSelection ours = kv::selectByBounds(in.document, box, crossing);
      kvTimes[i] = microseconds(Clock::now() - start);
      const Clock::time_point boostStart = Clock::now();
      std::vector<std::uint64_t> theirs = boostSelect(in, box, crossing);
      boostTimes[i] = microseconds(Clock::now() - boostStart);
      std::sort(ours.entityIds.begin(), ours.entityIds.end());
      std::sort(theirs.begin(), theirs.end());
      if (ours.entityIds != theirs) {
        std::fprintf(stderr, "box %zu: %zu ids against Boost.Geometry's %zu\n", i,
                     ours.entityIds.size(), theirs.size());
        std::abort();
      }
      selected += theirs.size();
    }
  }
  double kvTotal = 0.0;
  double boostTotal = 0.0;
  for (std::size_t i = 0; i < kBoxCount; ++i) {
    kvTotal += kvTimes[i];
    boostTotal += boostTimes[i];
  }
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["kv_total_ms"] = kvTotal / 1000.0;
  state.counters["boost_total_ms"] = boostTotal / 1000.0;
  state.counters["boost/kv_total"] = boostTotal / kvTotal;
  state.counters["kv_p50_us"] = percentile(kvTimes, 0.5);
  state.counters["kv_p99_us"] = percentile(kvTimes, 0.99);
  state.counters["boost_p50_us"] = percentile(boostTimes, 0.5);
  state.counters["boost_p99_us"] = percentile(boostTimes, 0.99);
  state.counters["boost/kv_p50"] = percentile(boostTimes, 0.5) / percentile(kvTimes, 0.5);
  state.counters["boost/kv_p99"] = percentile(boostTimes, 0.99) / percentile(kvTimes, 0.99);
}

void BM_WindowAgainstBoost(benchmark::State& state) {
  againstBoost(state, false);
}
void BM_CrossingAgainstBoost(benchmark::State& state) {
  againstBoost(state, true);
}
BENCHMARK(BM_WindowAgainstBoost)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingAgainstBoost)->Iterations(1)->Unit(benchmark::kMillisecond);

// 10,000 instances of a block of ten lines, spread over the drawing.
Inputs& withInstances() {
  Inputs& in = inputs();
  if (in.instancesAdded) return in;
  in.instancesAdded = true;
  kv::Document& doc = in.document;
  std::vector<std::uint64_t> members;
  const std::uint32_t block = kv::bench::addTenLineBlock(doc, members);
  std::mt19937_64 random(kSeed + 1);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  for (std::size_t i = 0; i < kInstanceCount; ++i) {
    doc.blocks.addInstance(
        block, kv::AffineFunction2D::translation({coordinate(random), coordinate(random)}), 0, 0,
        "");
  }
  return in;
}

void timedQueries(benchmark::State& state, auto&& query) {
  Inputs& in = withInstances();
  std::vector<double> times(kInstanceQueryCount);
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (std::size_t i = 0; i < kInstanceQueryCount; ++i) {
      const Clock::time_point start = Clock::now();
      found += query(in, i);
      times[i] = microseconds(Clock::now() - start);
    }
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["kv_p50_us"] = percentile(times, 0.5);
  state.counters["kv_p99_us"] = percentile(times, 0.99);
}

void BM_WindowWithInstances(benchmark::State& state) {
  timedQueries(state, [](Inputs& in, std::size_t i) {
    const kv::BoundsSelection s = kv::selectByBounds(in.document, in.boxes[i], false);
    return s.entityIds.size() + s.instanceIds.size();
  });
}
void BM_CrossingWithInstances(benchmark::State& state) {
  timedQueries(state, [](Inputs& in, std::size_t i) {
    const kv::BoundsSelection s = kv::selectByBounds(in.document, in.boxes[i], true);
    return s.entityIds.size() + s.instanceIds.size();
  });
}
void BM_PickNearestWithInstances(benchmark::State& state) {
  timedQueries(state, [](Inputs& in, std::size_t i) -> std::size_t {
    return kv::pickNearest(in.document, in.picks[i], kPickTolerance, false) ? 1 : 0;
  });
}
BENCHMARK(BM_WindowWithInstances)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingWithInstances)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickNearestWithInstances)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
