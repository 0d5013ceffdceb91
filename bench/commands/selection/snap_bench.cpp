// Cursor snapping on 1,000,000 lines and open polylines plus 10,000 instances of a 10-line
// block, in a 1500 x 920 pane: a 20,000-move cursor walk through DraftingAids::resolvePoint
// (every snap kind, without and with a base point) beside, per move, the nearest END/MID/CEN
// point of a bulk-loaded Boost.Geometry R*-tree and of a GEOS STRtree with the aperture test.
// Before timing, 1,000 settled cursors at mode mask 11 must hit what the peers find, else the
// program aborts. Then the candidate-grid scan scalar against AVX2, and the intersection pass on
// 512 segments.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "bench/commands/selection/random_linework.h"
#include "bench/support/latency_samples.h"
#include "bench/support/rtree_peer.h"
#include "commands/selection/snap/drafting_aids.h"
#include "commands/selection/snap/snap_shapes.h"
#include "core/simd/simd_levels.h"
#include "document/document.h"
#include "render/screen/pick_aperture.h"

namespace {

using kv::bench::microseconds;
using kv::bench::percentile;

namespace bgi = kv::bench::rtree::bgi;
using kv::bench::rtree::BoostPoint;
using PeerValue = std::pair<BoostPoint, std::uint32_t>;  // the point's index
using PeerTree = bgi::rtree<PeerValue, bgi::rstar<16>>;
using Clock = std::chrono::steady_clock;

// Seeds the drawing and the cursor walk. The other benchmarks add 2, 3 or 4 to it, so each has its
// own sequence that does not depend on which benchmarks ran before.
constexpr std::uint64_t kSeed = 0x5AA9B0ull;
constexpr std::size_t kEntityCount = 1000000;
constexpr double kSide = 100000.0;
constexpr double kMaxReach = 100.0;
constexpr std::size_t kInstanceCount = 10000;
constexpr double kPaneWidth = 1500.0;
constexpr double kPaneHeight = 920.0;
// Half a pixel per unit: the pane shows 3000 x 1840 of the 100,000-unit square.
constexpr double kViewScale = 0.5;
// At 8 ms a move the walk covers 160 seconds of simulated time.
constexpr std::size_t kMoveCount = 20000;
// A mouse reports about every 8 ms.
constexpr std::int64_t kMoveNanoseconds = 8000000;
constexpr std::size_t kCheckCount = 1000;
constexpr std::uint32_t kCheckModes = 11;  // endpoint, midpoint, centre
constexpr std::size_t kScanRepeats = 1000000;
constexpr std::size_t kFinalizeSegments = 512;
constexpr std::size_t kFinalizeRepeats = 200;

// A snap point as the peers see it. The Boost tree refers to it by index and the GEOS tree by
// address, so Inputs::points must not grow or be reordered once the trees are filled.
struct PeerPoint {
  kv::Vec2 point;
  std::uint64_t id = 0;
};

// Built once by inputs() and shared by the agreement check and both cursor walks. The fields
// depend on each other in order: document, then points, then the two trees over those points.
struct Inputs {
  kv::Document document;
  std::vector<PeerPoint> points;
  PeerTree boost;
  GEOSContextHandle_t geos = nullptr;
  GEOSSTRtree* geosTree = nullptr;
  // The GEOS tree does not own the geometries it is given, so they are held here for as long as
  // the tree is in use.
  std::vector<GEOSGeometry*> envelopes;
  std::vector<kv::Vec2> walk;
};

void addPeerPoint(Inputs& in, kv::Vec2 point, std::uint64_t id) {
  in.points.push_back({point, id});
}

// The endpoints and midpoints the snap engine builds for a line or an open polyline.
void addEntityPoints(Inputs& in, std::uint64_t id, const kv::AffineFunction2D& placement) {
  kv::GeometryStore& store = in.document.store;
  // An empty result means that the id is not a line. It is then taken to be a path, and the record
  // is dereferenced unchecked below, so callers must pass only lines and polylines.
  if (const std::optional<kv::LineRecord> line = store.findLine(id)) {
    const kv::Vec2 a = placement.apply(line->a);
    const kv::Vec2 b = placement.apply(line->b);
    addPeerPoint(in, a, id);
    addPeerPoint(in, b, id);
    // Halving the placed ends gives the same point as placing the midpoint, since an affine map
    // keeps midpoints.
    addPeerPoint(in, {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}, id);
    return;
  }
  const std::vector<kv::PolylineVertex>& vertices = store.pathRecord(id)->vertices;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    addPeerPoint(in, placement.apply(vertices[i].point), id);
    // The last vertex has no following segment because the polylines are open, so 4 vertices give
    // 4 endpoints and 3 midpoints.
    if (i + 1 < vertices.size()) {
      // The midpoint is taken in the polyline's own coordinates and placed afterwards, because the
      // bulge describes the segment before placement.
      const kv::Vec2 mid =
          kv::bulgeSegmentMidpoint(vertices[i].point, vertices[i].bulge, vertices[i + 1].point);
      addPeerPoint(in, placement.apply(mid), id);
    }
  }
}

