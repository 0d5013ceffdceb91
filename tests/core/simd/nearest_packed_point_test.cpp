// Nearest packed candidate: strict improvement, ties, wrapping, spans and AVX2 results.
#include "core/simd/nearest_packed_point.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/internal/batch_kernels.h"
#include "core/simd/simd_levels.h"

namespace kv {
namespace {

using Candidates = std::vector<std::uint16_t>;
using NearestFunction = PackedPointHit (*)(std::span<const std::uint16_t>,
                                           std::span<const std::uint16_t>, std::uint16_t,
                                           std::uint16_t, std::uint32_t);
// Holds every way of calling the nearest-candidate search to one contract. A table of forms, built
// for the processor at hand, runs through hand-made cases with known answers, and a second test
// compares the AVX2 kernel with the scalar one on seeded random input. A result counts as equal
// only when index, squared distance and found flag all agree, also when nothing was found.
struct Form {
  const char* name;
  NearestFunction nearest;
};

std::vector<Form> availableForms() {
  // Level 0 forces the scalar code; level 1 takes AVX2 where the processor has it.
  const NearestFunction level0 = [](std::span<const std::uint16_t> xs,
                                    std::span<const std::uint16_t> ys, std::uint16_t qx,
                                    std::uint16_t qy, std::uint32_t limit) {
    // The sixth argument selects the level. These lambdas capture nothing, so they convert to the
    // five-argument function pointer that the table stores.
    return nearestPackedPoint(xs, ys, qx, qy, limit, 0);
  };
  const NearestFunction level1 = [](std::span<const std::uint16_t> xs,
                                    std::span<const std::uint16_t> ys, std::uint16_t qx,
                                    std::uint16_t qy, std::uint32_t limit) {
    return nearestPackedPoint(xs, ys, qx, qy, limit, 1);
  };
  // The pointer type picks the five-argument overload of nearestPackedPoint here, while the
  // lambdas call the one that also takes a level.
  std::vector<Form> forms{{"public", &nearestPackedPoint},
                          {"scalar", &batch_kernels::nearestPackedPointScalar},
                          {"level 0", level0},
                          {"level 1", level1}};
  // The kernel is called directly, with no level choice in front of it, so it may be listed only
  // where the processor can execute AVX2.
  if (cpuSimdFeatures()) forms.push_back({"avx2", &batch_kernels::nearestPackedPointAvx2});
  return forms;
}

void expectHit(const PackedPointHit& hit, std::uint64_t index, std::uint32_t distance,
               std::uint8_t found) {
  EXPECT_EQ(hit.index, index);
  EXPECT_EQ(hit.distanceSquared, distance);
  EXPECT_EQ(hit.found, found);
}

TEST(NearestPackedPoint, HandMadeCases) {
  // Two traces: with the query at 1, x = 65535 differs by 65534, which is -2 in 16 bits, so the
  // squared distance is 4. Two differences of 32768 give 2^30 + 2^30 = 2^31, which a signed
  // comparison would read as negative and wrongly prefer to the exact hits after it.
  struct Case {
    const char* name;
    Candidates xs;
    Candidates ys;
    std::uint16_t qx;
    std::uint16_t qy;
    // Exclusive: a candidate at (3, 4) from the query has distance 25 and is not a hit when the
    // limit is 25.
    std::uint32_t limit;
    // On a tie the lowest index wins. Without a hit this is the number of candidates, the length
    // of the shorter span, so 10 for ten candidates and 0 for none.
    std::uint64_t index;
    // Without a hit this is the limit, unchanged.
    std::uint32_t distance;
    std::uint8_t found;
  };
  // Ten or more candidates put the decisive ones inside a full group of eight and in the remainder.
  const Case cases[] = {
      {"tie inside a group keeps the lower index",
       {9, 9, 9, 9, 9, 3, 5, 9, 9, 0},
       {9, 9, 9, 9, 9, 4, 0, 9, 9, 5},
       0,
       0,
       1000,
       5,
       25,
       1},
      {"tie between a group and the remainder",
       {9, 9, 9, 4, 9, 9, 9, 9, 9, 3},
       {9, 9, 9, 3, 9, 9, 9, 9, 9, 4},
       0,
       0,
       1000,
       3,
       25,
       1},
      {"nothing strictly below the limit",
       {3, 9, 9, 9, 9, 9, 9, 9, 9, 9},
       {4, 9, 9, 9, 9, 9, 9, 9, 9, 9},
       0,
       0,
       25,
       10,
       25,
       0},
      {"limit 0 finds nothing, not even an exact hit",
       {5, 5, 5, 5, 5, 5, 5, 5, 5},
       {5, 5, 5, 5, 5, 5, 5, 5, 5},
       5,
       5,
       0,
       9,
       0,
       0},
      {"coordinates wrap: 65,535 is 2 away from 1",
       {100, 100, 100, 100, 100, 100, 100, 65535, 100},
       {1, 1, 1, 1, 1, 1, 1, 1, 1},
       1,
       1,
       1000,
       7,
       4,
       1},
      {"distance 2^31 compares as unsigned",
       {32768, 0, 0, 0, 0, 0, 0, 0},
       {32768, 0, 0, 0, 0, 0, 0, 0},
       0,
       0,
       0xFFFFFFFF,
       1,
       0,
       1},
      {"2^31 is below the largest limit", Candidates(8, 32768), Candidates(8, 32768), 0, 0,
       0xFFFFFFFF, 0, 0x80000000u, 1},
      {"later nearer candidate wins",
       {50, 40, 30, 20, 10, 0, 0, 0, 0, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       0,
       0,
       10000,
       5,
       0,
       1},
      {"empty", {}, {}, 0, 0, 10, 0, 10, 0},
      {"uneven spans use the shorter", {1, 2, 3}, {1}, 0, 0, 100, 0, 2, 1},
  };
  for (const Form& form : availableForms()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << ": " << c.name);
      expectHit(form.nearest(c.xs, c.ys, c.qx, c.qy, c.limit), c.index, c.distance, c.found);
    }
  }
}

TEST(NearestPackedPoint, Avx2FormMatchesScalarOnRandomCandidates) {
  if (!cpuSimdFeatures()) GTEST_SKIP() << "processor without AVX2";
  std::mt19937_64 engine(0x5eed0301);
  for (int round = 0; round < 2000; ++round) {
    // Counts from 0 to 39 cover empty input, input shorter than a group of eight, and several
    // groups with every length of remainder.
    const std::size_t count = engine() % 40;
    // A narrow coordinate range makes ties and repeated distances common.
    const std::uint16_t range = round % 2 == 0 ? 8 : 65535;
    Candidates xs(count);
    // ys is up to two longer than xs, so the shorter span decides the count and the extra values
    // must not matter.
    Candidates ys(count + engine() % 3);
    // The sum is formed in unsigned int, so 65535 + 1 is 65536 and the modulus does not wrap to
    // zero.
    for (auto& x : xs)
      x = static_cast<std::uint16_t>(engine() % (range + 1u));
    for (auto& y : ys)
      y = static_cast<std::uint16_t>(engine() % (range + 1u));
    const auto qx = static_cast<std::uint16_t>(engine() % (range + 1u));
    const auto qy = static_cast<std::uint16_t>(engine() % (range + 1u));
    // About a third of the rounds admit any distance found here. The others use a limit from 0 to
    // 63, which often leaves no hit, so the not-found result is compared too.
    const std::uint32_t limit =
        engine() % 3 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(engine() % 64);
    const PackedPointHit scalar = batch_kernels::nearestPackedPointScalar(xs, ys, qx, qy, limit);
    const PackedPointHit vector = batch_kernels::nearestPackedPointAvx2(xs, ys, qx, qy, limit);
    ASSERT_EQ(vector.index, scalar.index) << "round " << round;
    ASSERT_EQ(vector.distanceSquared, scalar.distanceSquared) << "round " << round;
    ASSERT_EQ(vector.found, scalar.found) << "round " << round;
  }
}

}  // namespace
}  // namespace kv
