// Grid keys: validity of the extent, the 24/23-bit cell layout, wrapping and residuals.
#include "core/geometry/spatial_grid_keyer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;

// The x cell fills the low 24 bits of the key.
std::uint32_t cellX(const SpatialGridKey& k) {
  return static_cast<std::uint32_t>(k.key & 0xFFFFFF);
}
// The y cell sits above the x cell. No mask is needed because the key has no bits from 47 upwards,
// which a test below checks.
std::uint32_t cellY(const SpatialGridKey& k) {
  return static_cast<std::uint32_t>(k.key >> 24);
}

// The corner of the key's cell plus its residual must give the point back.
void expectRestores(const SpatialGridKeyer& keyer, const SpatialGridKey& k, Vec2 p) {
  // The divisors are the highest cell numbers, 2^24 - 1 and 2^23 - 1, so cell 0 lies on the
  // minimum edge and the last cell on the maximum edge.
  const double cornerX = (cellX(k) / 16'777'215.0) * keyer.spanX + keyer.extent.minX;
  const double cornerY = (cellY(k) / 8'388'607.0) * keyer.spanY + keyer.extent.minY;
  // The sum is compared exactly: key and residual together must lose nothing of the point.
  EXPECT_EQ(cornerX + k.residualX, p.x);
  EXPECT_EQ(cornerY + k.residualY, p.y);
}

TEST(FractionalPart, FoldsIntoZeroToOne) {
  EXPECT_EQ(fractionalPart(2.75), 0.75);
  // The fraction is measured from the next lower integer: -0.25 lies 0.75 above -1.
  EXPECT_EQ(fractionalPart(-0.25), 0.75);
  EXPECT_EQ(fractionalPart(3.0), 0.0);
  // 1 - 1e-20 rounds to 1.0, which must fold back to 0.
  EXPECT_EQ(fractionalPart(-1e-20), 0.0);
  EXPECT_TRUE(std::isnan(fractionalPart(kNaN)));
}

TEST(RoundToCell, RoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    const char* name;
    double f;
    std::uint32_t expected;
  };
  // The fraction is scaled by the last cell number, so 0.5 * 16777215 = 8388607.5 rounds up to
  // 8388608. Converting 1e30 or NaN straight to an integer is undefined in C++, so such input has
  // to be caught while it is still a double.
  const Case cases[] = {
      {"half rounds up", 0.5, 8'388'608},
      {"zero", 0.0, 0},
      {"one is the last cell", 1.0, kGridCellMaxX},
      {"negative clamps to 0", -0.3, 0},
      {"above one clamps to max", 2.0, kGridCellMaxX},
      {"far beyond the long long range clamps to max", 1e30, kGridCellMaxX},
      {"far below clamps to 0", -1e30, 0},
      {"NaN gives 0", kNaN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(roundToCell(c.f, kGridCellMaxX), c.expected);
  }
}

