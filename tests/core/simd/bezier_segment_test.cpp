// Sampling cubic segments: exact end points, NaN parameters, span handling and AVX2 bits.
#include "core/simd/bezier_segment.h"

#include <bit>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/simd_levels.h"
#include "tests/core/simd/random_values.h"

namespace kv {
namespace {

bool bitIdentical(Vec2 a, Vec2 b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// A segment whose polynomial at t = 1 misses the stored end point: (0.1 + 0.2) + 0.3 in doubles
// is 0.6000000000000001, not 0.6.
BezierSegment segmentWithInexactEnd() {
  BezierSegment s;
  // c0 is the constant term and c3 the cubic one. The y polynomial is therefore 1.0 for every
  // finite t, and only x can miss the end point.
  s.c0 = {0.0, 1.0};
  s.c1 = {0.3, 0.0};
  s.c2 = {0.2, 0.0};
  s.c3 = {0.1, 0.0};
  s.end = {0.6, 1.0};
  return s;
}

using SampleFunction = std::uint64_t (*)(const BezierSegment&, std::span<const double>,
                                         std::span<Vec2>);

struct BezierForm {
  const char* name;
  SampleFunction sample;
};
const BezierForm kForms[] = {{"scalar", &BezierSegment::sampleBatch},
                             {"avx2", &BezierSegment::sampleBatchAvx2}};

TEST(BezierSegmentSample, EndParametersReturnTheStoredPointsExactly) {
  const BezierSegment s = segmentWithInexactEnd();
  // Guards the premise: if the polynomial landed on the stored end at t = 1, the checks below
  // could not tell an exact end from a computed one.
  ASSERT_NE(((s.c3.x * 1.0 + s.c2.x) * 1.0 + s.c1.x) * 1.0 + s.c0.x, s.end.x);
  // Eight parameters, so the vector form handles the ends inside full groups.
  const std::vector<double> parameters{0.0, 1.0, -0.0, 0.5, 1.0, 0.0, 2.0, 1.0};
  for (const BezierForm& form : kForms) {
    SCOPED_TRACE(form.name);
    std::vector<Vec2> points(parameters.size());
    ASSERT_EQ(form.sample(s, parameters, points), parameters.size());
    EXPECT_TRUE(bitIdentical(points[0], s.c0));
    EXPECT_TRUE(bitIdentical(points[1], s.end));
    EXPECT_TRUE(bitIdentical(points[2], s.c0));  // -0.0 is exactly 0
    // About (0.25 * 0.5 + 0.3) * 0.5 = 0.2125. The expected value keeps the nesting of the
    // polynomial, since another order of operations could round differently.
    EXPECT_EQ(points[3], (Vec2{((0.1 * 0.5 + 0.2) * 0.5 + 0.3) * 0.5, 1.0}));
    EXPECT_TRUE(bitIdentical(points[4], s.end));
    EXPECT_TRUE(bitIdentical(points[5], s.c0));
    // A parameter past 1 is neither clamped nor given the end point: x is about (0.8 + 0.3) * 2.0
    // = 2.2.
    EXPECT_EQ(points[6], (Vec2{((0.1 * 2.0 + 0.2) * 2.0 + 0.3) * 2.0, 1.0}));
    EXPECT_TRUE(bitIdentical(points[7], s.end));
  }
}

TEST(BezierSegmentSample, NaNParameterGoesThroughThePolynomial) {
  const BezierSegment s = segmentWithInexactEnd();
  const std::vector<double> parameters(5, std::numeric_limits<double>::quiet_NaN());
  for (const BezierForm& form : kForms) {
    SCOPED_TRACE(form.name);
    std::vector<Vec2> points(parameters.size());
    form.sample(s, parameters, points);
    for (const Vec2& p : points) {
      EXPECT_TRUE(std::isnan(p.x));
      // The y terms above the constant have zero coefficients, but 0 * NaN is NaN, so y must not
      // stay at 1.0.
      EXPECT_TRUE(std::isnan(p.y));
    }
  }
}

TEST(BezierSegmentSample, WritesAndCountsOnlyTheShorterSpan) {
  const BezierSegment s = segmentWithInexactEnd();
  const std::vector<double> parameters(9, 0.25);
  const Vec2 sentinel{-7.0, -7.0};
  for (const BezierForm& form : kForms) {
    SCOPED_TRACE(form.name);
    std::vector<Vec2> shortOutput(6, sentinel);
    EXPECT_EQ(form.sample(s, parameters, shortOutput), 6u);
    std::vector<Vec2> longOutput(12, sentinel);
    EXPECT_EQ(form.sample(s, parameters, longOutput), 9u);
    for (std::size_t i = 9; i < 12; ++i)
      EXPECT_EQ(longOutput[i], sentinel);
    // All parameters are equal, so the last points of the two runs must agree although they sit at
    // different positions in batches of different length.
    EXPECT_EQ(longOutput[8], shortOutput[5]);
    EXPECT_NE(longOutput[8], sentinel);
  }
}

TEST(BezierSegmentSample, Avx2FormGivesTheScalarBits) {
  if (!cpuSimdFeatures()) GTEST_SKIP() << "processor without AVX2";
  test::RandomDoubles random(0x5eed0101);
  for (int round = 0; round < 50; ++round) {
    for (const std::size_t size : test::kAwkwardSizes) {
      BezierSegment s;
      // The end is drawn independently of the coefficients, so a form that computed t = 1 instead
      // of returning the stored end would almost surely differ.
      for (Vec2* v : {&s.c0, &s.c1, &s.c2, &s.c3, &s.end})
        *v = {random.next(), random.next()};
      std::vector<double> parameters(size);
      for (double& t : parameters) {
        // Ends and ordinary parameters dominate, as in real sampling tables.
        const auto kind = random.engine()() % 4;
        t = kind == 0   ? random.next()
            : kind == 1 ? double(random.engine()() % 2)
                        : std::uniform_real_distribution<double>(0.0, 1.0)(random.engine());
      }
      std::vector<Vec2> scalar(size);
      std::vector<Vec2> vector(size);
      BezierSegment::sampleBatch(s, parameters, scalar);
      BezierSegment::sampleBatchAvx2(s, parameters, vector);
      for (std::size_t i = 0; i < size; ++i) {
        ASSERT_TRUE(bitIdentical(scalar[i], vector[i]))
            << "round " << round << " size " << size << " parameter " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kv
