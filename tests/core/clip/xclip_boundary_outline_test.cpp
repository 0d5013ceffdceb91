// The placed outline of a clip boundary: distance, touching a box, lying within a box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/clip/xclip_boundary.h"

namespace kv {
namespace {

// A 2 x 2 square placed by scaling 5 and moving to (100, 0): world square 100..110 x 0..10.
const AffineFunction2D kPlacement{100.0, 0.0, 5.0, 0.0, 0.0, 5.0};

XclipBoundary square(bool enabled, bool inverted) {
  return makeClipStackEntry(enabled, inverted, std::vector<Vec2>{{0, 0}, {2, 0}, {2, 2}, {0, 2}},
                            1);
}

TEST(XclipBoundaryOutline, DistanceIsToThePlacedOutlineWhateverTheInvertedFlag) {
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted);
    const XclipBoundary b = square(true, inverted);
    EXPECT_DOUBLE_EQ(b.outlineDistance(kPlacement, {105.0, 5.0}), 5.0);
    EXPECT_DOUBLE_EQ(b.outlineDistance(kPlacement, {113.0, 14.0}), 5.0);
    EXPECT_DOUBLE_EQ(b.outlineDistance(kPlacement, {100.0, 3.0}), 0.0);
  }
  EXPECT_TRUE(std::isinf(square(false, false).outlineDistance(kPlacement, {100.0, 0.0})));
  EXPECT_TRUE(std::isinf(XclipBoundary{}.outlineDistance(kPlacement, {0.0, 0.0})));
}

TEST(XclipBoundaryOutline, BoxTestsNeedAnEnabledPolygonAndAValidBox) {
  const XclipBoundary b = square(true, false);
  EXPECT_TRUE(b.outlineTouchesBox(kPlacement, {109.0, 4.0, 120.0, 6.0}));
  EXPECT_TRUE(b.outlineTouchesBox(kPlacement, {110.0, 10.0, 111.0, 11.0}));
  // Wholly inside the square: no edge is touched.
  EXPECT_FALSE(b.outlineTouchesBox(kPlacement, {102.0, 2.0, 108.0, 8.0}));
  EXPECT_TRUE(b.liesWithinBox(kPlacement, {100.0, 0.0, 110.0, 10.0}));
  EXPECT_FALSE(b.liesWithinBox(kPlacement, {100.0, 0.0, 109.9, 10.0}));
  EXPECT_FALSE(b.outlineTouchesBox(kPlacement, Aabb2::empty()));
  EXPECT_FALSE(b.liesWithinBox(kPlacement, Aabb2::empty()));
  const XclipBoundary disabled = square(false, false);
  EXPECT_FALSE(disabled.outlineTouchesBox(kPlacement, {0.0, -50.0, 200.0, 50.0}));
  EXPECT_FALSE(disabled.liesWithinBox(kPlacement, {0.0, -50.0, 200.0, 50.0}));
}

}  // namespace
}  // namespace kv