TEST(SpatialGridKeyer, InvalidExtentsKeyEveryPointAsZero) {
  struct Case {
    const char* name;
    Aabb2 extent;
  };
  // In the last case both bounds are finite, but their difference of 2e308 exceeds the largest
  // double and becomes infinite, so checking the bounds alone is not enough.
  const Case cases[] = {
      {"empty box", Aabb2::empty()},
      {"zero width", Aabb2{1.0, 0.0, 1.0, 5.0}},
      {"zero height", Aabb2{0.0, 2.0, 5.0, 2.0}},
      {"inverted", Aabb2{5.0, 0.0, 1.0, 5.0}},
      {"infinite bound", Aabb2{0.0, 0.0, kInf, 5.0}},
      {"NaN bound", Aabb2{0.0, kNaN, 5.0, 5.0}},
      {"span overflows", Aabb2{-1e308, 0.0, 1e308, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpatialGridKeyer keyer(c.extent);
    EXPECT_EQ(keyer.valid, 0);
    EXPECT_EQ(keyer.invSpanX, 0.0);
    EXPECT_EQ(keyer.invSpanY, 0.0);
    for (const Vec2 p : {Vec2{0.5, 0.5}, Vec2{3.0, 1.0}}) {
      const SpatialGridKey k = keyer.key(p);
      EXPECT_EQ(k.key, 0u);
      EXPECT_EQ(k.residualX, 0.0);
      EXPECT_EQ(k.residualY, 0.0);
    }
  }
}

TEST(SpatialGridKeyer, ValidExtentStoresSpansAndInverses) {
  // The spans 4 and 8 are powers of two, so their inverses are exact.
  const SpatialGridKeyer keyer(Aabb2{-1.0, 2.0, 3.0, 10.0});
  EXPECT_EQ(keyer.valid, 1);
  EXPECT_EQ(keyer.spanX, 4.0);
  EXPECT_EQ(keyer.spanY, 8.0);
  EXPECT_EQ(keyer.invSpanX, 0.25);
  EXPECT_EQ(keyer.invSpanY, 0.125);
}

TEST(SpatialGridKeyer, KeysCellsOfTheExtentAndRestoresPoints) {
  const SpatialGridKeyer keyer(Aabb2{0.0, 0.0, 2.0, 2.0});
  struct Case {
    const char* name;
    Vec2 point;
    std::uint32_t cx;
    std::uint32_t cy;
  };
  // Each offset is divided by the span of 2, reduced to its fraction and scaled. For (-0.5, -1.5)
  // the fractions are 0.75 and 0.25, giving 12582911.25 and 2097151.75, which round to the listed
  // cells. The maximum edge has fraction 0 and so shares cell 0 with the minimum edge.
  const Case cases[] = {
      {"centre rounds half away from zero", {1.0, 1.0}, 8'388'608, 4'194'304},
      {"maximum x edge wraps to cell 0", {2.0, 1.0}, 0, 4'194'304},
      {"minimum corner", {0.0, 0.0}, 0, 0},
      {"outside wraps periodically", {3.0, 5.0}, 8'388'608, 4'194'304},
      {"negative offset wraps", {-0.5, -1.5}, 12'582'911, 2'097'152},
      {"near the top corner", {1.9999999, 1.9999999}, 16'777'214, 8'388'607},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SpatialGridKey k = keyer.key(c.point);
    EXPECT_EQ(cellX(k), c.cx);
    EXPECT_EQ(cellY(k), c.cy);
    // 24 bits for x and 23 for y leave everything from bit 47 upwards zero.
    EXPECT_EQ(k.key >> 47, 0u);
    expectRestores(keyer, k, c.point);
  }
  // A wrapped point's residual carries the whole span.
  EXPECT_EQ(keyer.key({2.0, 1.0}).residualX, 2.0);
}

TEST(SpatialGridKeyer, NonFinitePointsKeyAsZero) {
  const SpatialGridKeyer keyer(Aabb2{0.0, 0.0, 2.0, 2.0});
  // One bad coordinate clears the whole key: (1, inf) has a usable x, yet its x cell is 0 too.
  for (const Vec2 p : {Vec2{kNaN, 1.0}, Vec2{1.0, kInf}, Vec2{-kInf, -kInf}}) {
    const SpatialGridKey k = keyer.key(p);
    EXPECT_EQ(k.key, 0u);
    EXPECT_EQ(k.residualX, 0.0);
    EXPECT_EQ(k.residualY, 0.0);
  }
}

TEST(SpatialGridKeyer, FinitePointWhoseOffsetOverflowsGetsCellZero) {
  // (x - minX) overflows to infinity; its fraction is NaN, which lands in cell 0.
  const SpatialGridKeyer keyer(Aabb2{-1e308, 0.0, -9e307, 1.0});
  // The span is 1e307, which is finite, so the extent itself is accepted.
  ASSERT_EQ(keyer.valid, 1);
  const SpatialGridKey k = keyer.key({1.7e308, 0.5});
  EXPECT_EQ(cellX(k), 0u);
  // Only the overflowing axis falls to cell 0. The y fraction of 0.5 is still keyed, unlike for a
  // point that is itself not finite.
  EXPECT_EQ(cellY(k), 4'194'304u);
}

}  // namespace
}  // namespace kv
