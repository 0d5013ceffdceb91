// Window and crossing selection over 1,000,000 lines and open polylines, each box found and
// applied as the new selection, against a bulk-loaded Boost.Geometry R*-tree of the same entity
// boxes (covered_by for windows; intersects plus an exact segment test for crossings). Then the
// boxes added to and removed from selections of 100,000 and 400,000 entities, which must cost
// the same per id. Then 10,000 instances of a 10-entity block are added and window, crossing
// and pickNearest are timed on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <numeric>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "bench/commands/selection/random_linework.h"
#include "bench/support/latency_samples.h"
#include "commands/selection/apply_selection.h"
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
// Boxes added to and removed from a large selection.
constexpr std::size_t kAddBoxCount = 1000;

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

// The ids of the entities Boost.Geometry finds, in the tree's order.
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

// The time of each box's step on one side, in microseconds.
struct StepTimes {
  std::vector<double> samples = std::vector<double>(kBoxCount);
  double totalMs() const { return std::accumulate(samples.begin(), samples.end(), 0.0) / 1000.0; }
};

std::vector<double> perBoxSum(std::initializer_list<const StepTimes*> steps) {
  std::vector<double> sum(kBoxCount, 0.0);
  for (const StepTimes* step : steps) {
    for (std::size_t i = 0; i < kBoxCount; ++i)
      sum[i] += step->samples[i];
  }
  return sum;
}

// Each box is selected and applied by us, then found by the R-tree, sorted into the ascending
// order our selection keeps and applied by the same call, so both sides pay the same apply.
// The peer's sort is timed on its own and its ratio without the sort printed beside.
void againstBoost(benchmark::State& state, bool crossing) {
  Inputs& in = inputs();
  StepTimes kvSelect, kvApply, boostQuery, boostSort, boostApply;
  std::uint64_t selected = 0;
  const auto timed = [](StepTimes& step, std::size_t i, auto&& work) {
    const Clock::time_point start = Clock::now();
    work();
    step.samples[i] = microseconds(Clock::now() - start);
  };
  for (auto _ : state) {
    selected = 0;
    for (std::size_t i = 0; i < kBoxCount; ++i) {
      const kv::Aabb2& box = in.boxes[i];
      kv::BoundsSelection ours;
      timed(kvSelect, i, [&] { ours = kv::selectByBounds(in.document, box, crossing); });
      timed(kvApply, i,
            [&] { kv::applySelection(in.document, ours, kv::SelectionApplyMode::Replace); });
      kv::BoundsSelection theirs;
      timed(boostQuery, i, [&] {
        theirs.entityIds = boostSelect(in, box, crossing);
        if (crossing) theirs.polygon = ours.polygon;
      });
      timed(boostSort, i, [&] { std::sort(theirs.entityIds.begin(), theirs.entityIds.end()); });
      timed(boostApply, i,
            [&] { kv::applySelection(in.document, theirs, kv::SelectionApplyMode::Replace); });
      if (ours.entityIds != in.document.selectedEntities) {
        std::fprintf(stderr, "box %zu: %zu ids against Boost.Geometry's %zu\n", i,
                     ours.entityIds.size(), in.document.selectedEntities.size());
        std::abort();
      }
      selected += ours.entityIds.size();
    }
  }
  const std::vector<double> kvTimes = perBoxSum({&kvSelect, &kvApply});
  const std::vector<double> boostTimes = perBoxSum({&boostQuery, &boostSort, &boostApply});
  const double kvTotal = kvSelect.totalMs() + kvApply.totalMs();
  const double boostTotal = boostQuery.totalMs() + boostSort.totalMs() + boostApply.totalMs();
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["kv_select_ms"] = kvSelect.totalMs();
  state.counters["kv_apply_ms"] = kvApply.totalMs();
  state.counters["kv_total_ms"] = kvTotal;
  state.counters["boost_query_ms"] = boostQuery.totalMs();
  state.counters["boost_sort_ms"] = boostSort.totalMs();
  state.counters["boost_apply_ms"] = boostApply.totalMs();
  state.counters["boost_total_ms"] = boostTotal;
  state.counters["boost/kv_total"] = boostTotal / kvTotal;
  state.counters["boost_unsorted/kv_total"] = (boostTotal - boostSort.totalMs()) / kvTotal;
  state.counters["kv_p50_us"] = percentile(kvTimes, 0.5);
  state.counters["kv_p99_us"] = percentile(kvTimes, 0.99);
  state.counters["boost_p50_us"] = percentile(boostTimes, 0.5);
  state.counters["boost_p99_us"] = percentile(boostTimes, 0.99);
  state.counters["boost/kv_p50"] = percentile(boostTimes, 0.5) / percentile(kvTimes, 0.5);
  state.counters["boost/kv_p99"] = percentile(boostTimes, 0.99) / percentile(kvTimes, 0.99);
  in.document.clearSelection();
}