// Each instance adds its ten lines' ends and midpoints to the peers as placed points, 30 per
// instance and 300,000 in all. The definition's own lines add none, since they are shown only
// through instances.
void addBlockInstances(Inputs& in, std::mt19937_64& random) {
  kv::Document& doc = in.document;
  std::vector<std::uint64_t> members;
  const std::uint32_t block = kv::bench::addTenLineBlock(doc, members);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  for (std::size_t i = 0; i < kInstanceCount; ++i) {
    const kv::AffineFunction2D placement =
        kv::AffineFunction2D::translation({coordinate(random), coordinate(random)});
    doc.blocks.addInstance(block, placement, 0, 0, "");
    for (const std::uint64_t member : members)
      addEntityPoints(in, member, placement);
  }
  // Done once, after the last instance has been added, and before any query is made.
  doc.blocks.refreshAllDefinitionBounds(doc);
}

// 70 % steps of 1-3 pixels, 25 % of 4-12, 5 % jumps anywhere, kept within the drawing.
std::vector<kv::Vec2> cursorWalk(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  std::vector<kv::Vec2> walk;
  kv::Vec2 cursor{coordinate(random), coordinate(random)};
  for (std::size_t i = 0; i < kMoveCount; ++i) {
    const double kind = unit(random);
    if (kind < 0.95) {
      // A single draw selects the step kind and a second one its length: a kind of 0.5 with a draw
      // of 0.25 gives 1.5 pixels, which the division by the view scale below turns into 3 units.
      const double pixels = kind < 0.70 ? 1.0 + 2.0 * unit(random) : 4.0 + 8.0 * unit(random);
      const double angle = 2.0 * std::numbers::pi * unit(random);
      cursor = cursor + kv::Vec2{std::cos(angle), std::sin(angle)} * (pixels / kViewScale);
      // A step near the edge could leave the square, so it is pulled back to the border. Jumps
      // need no clamp because they are drawn inside it.
      cursor = {std::clamp(cursor.x, 0.0, kSide), std::clamp(cursor.y, 0.0, kSide)};
    } else {
      cursor = {coordinate(random), coordinate(random)};
    }
    walk.push_back(cursor);
  }
  return walk;
}

// GEOS passes two tree items, or an item and the query item, so the query must also be a PeerPoint
// for these casts to hold.
int peerDistance(const void* a, const void* b, double* d, void*) {
  *d = kv::distance(static_cast<const PeerPoint*>(a)->point,
                    static_cast<const PeerPoint*>(b)->point);
  // A non-zero result tells GEOS that the distance was computed; zero would make the search fail.
  return 1;
}

