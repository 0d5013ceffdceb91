// Building clip boundaries: refusals, orientation, shape classes and the hash.
#include "core/clip/xclip_boundary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv {
namespace {

// The vertices run clockwise, so a caller sees the builder turn the order round before it stores
// them.
std::vector<Vec2> squareCw() {
  return {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
}

TEST(MakeClipStackEntry, ClockwiseSquareIsStoredCounterClockwiseAsARectangle) {
  const XclipBoundary b = makeClipStackEntry(true, false, squareCw(), 5);
  EXPECT_EQ(b.state, kXclipEnabled);
  EXPECT_EQ(b.shape, kXclipRectangle);
  // Reorientation reverses the whole list: the last input vertex (2, 0) now comes first and the
  // first input vertex (0, 0) comes last.
  EXPECT_EQ(b.polygon, (std::vector<Vec2>{{2, 0}, {2, 2}, {0, 2}, {0, 0}}));
  EXPECT_EQ(b.bounds, (Aabb2{0, 0, 2, 2}));
  EXPECT_EQ(b.generation, 5);
  // The hash is taken over the polygon as stored, after reorientation, and not over the points as
  // given. The leading 0 stands for a boundary that is not inverted.
  EXPECT_EQ(b.hash, XclipBoundary::computeHash(0, b.polygon));
  EXPECT_TRUE(b.isActive());
}

TEST(MakeClipStackEntry, ShapeClasses) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::uint8_t shape;
  };
  // The rotated square has sides (c, s) and (-s, c), whose dot product is zero, so a rectangle
  // need not line up with the axes. The second shape has parallel opposite sides, but (2, 0) and
  // (1, 1) do not meet at a right angle, so it is merely convex. The hexagon turns the other way
  // at (1, 1), which makes it general.
  const Case cases[] = {
      {"rotated square", {{0, 0}, {c, s}, {c - s, s + c}, {-s, c}}, kXclipRectangle},
      {"rhombus", {{0, 0}, {2, 0}, {3, 1}, {1, 1}}, kXclipConvex},
      {"triangle", {{0, 0}, {2, 0}, {0, 2}}, kXclipConvex},
      {"L-shaped hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, kXclipGeneral},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const XclipBoundary b = makeClipStackEntry(true, false, k.points, 1);
    EXPECT_EQ(b.state, kXclipEnabled);
    EXPECT_EQ(b.shape, k.shape);
  }
}

TEST(MakeClipStackEntry, RefusedPolygonsAreUnresolvedAndKeepNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vec2> points;
  };
  // In the last case (1, 1e-13) merges with (1, 0) and the final point closes onto the first,
  // leaving two vertices, too few for a polygon.
  const Case cases[] = {
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}},
      {"too few", {{0, 0}, {1, 0}}},
      {"NaN vertex", {{0, 0}, {1, 0}, {nan, 1}}},
      {"vertex beyond 1e15", {{0, 0}, {1.5e15, 0}, {0, 1}}},
      {"duplicates leave two points", {{0, 0}, {1, 0}, {1, 1e-13}, {0, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const XclipBoundary b = makeClipStackEntry(true, true, k.points, 0);
    EXPECT_EQ(b.state, kXclipUnresolved);
    EXPECT_TRUE(b.polygon.empty());
    EXPECT_EQ(b.hash, 0u);
    EXPECT_FALSE(b.bounds.isValid());
    // Generation 0 was passed in and comes back as 1, while the positive generations used
    // elsewhere in these tests are kept as given.
    EXPECT_EQ(b.generation, 1);
    EXPECT_FALSE(b.isActive());
  }
  // The coordinate limit is inclusive: exactly 1e15 still builds, where 1.5e15 above is refused.
  EXPECT_EQ(makeClipStackEntry(true, false, std::vector<Vec2>{{0, 0}, {1e15, 0}, {0, 1}}, 1).state,
            kXclipEnabled);
  // Refusals of the polygon itself give unresolved even when the boundary is disabled.
  EXPECT_EQ(makeClipStackEntry(false, false, std::vector<Vec2>{{0, 0}, {1, 0}, {2, 0}}, 1).state,
            kXclipUnresolved);
}

TEST(MakeClipStackEntry, VertexLimitDependsOnEnabled) {
  std::vector<Vec2> circle;
  for (int i = 0; i < 4097; ++i) {
    const double angle = 2 * M_PI * i / 4097;
    circle.push_back({std::cos(angle), std::sin(angle)});
  }
  // One vertex over the limit of 4096 makes an enabled boundary unresolved. A disabled one stays
  // disabled but drops its polygon, as it has nothing to clip.
  EXPECT_EQ(makeClipStackEntry(true, false, circle, 1).state, kXclipUnresolved);
  EXPECT_EQ(makeClipStackEntry(false, false, circle, 1).state, kXclipDisabled);
  EXPECT_TRUE(makeClipStackEntry(false, false, circle, 1).polygon.empty());
  // Removing one vertex leaves a gap of two steps in the circle. The points still lie on the
  // circle in order, so the shape stays convex.
  circle.pop_back();
  const XclipBoundary b = makeClipStackEntry(true, false, circle, 1);
  EXPECT_EQ(b.state, kXclipEnabled);
  EXPECT_EQ(b.polygon.size(), 4096u);
  EXPECT_EQ(b.shape, kXclipConvex);
}

TEST(MakeClipStackEntry, ClosingVertexIsDropped) {
  const XclipBoundary b =
      makeClipStackEntry(true, false, std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}, {0, 0}}, 1);
  EXPECT_EQ(b.polygon.size(), 3u);
}

