// Points per second of the scalar and AVX2 point-batch mapping.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/geometry/affine_function.h"
#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"

namespace kv {
namespace {

using TransformKernel = void (*)(const AffineFunction2D&, const Vec2*, Vec2*, std::size_t);

// Both benchmarks run through this body, so they time the same seeded points and the same map and
// differ only in the kernel. count must be at least 1, because the check after the loop reads
// back().
void runTransform(benchmark::State& state, TransformKernel kernel) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::mt19937_64 engine(0x5eedbe4c);
  std::uniform_real_distribution<double> coordinate(-1e4, 1e4);
  std::vector<Vec2> input(count);
  for (Vec2& p : input)
    p = {coordinate(engine), coordinate(engine)};
  const AffineFunction2D map{12.5, -3.25, 0.8, 0.6, -0.6, 0.8};
  std::vector<Vec2> output(count);
  for (auto _ : state) {
    kernel(map, input.data(), output.data(), count);
    // Nothing inside the loop reads the output, so these two calls make the compiler treat it as
    // used and keep the kernel's writes in every iteration.
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  // The result must be the plain map of the last input point.
  if (!(output.back() == map.apply(input.back()))) state.SkipWithError("wrong result");
  // Items are points: 10 iterations over 64 points count as 640. The byte figure covers the input
  // side only.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(count));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(count * sizeof(Vec2)));
}

void transformPointsScalar(benchmark::State& state) {
  runTransform(state, &batch_kernels::transformPointsScalar);
}

void transformPointsAvx2(benchmark::State& state) {
  // The check comes before the kernel is called, since AVX2 instructions fault on a processor that
  // lacks them.
  if (!cpuSimdFeatures()) {
    state.SkipWithError("processor without AVX2");
    return;
  }
  runTransform(state, &batch_kernels::transformPointsAvx2);
}

BENCHMARK(transformPointsScalar)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(transformPointsAvx2)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