Inputs& inputs() {
  // Runs on the first call only. Whichever benchmark asks first pays for the build, which is why
  // callers fetch the inputs before their timed loops.
  static Inputs* made = [] {
    auto* in = new Inputs;
    std::mt19937_64 random(kSeed);
    // The points are read back from the store by id rather than taken from the callback's span, so
    // the peers index the coordinates as the store holds them. The empty braces pass a default
    // placement.
    kv::bench::addRandomLinework(
        in->document, random, kEntityCount, kSide, kMaxReach,
        [in](std::uint64_t id, std::span<const kv::Vec2>) { addEntityPoints(*in, id, {}); });
    // Must come before the trees are filled, because it appends to points and a reallocation would
    // leave the GEOS tree with dangling addresses.
    addBlockInstances(*in, random);
    std::vector<PeerValue> values;
    values.reserve(in->points.size());
    for (std::size_t i = 0; i < in->points.size(); ++i) {
      values.emplace_back(BoostPoint{in->points[i].point.x, in->points[i].point.y},
                          static_cast<std::uint32_t>(i));
    }
    in->boost = PeerTree(values.begin(), values.end());  // packed in bulk
    in->geos = GEOS_init_r();
    in->geosTree = GEOSSTRtree_create_r(in->geos, 10);
    in->envelopes.reserve(in->points.size());
    for (PeerPoint& p : in->points) {
      GEOSGeometry* envelope = GEOSGeom_createPointFromXY_r(in->geos, p.point.x, p.point.y);
      in->envelopes.push_back(envelope);
      // Stores the address of the element in points, so the loop variable has to be a reference; a
      // copy's address would be dead after each turn.
      GEOSSTRtree_insert_r(in->geos, in->geosTree, envelope, &p);
    }
    in->walk = cursorWalk(random);
    // Both spatial indexes are built before anything is timed.
    std::vector<std::uint64_t> warm;
    in->document.store.queryEntitiesInBounds({0, 0, 1, 1}, warm);
    GEOSGeometry* probe = GEOSGeom_createPointFromXY_r(in->geos, 0, 0);
    PeerPoint origin;
    // The first nearest search builds the tree, after which it takes no more inserts. The query
    // item is a PeerPoint at its default position, used only to satisfy peerDistance().
    GEOSSTRtree_nearest_generic_r(in->geos, in->geosTree, &origin, probe, peerDistance, nullptr);
    GEOSGeom_destroy_r(in->geos, probe);
    return in;
  }();
  return *made;
}

const kv::SnapViewFrame kFrame{kViewScale, kPaneWidth, kPaneHeight, {}};

// Turns the aperture from pixels into drawing units: at a scale of 0.5, 10 pixels become 20 units.
// Both peers use it as their limit.
double apertureWorld() {
  return kv::ui::pickApertureSize(kPaneWidth, kPaneHeight).size / kViewScale;
}

// The nearest peer point within the aperture, by each peer.
std::optional<PeerPoint> boostNearest(Inputs& in, kv::Vec2 cursor) {
  std::vector<PeerValue> found;
  // Asks for the single nearest point without a distance limit, so the result is empty only for an
  // empty tree; the aperture test follows separately.
  in.boost.query(bgi::nearest(BoostPoint{cursor.x, cursor.y}, 1), std::back_inserter(found));
  if (found.empty()) return std::nullopt;
  const PeerPoint& p = in.points[found[0].second];
  // A point exactly on the limit still counts. The negated form also rejects a NaN distance, which
  // a plain greater-than test would let through.
  if (!(kv::distance(p.point, cursor) <= apertureWorld())) return std::nullopt;
  return p;
}

std::optional<PeerPoint> geosNearest(Inputs& in, kv::Vec2 cursor) {
  // Carries the cursor into peerDistance(). The geometry made next gives the search its bounds,
  // and both must describe the same position.
  PeerPoint query{cursor, 0};
  GEOSGeometry* envelope = GEOSGeom_createPointFromXY_r(in.geos, cursor.x, cursor.y);
  const void* found =
      GEOSSTRtree_nearest_generic_r(in.geos, in.geosTree, &query, envelope, peerDistance, nullptr);
  // Can go before the result is read, because found points into Inputs::points and not into this
  // geometry.
  GEOSGeom_destroy_r(in.geos, envelope);
  if (found == nullptr) return std::nullopt;
  const PeerPoint& p = *static_cast<const PeerPoint*>(found);
  if (!(kv::distance(p.point, cursor) <= apertureWorld())) return std::nullopt;
  return p;
}

