// Point to segment distances in double and from single-precision points.
#include "core/geometry/segment_distance.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(PointSegmentDistance, MeasuresToTheNearestPointOfTheSegment) {
  struct Case {
    const char* name;
    Vec2 p;
    Vec2 a;
    Vec2 b;
    double expected;
  };
  const Case cases[] = {
      {"perpendicular to the middle", {2.0, 3.0}, {0.0, 0.0}, {4.0, 0.0}, 3.0},
      {"beyond b measures to b", {7.0, 4.0}, {0.0, 0.0}, {4.0, 0.0}, 5.0},
      {"before a measures to a", {-3.0, -4.0}, {0.0, 0.0}, {4.0, 0.0}, 5.0},
      {"a equals b", {3.0, 4.0}, {0.0, 0.0}, {0.0, 0.0}, 5.0},
      // len2 below 1e-18 is a point at a: 2e-9 away, not the 1.1e-9 to b.
      {"degenerate below 1e-18", {2e-9, 0.0}, {0.0, 0.0}, {0.9e-9, 0.0}, 2e-9},
      // len2 of exactly 1e-18 is still a segment: measured to b.
      {"segment at 1e-18", {2e-9, 0.0}, {0.0, 0.0}, {1e-9, 0.0}, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(pointSegmentDistance(c.p, c.a, c.b), c.expected);
  }
}

TEST(PointSegmentDistanceF, DegeneratesBelow1e12AndUsesWidenedFloats) {
  struct Case {
    const char* name;
    Vec2f p;
    Vec2f a;
    Vec2f b;
    double expected;
  };
  const Case cases[] = {
      {"perpendicular", {2.0f, 3.0f}, {0.0f, 0.0f}, {4.0f, 0.0f}, 3.0},
      {"beyond b", {7.0f, 4.0f}, {0.0f, 0.0f}, {4.0f, 0.0f}, 5.0},
      // 5e-7 squared is below 1e-12: measured to a.
      {"degenerate below 1e-12",
       {4e-6f, 0.0f},
       {0.0f, 0.0f},
       {5e-7f, 0.0f},
       static_cast<double>(4e-6f)},
      // 2e-6 squared is above 1e-12: measured to b.
      {"segment above 1e-12",
       {4e-6f, 0.0f},
       {0.0f, 0.0f},
       {2e-6f, 0.0f},
       static_cast<double>(4e-6f) - static_cast<double>(2e-6f)},
      {"widened offset", {0.5f, 1e-3f}, {0.0f, 0.0f}, {1.0f, 0.0f}, static_cast<double>(1e-3f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(pointSegmentDistanceF(c.p, c.a, c.b), c.expected);
  }
}

TEST(DistanceToSegment, TreatsOnlySegmentsUpTo1e24SquaredAsPoints) {
  struct Case {
    const char* name;
    Vec2 p;
    Vec2 a;
    Vec2 b;
    double expected;
  };
  const Case cases[] = {
      {"a equals b measures to a", {3.0, 4.0}, {0.0, 0.0}, {0.0, 0.0}, 5.0},
      {"beyond b measures to b", {7.0, 4.0}, {0.0, 0.0}, {4.0, 0.0}, 5.0},
      {"perpendicular to the middle", {2.0, -3.0}, {0.0, 0.0}, {4.0, 0.0}, 3.0},
      // len2 1e-20 is above 1e-24: still a segment, although core's rule calls it a point.
      {"short segment measured to b", {2e-10, 0.0}, {0.0, 0.0}, {1e-10, 0.0}, 1e-10},
      {"shorter than 1e-12 is a point", {2e-13, 0.0}, {0.0, 0.0}, {0.9e-12, 0.0}, 2e-13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(distanceToSegment(c.p, c.a, c.b), c.expected);
  }
}

}  // namespace
}  // namespace kv
