// Both grid builders per call over a rotated full-HD view at three quarters of a pixel per
// unit, as a repaint would call them, in microseconds per call. Each iteration checks that
// lines came back.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "render/screen/grid_lines.h"

namespace {

constexpr double kPixelsPerUnit = 0.75;
constexpr double kViewWidthPixels = 1920.0;
constexpr double kViewHeightPixels = 1080.0;
constexpr double kAngle = 0.3;

std::array<kv::Vec2, 4> rotatedView() {
  const double w = kViewWidthPixels / kPixelsPerUnit;
  const double h = kViewHeightPixels / kPixelsPerUnit;
  const double c = std::cos(kAngle);
  const double s = std::sin(kAngle);
  const auto at = [&](double x, double y) {
    return kv::Vec2{1234.5 + x * c - y * s, -987.0 + x * s + y * c};
  };
  return {at(0, 0), at(w, 0), at(w, h), at(0, h)};
}

void BM_BuildGridLines(benchmark::State& state) {
  const auto corners = rotatedView();
  for (auto _ : state) {
    const kv::render::GridLineSet set =
        kv::render::buildGridLines(corners, {0, 0}, kAngle, 1.0, kPixelsPerUnit, 12.0);
    if (set.lines.empty()) state.SkipWithError("no grid lines");
    benchmark::DoNotOptimize(set.lines.data());
  }
}
BENCHMARK(BM_BuildGridLines)->Unit(benchmark::kMicrosecond);

void BM_BuildPolarGridLines(benchmark::State& state) {
  const auto corners = rotatedView();
  for (auto _ : state) {
    const kv::render::GridLineSet set = kv::render::buildPolarGridLines(
        corners, {2000, 500}, kAngle, 1.0, kPixelsPerUnit, 15.0, 12.0);
    if (set.lines.empty()) state.SkipWithError("no polar grid lines");
    benchmark::DoNotOptimize(set.lines.data());
  }
}
BENCHMARK(BM_BuildPolarGridLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