// Our hit and the peers' nearest agree: the same point, or (quarter-pixel ties) the same
// distance within the grid's quantisation.
bool agrees(const std::optional<kv::ObjectSnapHit>& ours, const std::optional<PeerPoint>& theirs,
            kv::Vec2 cursor) {
  // A hit on one side only is a disagreement, and two misses agree. After these checks both values
  // can be dereferenced.
  if (ours.has_value() != theirs.has_value()) return false;
  if (!ours) return true;
  if (ours->point == theirs->point) return true;
  // Only the distances to the cursor are compared, so different points pass when they are nearly
  // equally far: 10.0 against 10.4 units differ by 0.2 pixels and agree, 10.0 against 10.6 differ
  // by 0.3 and do not.
  const double pixels =
      std::fabs(kv::distance(ours->point, cursor) - kv::distance(theirs->point, cursor)) *
      kViewScale;
  return pixels <= 0.25;
}

void BM_HitsAgreeWithPeers(benchmark::State& state) {
  Inputs& in = inputs();
  // Set on the shared document, so it affects every later user until it is put back at the end.
  in.document.drafting.objectSnapModes = kCheckModes;
  std::mt19937_64 random(kSeed + 2);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  // Up to 40 units on each axis is 20 pixels at this view scale, so these cursors can fall on
  // either side of the aperture limit.
  std::uniform_real_distribution<double> offset(-40.0, 40.0);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, in.points.size() - 1);
  std::size_t hits = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCheckCount; ++i) {
      // Half the cursors near a snap point, half anywhere.
      const kv::Vec2 cursor =
          i % 2 == 0 ? in.points[pick(random)].point + kv::Vec2{offset(random), offset(random)}
                     : kv::Vec2{coordinate(random), coordinate(random)};
      // A fresh engine: its first move is settled, with no sticky hit.
      kv::SnapCoordinator coordinator(&in.document);
      const std::optional<kv::ObjectSnapHit> ours = coordinator.snap(cursor, std::nullopt, kFrame);
      const std::optional<PeerPoint> boost = boostNearest(in, cursor);
      const std::optional<PeerPoint> geos = geosNearest(in, cursor);
      // Our hit is held against each peer on its own, so one differing peer is enough to stop.
      if (!agrees(ours, boost, cursor) || !agrees(ours, geos, cursor)) {
        const auto describe = [cursor](const char* who, bool found, kv::Vec2 p) {
          if (!found) {
            std::fprintf(stderr, "  %s: none\n", who);
            return;
          }
          std::fprintf(stderr, "  %s: (%.6f, %.6f) at %.4f px\n", who, p.x, p.y,
                       kv::distance(p, cursor) * kViewScale);
        };
        std::fprintf(stderr, "cursor %zu (%.6f, %.6f): our hit differs from the peers'\n", i,
                     cursor.x, cursor.y);
        // The empty point only fills the argument when there is no hit; describe() returns before
        // reading it.
        describe("ours", ours.has_value(), ours ? ours->point : kv::Vec2{});
        describe("boost", boost.has_value(), boost ? boost->point : kv::Vec2{});
        describe("geos", geos.has_value(), geos ? geos->point : kv::Vec2{});
        // Ends the whole process instead of skipping this benchmark, so no timings are reported
        // for hits that differ from the peers'.
        std::abort();
      }
      if (ours) ++hits;
    }
  }
  // The cursor walks set no modes themselves, so without this line they would run with the
  // restricted mask left from the check.
  in.document.drafting.objectSnapModes = kv::kAllObjectSnapModes;
  state.counters["cursors"] = static_cast<double>(kCheckCount);
  state.counters["hits"] = static_cast<double>(hits);
}
// Registered first because benchmarks run in registration order by default, which puts the check
// ahead of the timings.
BENCHMARK(BM_HitsAgreeWithPeers)->Iterations(1)->Unit(benchmark::kMillisecond);