TEST(MakeClipStackEntry, DisabledBoundaryKeepsItsPolygonButDoesNotClip) {
  const XclipBoundary enabled = makeClipStackEntry(true, false, squareCw(), 1);
  const XclipBoundary disabled = makeClipStackEntry(false, false, squareCw(), 1);
  EXPECT_EQ(disabled.state, kXclipDisabled);
  EXPECT_EQ(disabled.polygon, enabled.polygon);
  EXPECT_EQ(disabled.bounds, enabled.bounds);
  // The enabled flag takes no part in the hash, so switching a boundary off does not change it.
  EXPECT_EQ(disabled.hash, enabled.hash);
  EXPECT_FALSE(disabled.isActive());
  // Having no points is accepted when disabled, unlike the three collinear points, which give
  // unresolved either way.
  const XclipBoundary empty = makeClipStackEntry(false, false, std::vector<Vec2>{}, 3);
  EXPECT_EQ(empty.state, kXclipDisabled);
  EXPECT_EQ(empty.generation, 3);
}

TEST(XclipBoundaryHash, FollowsTheByteRecipe) {
  // Recomputed by hand: seed and mix, then the count and the coordinate bit patterns.
  const std::vector<Vec2> polygon{{0, 0}, {1, 0}, {0, 1}};
  // The leading 1 is the inverted flag, mixed in before any polygon data.
  std::uint64_t h = (1ull ^ 0x14650fb0739d0383ull) * 0x1efac7090aef4a21ull;
  // Eight bytes go in, lowest first, and each is XORed in before the multiplication. Swapping
  // those two steps or the byte order would give another hash.
  auto feed = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
      h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
  };
  feed(3);
  for (Vec2 p : polygon) {
    // Bit patterns are fed, not numeric values, so 0.0 and -0.0 feed different bytes although they
    // compare equal.
    feed(std::bit_cast<std::uint64_t>(p.x));
    feed(std::bit_cast<std::uint64_t>(p.y));
  }
  EXPECT_EQ(XclipBoundary::computeHash(1, polygon), h);
  EXPECT_NE(XclipBoundary::computeHash(0, polygon), h);
  EXPECT_NE(XclipBoundary::computeHash(1, std::vector<Vec2>{{0, 0}, {1, 0}, {0, 2}}), h);
}

}  // namespace
}  // namespace kv
