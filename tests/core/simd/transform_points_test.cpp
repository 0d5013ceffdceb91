// Mapping point batches: span handling and bit-identical AVX2 results.
#include "core/geometry/affine_function.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"
#include "tests/core/simd/random_values.h"

namespace kv {
namespace {

// Checks that mapping a batch of points gives the same bits as mapping each point alone, through
// the public span function and through the scalar and AVX2 kernels directly. Seeded generators
// supply finite maps and points that may be infinite, NaN or subnormal, and the sizes leave
// remainders of different lengths. The kernels take bare pointers and a count, so their tests must
// size the arrays themselves and skip processors without AVX2.
bool sameBits(Vec2 a, Vec2 b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

std::vector<Vec2> randomPoints(test::RandomDoubles& random, std::size_t count) {
  std::vector<Vec2> points(count);
  for (Vec2& p : points)
    p = {random.next(), random.next()};
  return points;
}

// The coefficients are always finite. Infinities and NaNs in the results therefore start from the
// points, for example when infinite products of opposite sign meet in a sum.
AffineFunction2D randomMap(test::RandomDoubles& random) {
  return {random.ordinary(), random.ordinary(), random.ordinary(),
          random.ordinary(), random.ordinary(), random.ordinary()};
}

TEST(TransformPoints, WritesOnlyTheShorterSpan) {
  // Small whole numbers keep the arithmetic exact, so plain equality is enough in this test.
  const AffineFunction2D map{1.0, 2.0, 2.0, 0.0, 0.0, 2.0};
  std::vector<Vec2> input(10);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = {double(i), -double(i)};
  const Vec2 sentinel{-7.0, -7.0};

  std::vector<Vec2> shortOutput(4, sentinel);
  AffineFunction2D::transformPoints(map, input, shortOutput);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(shortOutput[i], map.apply(input[i]));

  std::vector<Vec2> longOutput(10, sentinel);
  AffineFunction2D::transformPoints(map, std::span(input).first(4), longOutput);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(longOutput[i], map.apply(input[i]));
  // Only four points were given, so the six places after them must keep the sentinel.
  for (std::size_t i = 4; i < 10; ++i)
    EXPECT_EQ(longOutput[i], sentinel);
}

TEST(TransformPoints, MatchesApplyBitForBitOnEveryBatchSize) {
  test::RandomDoubles random(0x5eed0001);
  for (const std::size_t size : test::kAwkwardSizes) {
    SCOPED_TRACE(size);
    const AffineFunction2D map = randomMap(random);
    const std::vector<Vec2> input = randomPoints(random, size);
    std::vector<Vec2> output(size);
    AffineFunction2D::transformPoints(map, input, output);
    for (std::size_t i = 0; i < size; ++i) {
      // Goes on after a mismatch, so a failing run lists every wrong point of the batch and shows
      // whether they fall in a group or in the remainder.
      EXPECT_TRUE(sameBits(output[i], map.apply(input[i]))) << "point " << i;
    }
  }
}

TEST(TransformPoints, Avx2KernelGivesTheScalarBits) {
  if (!cpuSimdFeatures()) GTEST_SKIP() << "processor without AVX2";
  test::RandomDoubles random(0x5eed0002);
  for (int round = 0; round < 50; ++round) {
    for (const std::size_t size : test::kAwkwardSizes) {
      const AffineFunction2D map = randomMap(random);
      const std::vector<Vec2> input = randomPoints(random, size);
      std::vector<Vec2> scalar(size);
      std::vector<Vec2> vector(size);
      batch_kernels::transformPointsScalar(map, input.data(), scalar.data(), size);
      // Both kernels get the same input and separate outputs. For size 0 the count is zero and the
      // vectors' data pointers may be null, so a kernel must not touch them then.
      batch_kernels::transformPointsAvx2(map, input.data(), vector.data(), size);
      for (std::size_t i = 0; i < size; ++i) {
        ASSERT_TRUE(sameBits(scalar[i], vector[i]))
            << "round " << round << " size " << size << " point " << i;
      }
    }
  }
}

TEST(TransformPoints, Avx2KernelMapsInPlace) {
  if (!cpuSimdFeatures()) GTEST_SKIP() << "processor without AVX2";
  test::RandomDoubles random(0x5eed0003);
  const AffineFunction2D map = randomMap(random);
  // Nine is odd, so after any even-sized groups a remainder is left, and both paths run in place.
  std::vector<Vec2> points = randomPoints(random, 9);
  std::vector<Vec2> expected(points.size());
  // The reference must be computed first and into its own array, because the next call overwrites
  // the input.
  batch_kernels::transformPointsScalar(map, points.data(), expected.data(), points.size());
  // Source and destination are the same array, so each group must be read completely before its
  // results are stored, and no store may reach points not yet read.
  batch_kernels::transformPointsAvx2(map, points.data(), points.data(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_TRUE(sameBits(points[i], expected[i]));
}

}  // namespace
}  // namespace kv
