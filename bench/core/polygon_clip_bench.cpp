// Ear clipping of star-shaped polygons and clipping a polygon against a 100-vertex clip stack.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/clip/clip_stack.h"
#include "core/clip/xclip_boundary.h"
#include "core/polygon/polygon_clip.h"
#include "core/polygon/triangulate_polygon.h"

namespace {

constexpr std::uint64_t kSeed = 0x706f6c79ull;

// A simple polygon: vertices at evenly spaced angles with random radii between 0.5 and 1 of
// the given radius, counter-clockwise.
std::vector<kv::Vec2> randomStar(std::size_t count, double radius, kv::Vec2 centre,
                                 std::uint64_t seed) {
  // The caller's seed decides the radii, so a subject and a clip outline can differ while both
  // stay repeatable.
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> scale(0.5, 1.0);
  std::vector<kv::Vec2> points(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * static_cast<double>(i) / static_cast<double>(count);
    const double r = radius * scale(random);
    points[i] = {centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
  }
  return points;
}

void BM_EarClipping(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<kv::Vec2> polygon = randomStar(count, 100.0, {0, 0}, kSeed);
  // Computed once before timing, as the reference for the sum of the triangles' areas.
  const double expectedTwiceArea = kv::twiceSignedArea(polygon);
  std::vector<kv::Triangle> triangles;
  for (auto _ : state) {
    // Emptied in each iteration so that the size check sees the triangles of one run only.
    triangles.clear();
    // A simple polygon of n vertices splits into n - 2 triangles, 998 for 1,000 vertices.
    if (!kv::triangulatePolygon(polygon, triangles) || triangles.size() != count - 2) {
      state.SkipWithError("triangulation failed");
      return;
    }
    benchmark::DoNotOptimize(triangles.data());
  }
  // The count alone does not prove a good result. Signed areas are summed, so a flipped triangle
  // subtracts and an overlap adds, and either moves the sum away from the polygon's area.
  double sum = 0;
  for (const kv::Triangle& t : triangles)
    sum += kv::twiceSignedArea(t);
  if (std::fabs(sum - expectedTwiceArea) > 1e-6 * std::fabs(expectedTwiceArea))
    state.SkipWithError("triangles do not cover the polygon");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_EarClipping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A polygon of range(0) vertices clipped by one 100-vertex boundary, kept inside or (with
// range(1) = 1) inverted.
void BM_ClipAgainst100VertexStack(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool inverted = state.range(1) != 0;
  const std::vector<kv::Vec2> polygon = randomStar(count, 100.0, {0, 0}, kSeed);
  // The next seed gives an outline of another shape. Centred at (30, 10) with radius up to 80, it
  // reaches no further left than x = -50 and at most to x = 110, so it covers the subject only in
  // part and the inverted clip has something left to keep.
  const kv::XclipBoundary boundary =
      kv::makeClipStackEntry(true, inverted, randomStar(100, 80.0, {30, 10}, kSeed + 1), 1);
  // The entry holds a pointer to boundary, which must therefore outlive it.
  const std::vector<kv::ClipStackEntry> span{{&boundary, {}, 1}};
  const kv::ClipStack stack = kv::buildClipStack(span);
  std::vector<std::vector<kv::Vec2>> pieces;
  for (auto _ : state) {
    if (!stack.clipPolygon(polygon, pieces) || pieces.empty()) {
      state.SkipWithError("clip failed");
      return;
    }
    benchmark::DoNotOptimize(pieces.data());
  }
  double area = 0;
  for (const auto& piece : pieces)
    area += kv::twiceSignedArea(piece);
  // Clipping cannot add area, so the subject's own area is the upper limit, with 1e-9 of slack for
  // rounding. Writing the test as !(area > 0) also rejects NaN.
  if (!(area > 0) || area > kv::twiceSignedArea(polygon) * (1 + 1e-9))
    state.SkipWithError("clipped area out of range");
  state.counters["pieces"] = static_cast<double>(pieces.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_ClipAgainst100VertexStack)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