void cursorWalk(benchmark::State& state, bool withBase) {
  Inputs& in = inputs();
  // Simulated time in nanoseconds, read by the coordinator through a reference. It lives outside
  // the loop so that it outlasts the coordinator.
  std::int64_t now = 0;
  std::vector<double> ours(kMoveCount);
  std::vector<double> boost(kMoveCount);
  std::vector<double> geos(kMoveCount);
  std::vector<double> rebuilding;
  std::vector<double> reusing;
  std::uint64_t hits = 0;
  std::uint64_t builds = 0;
  std::uint64_t launches = 0;
  std::uint64_t intersections = 0;
  double candidatesBuilt = 0.0;
  for (auto _ : state) {
    kv::DraftingAids aids(&in.document);
    kv::SnapCoordinator& coordinator = aids.snapCoordinator();
    // Replaces the real clock, so anything the coordinator times sees steady 8 ms moves, however
    // long the peer queries between them take.
    coordinator.setClock([&now] { return now; });
    // With a base, the walk's first point serves for all moves; it does not follow the cursor.
    const std::optional<kv::Vec2> base =
        withBase ? std::optional<kv::Vec2>(in.walk.front()) : std::nullopt;
    hits = 0;
    candidatesBuilt = 0.0;
    rebuilding.clear();
    reusing.clear();
    for (std::size_t i = 0; i < kMoveCount; ++i) {
      const kv::Vec2 cursor = in.walk[i];
      now += kMoveNanoseconds;
      // Read before the move so that a change in the counter afterwards shows whether this move
      // built a new candidate set. The move's time is then filed under rebuilding or reusing.
      const std::uint64_t buildsBefore = coordinator.counters().builds;
      const Clock::time_point start = Clock::now();
      const kv::ResolvedPoint resolved = aids.resolvePoint(cursor, base, kFrame);
      ours[i] = microseconds(Clock::now() - start);
      if (resolved.objectSnap) ++hits;
      if (coordinator.counters().builds != buildsBefore) {
        // Summed only on moves that built, so that dividing by the number of builds later gives
        // the average set size.
        candidatesBuilt += coordinator.candidateCount();
        rebuilding.push_back(ours[i]);
      } else {
        reusing.push_back(ours[i]);
      }

      const Clock::time_point boostStart = Clock::now();
      // The result is not needed, and DoNotOptimize keeps the compiler from dropping the search
      // that produced it.
      benchmark::DoNotOptimize(boostNearest(in, cursor));
      boost[i] = microseconds(Clock::now() - boostStart);
      const Clock::time_point geosStart = Clock::now();
      benchmark::DoNotOptimize(geosNearest(in, cursor));
      geos[i] = microseconds(Clock::now() - geosStart);
    }
    // Copied out here because the coordinator belongs to aids, which is destroyed at the end of
    // the iteration.
    builds = coordinator.counters().builds;
    launches = coordinator.counters().launches;
    intersections = coordinator.counters().intersectionHits;
  }
  state.counters["moves"] = static_cast<double>(kMoveCount);
  state.counters["hits"] = static_cast<double>(hits);
  // The builds per move: 5,000 builds over 20,000 moves give 0.25.
  state.counters["rebuild_share"] = static_cast<double>(builds) / kMoveCount;
  state.counters["candidates_per_build"] = candidatesBuilt / static_cast<double>(builds);
  state.counters["launches"] = static_cast<double>(launches);
  state.counters["int_hits"] = static_cast<double>(intersections);
  state.counters["kv_p50_us"] = percentile(ours, 0.5);
  state.counters["kv_p99_us"] = percentile(ours, 0.99);
  // The percentile at 1.0 is the slowest single move.
  state.counters["kv_max_us"] = percentile(ours, 1.0);
  // Building and reusing moves are reported apart, since a mixed percentile would hide the cost of
  // the rarer kind.
  state.counters["kv_rebuild_p50_us"] = percentile(rebuilding, 0.5);
  state.counters["kv_rebuild_p99_us"] = percentile(rebuilding, 0.99);
  state.counters["kv_reuse_p99_us"] = percentile(reusing, 0.99);
  state.counters["boost_p50_us"] = percentile(boost, 0.5);
  state.counters["boost_p99_us"] = percentile(boost, 0.99);
  state.counters["geos_p50_us"] = percentile(geos, 0.5);
  state.counters["geos_p99_us"] = percentile(geos, 0.99);
  state.counters["boost/kv_p50"] = percentile(boost, 0.5) / percentile(ours, 0.5);
  state.counters["geos/kv_p50"] = percentile(geos, 0.5) / percentile(ours, 0.5);
}

void BM_CursorWalk(benchmark::State& state) {
  cursorWalk(state, false);
}
void BM_CursorWalkWithBase(benchmark::State& state) {
  cursorWalk(state, true);
}
// Both walks use the same stored cursor path, so they differ on our side only in the base point.
BENCHMARK(BM_CursorWalk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorWalkWithBase)->Iterations(1)->Unit(benchmark::kMillisecond);