void BM_WindowAgainstBoost(benchmark::State& state) {
  againstBoost(state, false);
}
void BM_CrossingAgainstBoost(benchmark::State& state) {
  againstBoost(state, true);
}
BENCHMARK(BM_WindowAgainstBoost)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossingAgainstBoost)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each window box's entities added to, then removed from, a selection of every k-th entity;
// the selection is put back before each box, untimed. Adding looks each found id up in the
// selected set and removing filters the list once, so the cost per id must not grow with the
// selection.
void BM_AddAndRemoveOntoSelection(benchmark::State& state) {
  Inputs& in = inputs();
  kv::Document& doc = in.document;
  const auto selectedCount = static_cast<std::size_t>(state.range(0));
  const std::span<const std::uint64_t> all = doc.store.entityIds();
  std::vector<std::uint64_t> base;
  const std::size_t stride = all.size() / selectedCount;
  for (std::size_t i = 0; i < all.size() && base.size() < selectedCount; i += stride)
    base.push_back(all[i]);
  doc.setEntitySelection(base);
  const kv::IdSet baseSet = doc.selectedEntitySet;
  std::vector<kv::BoundsSelection> found(kAddBoxCount);
  for (std::size_t i = 0; i < kAddBoxCount; ++i)
    found[i] = kv::selectByBounds(doc, in.boxes[i], false);
  std::vector<double> addTimes(kAddBoxCount);
  std::vector<double> removeTimes(kAddBoxCount);
  std::uint64_t ids = 0;
  std::uint64_t removeWork = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kAddBoxCount; ++i) {
      doc.selectedEntities = base;
      doc.selectedEntitySet = baseSet;
      const Clock::time_point start = Clock::now();
      kv::applySelection(doc, found[i], kv::SelectionApplyMode::Add);
      addTimes[i] = microseconds(Clock::now() - start);
      const std::size_t afterAdd = doc.selectedEntities.size();
      const Clock::time_point removeStart = Clock::now();
      kv::applySelection(doc, found[i], kv::SelectionApplyMode::Remove);
      removeTimes[i] = microseconds(Clock::now() - removeStart);
      if (afterAdd < base.size() || doc.selectedEntities.size() > base.size()) {
        std::fprintf(stderr, "box %zu: selection of %zu became %zu then %zu\n", i, base.size(),
                     afterAdd, doc.selectedEntities.size());
        std::abort();
      }
      ids += found[i].entityIds.size();
      removeWork += afterAdd + found[i].entityIds.size();
    }
  }
  const double addTotal = std::accumulate(addTimes.begin(), addTimes.end(), 0.0);
  const double removeTotal = std::accumulate(removeTimes.begin(), removeTimes.end(), 0.0);
  state.counters["added_ids"] = static_cast<double>(ids);
  state.counters["add_total_ms"] = addTotal / 1000.0;
  state.counters["add_p50_us"] = percentile(addTimes, 0.5);
  state.counters["add_p99_us"] = percentile(addTimes, 0.99);
  state.counters["add_ns_per_found_id"] = addTotal * 1000.0 / static_cast<double>(ids);
  state.counters["remove_total_ms"] = removeTotal / 1000.0;
  state.counters["remove_p50_us"] = percentile(removeTimes, 0.5);
  state.counters["remove_p99_us"] = percentile(removeTimes, 0.99);
  state.counters["remove_ns_per_id"] = removeTotal * 1000.0 / static_cast<double>(removeWork);
  doc.clearSelection();
}
BENCHMARK(BM_AddAndRemoveOntoSelection)
    ->Arg(100000)
    ->Arg(400000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
