// MAKE2D hidden-line projection of seeded cities of 1,000, 10,000 and 100,000 boxes (12 to 1,200
// thousand triangles) in the isometric view: the whole command on a drawing of rectangles with
// solar heights (time, peak memory, lines), its occlusion core beside a brute-force pass over
// every triangle at 1,000 boxes, and Open CASCADE's polygonal hidden-line removal on the same
// boxes meshed before timing, up to 10,000 boxes. Both sides print their visible and hidden
// length; the program fails when they differ by more than half a per cent. Last, MAKE2D FROM3DM
// of a 1,000,000-triangle mesh, the bridge's read timed apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/exchange/make2d_city.h"
#include "bench/exchange/make2d_occt_peer.h"
#include "bench/support/peak_memory.h"
#include "document/document.h"
#include "exchange/make2d/make2d_occlusion.h"
#include "exchange/make2d/make2d_projection.h"
#include "exchange/make2d/make2d_selection.h"
#include "exchange/make2d/make2d_view.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_make2d.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "platform/process/restricted_process.h"

namespace {

using kv::bench::CityBox;
using kv::bench::HiddenLineResult;

constexpr std::uint32_t kIso = 0;
constexpr int kMeshTriangles = 1000000;
constexpr char kPeerScript[] = KV_SOURCE_DIR "/bench/exchange/threedm_bench_peer.js";
// The share of the longer length by which two sides' visible or hidden lengths may differ.
constexpr double kLengthAgreement = 0.005;

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double segmentLength(kv::Vec2 a, kv::Vec2 b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

struct Figures {
  HiddenLineResult result;
  double peakMiB = 0.0;
};
std::map<std::string, Figures> figures;

void report(benchmark::State& state, const std::string& key, const Figures& run) {
  figures[key] = run;
  state.SetIterationTime(run.result.seconds);
  state.counters["visible_length"] = run.result.visibleLength;
  state.counters["hidden_length"] = run.result.hiddenLength;
  state.counters["lines"] = static_cast<double>(run.result.edges);
  state.counters["peak_MiB"] = run.peakMiB;
}

// The city as the command sees it once extruded: 12 edges and 12 triangles a box in view space.
struct ViewScene {
  std::vector<kv::Make2DEdge> edges;
  std::vector<kv::Make2DOccluder> occluders;
  double eps = 0.0;
};

ViewScene viewScene(const std::vector<CityBox>& boxes) {
  ViewScene scene;
  double deepest = 0.0;
  for (const CityBox& box : boxes) {
    const double xs[4] = {box.minX, box.maxX, box.maxX, box.minX};
    const double ys[4] = {box.minY, box.minY, box.maxY, box.maxY};
    kv::Vec3 bottom[4];
    kv::Vec3 top[4];
    for (int i = 0; i < 4; ++i) {
      bottom[i] = kv::make2dViewTransform({xs[i], ys[i], 0.0}, kIso);
      top[i] = kv::make2dViewTransform({xs[i], ys[i], box.height}, kIso);
      deepest = std::max({deepest, std::abs(bottom[i].z), std::abs(top[i].z)});
    }
    for (const kv::Vec3* cap : {bottom, top}) {
      kv::appendOccluder(scene.occluders, cap[0], cap[1], cap[2]);
      kv::appendOccluder(scene.occluders, cap[0], cap[2], cap[3]);
    }
    for (int i = 0; i < 4; ++i) {
      const int next = (i + 1) % 4;
      scene.edges.push_back({bottom[i], bottom[next]});
      scene.edges.push_back({top[i], top[next]});
      scene.edges.push_back({bottom[i], top[i]});
      kv::appendOccluder(scene.occluders, bottom[i], bottom[next], top[next]);
      kv::appendOccluder(scene.occluders, bottom[i], top[next], top[i]);
    }
  }
  scene.eps = kv::kMake2DDepthTolerance * std::max(1.0, deepest);
  return scene;
}

void addSegments(const std::vector<kv::Make2DSegment>& segments, HiddenLineResult& result) {
  for (const kv::Make2DSegment& segment : segments) {
    (segment.hidden ? result.hiddenLength : result.visibleLength) +=
        segmentLength(segment.start, segment.end);
  }
  result.edges += segments.size();
}

// One timed run at each city size.
void acrossCities(benchmark::internal::Benchmark* run) {
  run->Arg(1000)
      ->Arg(10000)
      ->Arg(100000)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
}

// The whole command: rectangles with solar heights, all selected, MAKE2D ISO committed.
void BM_Make2DCommand(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const std::vector<CityBox> boxes = kv::bench::makeCity(count);
  for (auto _ : state) {
    kv::Document document;
    std::vector<std::uint64_t> selection;
    for (const CityBox& box : boxes) {
      const kv::Vec2 corners[4] = {
          {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
      const std::uint64_t id = document.store.addPath(corners, true, kv::EntityKind::kPolyline,
                                                      document.defaultEntityStyle());
      document.solarHeights[id] = box.height;
      selection.push_back(id);
    }
    kv::bench::resetPeakResident();
    const auto started = std::chrono::steady_clock::now();
    kv::Make2DReport made;
    std::string error;
    if (!kv::make2dFromSelection(document, selection, {}, &made, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    Figures run;
    run.result.seconds = secondsSince(started);
    run.peakMiB = kv::bench::peakResidentSinceResetMiB();
    const auto hiddenLayer = document.layers.findIdByName(kv::kMake2DHiddenLayer);
    for (const std::uint64_t id : document.selectedEntities) {
      const auto line = document.store.findLine(id);
      if (!line) continue;
      const bool hidden =
          hiddenLayer && line->style.layerId == static_cast<std::int32_t>(*hiddenLayer);
      (hidden ? run.result.hiddenLength : run.result.visibleLength) +=
          segmentLength(line->a, line->b);
      ++run.result.edges;
    }
    report(state, "command/" + std::to_string(count), run);
  }
}
BENCHMARK(BM_Make2DCommand)->Apply(acrossCities);

// The occlusion core alone: the tree and the split of every edge.
void BM_Make2DOcclusionTree(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const ViewScene scene = viewScene(kv::bench::makeCity(count));
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const kv::Make2DOccluderTree tree(scene.occluders);
    std::vector<kv::Make2DSegment> segments;
    segments.reserve(2 * scene.edges.size());
    for (const kv::Make2DEdge& edge : scene.edges)
      kv::splitEdgeByOcclusion(edge, tree, scene.eps, segments);
    Figures run;
    run.result.seconds = secondsSince(started);
    addSegments(segments, run.result);
    report(state, "tree/" + std::to_string(count), run);
  }
}
BENCHMARK(BM_Make2DOcclusionTree)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Every edge against every triangle, hidden intervals merged: the pass the tree saves.
void BM_BruteForcePeer(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const ViewScene scene = viewScene(kv::bench::makeCity(count));
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    HiddenLineResult result;
    std::vector<kv::Make2DInterval> hidden;
    for (const kv::Make2DEdge& edge : scene.edges) {
      hidden.clear();
      for (const kv::Make2DOccluder& occluder : scene.occluders) {
        if (const auto interval = kv::occludedInterval(edge, occluder, scene.eps))
          hidden.push_back(*interval);
      }
      std::sort(
          hidden.begin(), hidden.end(),
          [](const kv::Make2DInterval& a, const kv::Make2DInterval& b) { return a.lo < b.lo; });
      double hiddenShare = 0.0;
      double reach = 0.0;
      for (const kv::Make2DInterval& interval : hidden) {
        const double lo = std::max(interval.lo, reach);
        if (interval.hi > lo) hiddenShare += interval.hi - lo;
        reach = std::max(reach, interval.hi);
      }
      const double length = segmentLength({edge.start.x, edge.start.y}, {edge.end.x, edge.end.y});
      result.hiddenLength += hiddenShare * length;
      result.visibleLength += (1.0 - hiddenShare) * length;
      result.edges += 1;
    }
    result.seconds = secondsSince(started);
    report(state, "brute/" + std::to_string(count), {result, 0.0});
  }
}
BENCHMARK(BM_BruteForcePeer)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_OpenCascadePeer(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const kv::bench::OcctCity city(kv::bench::makeCity(count));
  for (auto _ : state) {
    kv::bench::resetPeakResident();
    Figures run;
    run.result = city.projectIsometric();
    run.peakMiB = kv::bench::peakResidentSinceResetMiB();
    report(state, "occt/" + std::to_string(count), run);
  }
}
// Up to 10,000 boxes: the polygonal removal takes about 0.35 s at 1,000 boxes and 19 s at
// 10,000 here, growing faster than the square of the count, so 100,000 boxes would hold the
// benchmark for more than half an hour.
BENCHMARK(BM_OpenCascadePeer)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// MAKE2D FROM3DM of a 1,000,000-triangle height field written by rhino3dm: the bridge's read
// and the projection timed apart. A figure without a peer.
void BM_Make2DFrom3dmMesh(benchmark::State& state) {
  setenv(kv::kThreeDmBridgeVariable, KV_3DM_BRIDGE_PROGRAM, 0);
  const auto folder = kv::WorkspaceSandbox::createRequestDirectory();
  const auto model = folder / "mesh.3dm";
  kv::platform::RestrictedProcess writer;
  if (!kv::platform::launchRestrictedProcess(writer,
                                             {KV_NODE_EXECUTABLE, kPeerScript, "make",
                                              model.string(), "0", std::to_string(kMeshTriangles)},
                                             folder) ||
      writer.wait(std::chrono::minutes(20)) != 0) {
    state.SkipWithError("rhino3dm could not write the mesh (npm ci in the bridge?)");
    return;
  }
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    kv::ThreeDmModel read;
    std::string error;
    if (!kv::readThreeDmFile(model, &read, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double bridgeSeconds = secondsSince(started);
    kv::bench::resetPeakResident();
    started = std::chrono::steady_clock::now();
    kv::Document document;
    kv::Make2DReport made;
    if (!kv::projectThreeDmModelMake2D(document, read, {}, {}, &made, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(secondsSince(started));
    state.counters["bridge_s"] = bridgeSeconds;
    state.counters["peak_MiB"] = kv::bench::peakResidentSinceResetMiB();
    state.counters["lines"] = static_cast<double>(made.visibleEdges + made.hiddenEdges);
  }
}
BENCHMARK(BM_Make2DFrom3dmMesh)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

bool lengthsAgree(const HiddenLineResult& a, const HiddenLineResult& b) {
  const auto close = [](double x, double y) {
    return std::abs(x - y) <= kLengthAgreement * std::max(std::abs(x), std::abs(y));
  };
  return close(a.visibleLength, b.visibleLength) && close(a.hiddenLength, b.hiddenLength);
}

// Prints one comparison; false when both sides ran and their lengths disagree.
bool printRatio(const char* label, const std::string& ours, const std::string& peer) {
  const auto a = figures.find(ours);
  const auto b = figures.find(peer);
  if (a == figures.end() || b == figures.end() || b->second.result.seconds <= 0.0) return true;
  const bool agree = lengthsAgree(a->second.result, b->second.result);
  std::printf(
      "%-34s ours %9.3f s  peer %9.3f s  peer/ours %6.2fx  length ours %.0f / %.0f, "
      "peer %.0f / %.0f (visible / hidden)%s\n",
      label, a->second.result.seconds, b->second.result.seconds,
      b->second.result.seconds / a->second.result.seconds, a->second.result.visibleLength,
      a->second.result.hiddenLength, b->second.result.visibleLength, b->second.result.hiddenLength,
      agree ? "" : "  LENGTHS DISAGREE");
  return agree;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool agree = true;
  for (const char* count : {"1000", "10000", "100000"}) {
    const std::string boxes = count;
    agree &= printRatio(("MAKE2D vs Open CASCADE, " + boxes + " boxes").c_str(), "command/" + boxes,
                        "occt/" + boxes);
  }
  agree &= printRatio("occlusion tree vs brute force, 1000", "tree/1000", "brute/1000");
  if (!agree) {
    std::fprintf(stderr, "Visible or hidden lengths differ by more than %.1f %%.\n",
                 kLengthAgreement * 100.0);
    return 1;
  }
  return 0;
}