// A full grid of 384 candidates scanned from cursors around its centre, in each form.
void gridScan(benchmark::State& state, std::uint8_t level) {
  kv::Document doc;
  std::mt19937_64 random(kSeed + 3);
  std::uniform_real_distribution<double> near(-30.0, 30.0);
  // 2,000 points in a 60 by 60 square are far more than the 384 candidates the grid holds, so it
  // fills up.
  for (int i = 0; i < 2000; ++i) {
    kv::Vec2 at{near(random), near(random)};
    doc.store.addPoint(at, doc.defaultEntityStyle());
  }
  kv::SnapCoordinator coordinator(&doc);
  // Chosen before the query and kept for the whole run: 0 is the scalar scan and 1 the AVX2 scan,
  // as the two callers pass it.
  coordinator.setScanSimdLevel(level);
  // Gathers the candidates once, outside the timed loop, so the loop measures the scan alone.
  coordinator.beginQuery({0, 0}, std::nullopt, {1.0, kPaneWidth, kPaneHeight, {}}, 1);
  std::vector<kv::Vec2> cursors;
  for (int i = 0; i < 1024; ++i)
    cursors.push_back({near(random) / 8.0, near(random) / 8.0});
  std::uint64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (std::size_t i = 0; i < kScanRepeats; ++i) {
      // The mask wraps the index over the 1,024 cursors without a division. It works only while
      // their number is a power of two and equals the mask plus one.
      if (coordinator.nearestCandidate(cursors[i & 1023], 14.72)) ++found;
    }
  }
  state.counters["slots"] = static_cast<double>(coordinator.candidateCount());
  // Both forms scan the same points from the same cursors, so this count can be compared between
  // them. Counting also keeps the scans from being optimised away.
  state.counters["found"] = static_cast<double>(found);
  // The rate counter divides by the elapsed time and not by the iterations, so the plain repeat
  // count is right only with the single iteration set at registration.
  state.counters["scans_per_s"] =
      benchmark::Counter(static_cast<double>(kScanRepeats), benchmark::Counter::kIsRate);
}

void BM_GridScanScalar(benchmark::State& state) {
  gridScan(state, 0);
}
void BM_GridScanAvx2(benchmark::State& state) {
  // Without the processor feature the AVX2 form must not run, so the benchmark reports an error
  // and returns before gridScan() is reached.
  if (!kv::cpuSimdFeatures()) {
    state.SkipWithError("the processor has no AVX2");
    return;
  }
  gridScan(state, 1);
}
BENCHMARK(BM_GridScanScalar)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScanAvx2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The background pass on a full deferred list: 512 segments of up to 40 units in a 130-unit
// query box with the cell size of the 1500 x 920 pane at one pixel per unit.
void BM_Finalize512Segments(benchmark::State& state) {
  std::mt19937_64 random(kSeed + 4);
  std::uniform_real_distribution<double> inside(0.0, 130.0);
  // Starts lie inside the box, but an end can fall up to 20 units outside it on either axis.
  std::uniform_real_distribution<double> reach(-20.0, 20.0);
  std::vector<kv::ObjectSnapSegment> segments;
  for (std::size_t i = 0; i < kFinalizeSegments; ++i) {
    const kv::Vec2 a{inside(random), inside(random)};
    // Ids start at 1 and differ, so each segment stands for an entity of its own.
    segments.push_back({i + 1, 0, a, a + kv::Vec2{reach(random), reach(random)}, 0, 1, 0});
  }
  const double cell = 26.08;
  std::size_t crossings = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFinalizeRepeats; ++i) {
      // Each repeat overwrites the count, so the counter below reports the crossings of one call
      // and not the sum over 200. Reading the size also keeps the result in use.
      crossings = kv::finalizeObjectSnapCandidates(segments, {0, 0, 130, 130}, cell, {65, 65},
                                                   kv::kPrecisionResultLimit)
                      .size();
    }
  }
  state.counters["segments"] = static_cast<double>(kFinalizeSegments);
  state.counters["crossings_kept"] = static_cast<double>(crossings);
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(kFinalizeRepeats), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Finalize512Segments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
