// Keying point batches: scalar-identical keys, NaN points, invalid keyers and span handling.
#include <bit>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/spatial_grid_keyer.h"
#include "tests/core/simd/random_values.h"

namespace kv {
namespace {

// Compares keying a whole batch with keying its points one at a time, where the single-point
// method of the same keyer is the reference. Most tests build a keyer from an extent, run the
// batch and then compare each key and both residuals, the residuals by bits so that the sign of a
// zero counts. The inputs range from plain grids to NaN, infinite and overflowing coordinates, and
// to extents that give no usable grid.
bool sameKey(const SpatialGridKey& a, const SpatialGridKey& b) {
  return a.key == b.key &&
         std::bit_cast<std::uint64_t>(a.residualX) == std::bit_cast<std::uint64_t>(b.residualX) &&
         std::bit_cast<std::uint64_t>(a.residualY) == std::bit_cast<std::uint64_t>(b.residualY);
}

void expectMatchesKey(const SpatialGridKeyer& keyer, const std::vector<Vec2>& points) {
  std::vector<SpatialGridKey> keys(points.size());
  SpatialGridKeyer::keyBatch(keyer, points, keys);
  for (std::size_t i = 0; i < points.size(); ++i) {
    ASSERT_TRUE(sameKey(keys[i], keyer.key(points[i])))
        << "point " << i << " (" << points[i].x << ", " << points[i].y << ")";
  }
}

TEST(SpatialGridKeyBatch, NaNPointAmongNineGetsKeyZeroAndTheOthersTheScalarKeys) {
  const SpatialGridKeyer keyer(Aabb2{-3.0, 1.0, 17.0, 9.5});
  std::vector<Vec2> points;
  // The last point is (15.4, 8.2), so all nine start inside the extent and only the NaN set below
  // makes one of them special.
  for (int i = 0; i < 9; ++i)
    points.push_back({-3.0 + 2.3 * i, 1.0 + 0.9 * i});
  // Only y becomes NaN while x stays at about 1.6. One bad coordinate must clear the whole key,
  // residualX included.
  points[2].y = std::numeric_limits<double>::quiet_NaN();
  std::vector<SpatialGridKey> keys(points.size());
  SpatialGridKeyer::keyBatch(keyer, points, keys);
  EXPECT_EQ(keys[2].key, 0u);
  EXPECT_EQ(keys[2].residualX, 0.0);
  EXPECT_EQ(keys[2].residualY, 0.0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(sameKey(keys[i], keyer.key(points[i])));
  }
  // A batch that zeroed the neighbours of the NaN point as well would be caught here, even if the
  // single-point method did the same.
  EXPECT_NE(keys[1].key, 0u);
}

TEST(SpatialGridKeyBatch, InvalidKeyersKeyEveryPointAsZero) {
  // The empty box has finite inverse spans (1 / -inf = -0), so only the valid flag keeps the
  // vector path away from it.
  const Aabb2 extents[] = {Aabb2::empty(), Aabb2{5.0, 0.0, 1.0, 5.0}, Aabb2{0.0, 0.0, 0.0, 5.0}};
  std::vector<Vec2> points;
  for (int i = 0; i < 12; ++i)
    points.push_back({0.5 * i, 0.25 * i});
  for (const Aabb2& extent : extents) {
    const SpatialGridKeyer keyer(extent);
    // Filled with sevens, so a batch that returned early without writing would fail: an invalid
    // keyer must still store a key for each point.
    std::vector<SpatialGridKey> keys(points.size(), SpatialGridKey{7, 7.0, 7.0});
    SpatialGridKeyer::keyBatch(keyer, points, keys);
    for (const SpatialGridKey& k : keys)
      EXPECT_TRUE(sameKey(k, SpatialGridKey{}));
  }
}

TEST(SpatialGridKeyBatch, WritesOnlyTheShorterSpan) {
  const SpatialGridKeyer keyer(Aabb2{0.0, 0.0, 2.0, 2.0});
  const std::vector<Vec2> points(10, Vec2{1.0, 1.0});
  const SpatialGridKey sentinel{99, -1.0, -1.0};
  std::vector<SpatialGridKey> keys(5, sentinel);
  SpatialGridKeyer::keyBatch(keyer, points, keys);
  for (const SpatialGridKey& k : keys)
    EXPECT_TRUE(sameKey(k, keyer.key({1.0, 1.0})));
  std::vector<SpatialGridKey> longKeys(12, sentinel);
  // Nine points go into twelve keys, so the last three must keep the sentinel.
  SpatialGridKeyer::keyBatch(keyer, std::span(points).first(9), longKeys);
  for (std::size_t i = 9; i < 12; ++i)
    EXPECT_TRUE(sameKey(longKeys[i], sentinel));
}

TEST(SpatialGridKeyBatch, MatchesKeyBitForBitOnRandomPoints) {
  test::RandomDoubles random(0x5eed0201);
  for (int round = 0; round < 40; ++round) {
    // Growing an empty box by two points orders the corners, whichever of the two is drawn larger.
    Aabb2 extent = Aabb2::empty();
    extent.expand({random.ordinary(), random.ordinary()});
    extent.expand({random.ordinary(), random.ordinary()});
    const SpatialGridKeyer keyer(extent);
    for (const std::size_t size : test::kAwkwardSizes) {
      SCOPED_TRACE(testing::Message() << "round " << round << " size " << size);
      std::vector<Vec2> points(size);
      for (Vec2& p : points) {
        // Most points near the extent, so the cells spread; some far outside or non-finite.
        const bool special = random.engine()() % 4 == 0;
        const double u = std::uniform_real_distribution<double>(-0.5, 1.5)(random.engine());
        const double v = std::uniform_real_distribution<double>(-0.5, 1.5)(random.engine());
        // u and v run from -0.5 to 1.5, so a point can lie up to half a span outside on either
        // side. With minX = 10 and a span of 4, u = -0.5 gives x = 8 and u = 1.5 gives x = 16.
        p = special ? Vec2{random.next(), random.next()}
                    : Vec2{extent.minX + u * keyer.spanX, extent.minY + v * keyer.spanY};
      }
      expectMatchesKey(keyer, points);
    }
  }
}

TEST(SpatialGridKeyBatch, MatchesKeyAtCellBoundariesAndWrapEdges) {
  const SpatialGridKeyer keyer(Aabb2{0.0, 0.0, 16'777'215.0, 8'388'607.0});
  std::vector<Vec2> points;
  // Exactly half-way between cells, on cells, the maximum edge, just below a wrap, offsets that
  // overflow to infinity.
  for (const double x : {0.5, 1.0, 2.5, 16'777'214.5, 16'777'215.0, -1e-300, 1.7e308}) {
    for (const double y : {0.5, 3.5, 8'388'606.5, 8'388'607.0, -0.0, -1.7e308}) {
      points.push_back({x, y});
    }
  }
  expectMatchesKey(keyer, points);
}

}  // namespace
}  // namespace kv
