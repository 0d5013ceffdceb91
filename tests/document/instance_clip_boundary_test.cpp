// What a world clip boundary lets through: points, and boxes by the bounds alone.
#include <gtest/gtest.h>

#include "document/document.h"

namespace kv {
namespace {

// A triangle with a notch-free bounding box 0..10 x 0..10, kept inside or (inverted) outside.
InstanceClipBoundary triangle(bool inverted) {
  InstanceClipBoundary b;
  b.instanceId = 7;
  b.enabled = 1;
  b.inverted = inverted ? 1 : 0;
  b.polygon = {{0, 0}, {10, 0}, {0, 10}};
  for (const Vec2 v : b.polygon)
    b.bounds.expand(v);
  return b;
}

TEST(InstanceClipBoundary, ContainsPointKeepsInsideOrOutside) {
  const InstanceClipBoundary kept = triangle(false);
  EXPECT_TRUE(kept.containsPoint({2, 2}));
  EXPECT_FALSE(kept.containsPoint({8, 8}));   // in the bounds, outside the triangle
  EXPECT_FALSE(kept.containsPoint({20, 2}));  // outside the bounds
  const InstanceClipBoundary inverted = triangle(true);
  EXPECT_FALSE(inverted.containsPoint({2, 2}));
  EXPECT_TRUE(inverted.containsPoint({8, 8}));
  EXPECT_TRUE(inverted.containsPoint({20, 2}));
}

TEST(InstanceClipBoundary, WithoutAClippingPolygonEverythingShows) {
  InstanceClipBoundary none;
  EXPECT_TRUE(none.containsPoint({1e9, -1e9}));
  EXPECT_TRUE(none.mayShowBox({50, 50, 60, 60}));
  InstanceClipBoundary disabled = triangle(false);
  disabled.enabled = 0;
  EXPECT_TRUE(disabled.containsPoint({8, 8}));
  EXPECT_TRUE(disabled.mayShowBox({50, 50, 60, 60}));
  InstanceClipBoundary twoPoints = triangle(false);
  twoPoints.polygon.pop_back();
  EXPECT_TRUE(twoPoints.containsPoint({8, 8}));
}

TEST(InstanceClipBoundary, MayShowBoxRejectsOnlyBoxesMissingTheBounds) {
  const InstanceClipBoundary kept = triangle(false);
  EXPECT_TRUE(kept.mayShowBox({7, 7, 9, 9}));  // outside the triangle, inside the bounds
  EXPECT_TRUE(kept.mayShowBox({10, 10, 12, 12}));
  EXPECT_FALSE(kept.mayShowBox({11, 0, 12, 1}));
  EXPECT_TRUE(kept.mayShowBox(Aabb2::empty()));
  EXPECT_TRUE(triangle(true).mayShowBox({11, 0, 12, 1}));
}

}  // namespace
}  // namespace kv
