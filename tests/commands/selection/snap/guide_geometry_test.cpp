// The ruler-guide protractor, angle normalisation and guide lines clipped to the view.
#include "commands/selection/snap/guide_geometry.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kNaN;

TEST(NormalizeAngleDegrees, BringsAnglesIntoTheHalfOpenTurn) {
  // The range is above -180 up to and including 180, so -180 and 540 both become 180. Other angles
  // move by whole turns, such as 725 - 720 = 5, and non-finite input becomes 0.
  const struct {
    double in, out;
  } cases[] = {{180, 180},  {-180, 180}, {540, 180},
               {-190, 170}, {190, -170}, {0, 0},
               {725, 5},    {kNaN, 0},   {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(normalizeAngleDegrees(c.in), c.out) << c.in;
}

TEST(PolarProtractor, SnapsTheAngleFromTheFixedLeg) {
  PolarProtractor protractor;
  protractor.vertex = {0, 0};
  protractor.fixedLeg = {1, 0};
  protractor.active = 1;
  // The cursor is at atan(3/10) = 16.7 degrees from the leg, nearest to one step of 15. The
  // measured direction is then the leg turned by 15 degrees, (cos 15, sin 15).
  ASSERT_TRUE(protractor.drag({10, 3}, true, 15.0));
  EXPECT_EQ(protractor.measuredAngle, 15.0);  // 16.7 degrees rounds to 15
  EXPECT_NEAR(protractor.measuredDirection.x, 0.9659, 1e-4);
  EXPECT_NEAR(protractor.measuredDirection.y, 0.2588, 1e-4);
  // The stored cursor is the raw position. Snapping shows only in the measured angle and
  // direction.
  EXPECT_EQ(protractor.cursor, (Vec2{10, 3}));
  EXPECT_EQ(protractor.snapping, 1);

  // An increment below 0.1 degrees is used as 0.1.
  ASSERT_TRUE(protractor.drag({10, 3}, true, 0.01));
  // The raw angle is 16.699 degrees, which rounds to 167 steps of 0.1. The tolerance is there
  // because 0.1 has no exact binary form.
  EXPECT_NEAR(protractor.measuredAngle, 16.7, 1e-9);

  // A leg that is not of unit length is turned as it is, then normalised; clockwise is negative.
  protractor.fixedLeg = {0, 2};
  // The leg points to 90 degrees and the cursor to 73.3, a turn of -16.7 that rounds to -15. The
  // direction therefore ends at 75 degrees, with length 1 although the leg has length 2.
  ASSERT_TRUE(protractor.drag({3, 10}, true, 15.0));
  EXPECT_EQ(protractor.measuredAngle, -15.0);
  EXPECT_NEAR(protractor.measuredDirection.x, 0.2588, 1e-4);
  EXPECT_NEAR(protractor.measuredDirection.y, 0.9659, 1e-4);
}

TEST(PolarProtractor, WithoutSnappingOrOnTheVertexTheLegIsShown) {
  PolarProtractor protractor;
  protractor.fixedLeg = {0, 2};
  protractor.active = 1;
  // A stale angle is put in first, so that the check for 0 proves that the drag resets it.
  protractor.measuredAngle = 40;
  ASSERT_TRUE(protractor.drag({10, 3}, false, 15.0));
  EXPECT_EQ(protractor.measuredAngle, 0.0);
  // Without snapping the leg is copied with its own length of 2. Only a snapped direction is
  // normalised.
  EXPECT_EQ(protractor.measuredDirection, (Vec2{0, 2}));
  EXPECT_EQ(protractor.snapping, 0);
  // A cursor on the vertex has no direction to measure, so the leg is shown even with snapping on,
  // and the drag still counts as handled.
  ASSERT_TRUE(protractor.drag({0, 0}, true, 15.0));
  EXPECT_EQ(protractor.measuredDirection, (Vec2{0, 2}));
}

TEST(PolarProtractor, InactiveOrNonFiniteCursorChangesNothing) {
  PolarProtractor protractor;
  protractor.fixedLeg = {1, 0};
  // A new protractor is inactive, so the drag is refused before the cursor is stored.
  EXPECT_FALSE(protractor.drag({10, 3}, true, 15.0));
  EXPECT_EQ(protractor.cursor, (Vec2{0, 0}));
  protractor.active = 1;
  // The protractor is active now, so this refusal comes from the NaN coordinate alone. The old
  // cursor has to survive it.
  EXPECT_FALSE(protractor.drag({kNaN, 3}, true, 15.0));
  EXPECT_EQ(protractor.cursor, (Vec2{0, 0}));
}

TEST(ClipLineToBox, EndsOnTheBoxEdges) {
  const Aabb2 box{0, 0, 10, 10};
  // The direction must be a named variable, because the call writes the normalised direction back
  // into it.
  Vec2 direction{1, 0};
  // The line has no ends of its own and runs both ways from the point, so a start in the middle of
  // the box gives hits on the left and right edges.
  std::optional<std::pair<Vec2, Vec2>> ends = clipLineToBox({5, 5}, direction, box);
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends->first, (Vec2{0, 5}));
  EXPECT_EQ(ends->second, (Vec2{10, 5}));

  // Through two corners: the edge hits there merge, and the corners come out exactly.
  direction = {1, 1};
  ends = clipLineToBox({0, 0}, direction, box);
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends->first, (Vec2{0, 0}));
  EXPECT_EQ(ends->second, (Vec2{10, 10}));
  EXPECT_NEAR(direction.x, 0.70710678118654757, 1e-15);  // the direction comes back unit
  EXPECT_NEAR(direction.y, 0.70710678118654757, 1e-15);

  direction = {0, -3};
  // The point lies above the box, which does not matter for an unbounded line. The direction
  // points down, yet the lower end comes first, so callers can't take the order of the ends from
  // the direction.
  ends = clipLineToBox({2, 50}, direction, box);
  ASSERT_TRUE(ends.has_value());
  EXPECT_EQ(ends->first, (Vec2{2, 0}));
  EXPECT_EQ(ends->second, (Vec2{2, 10}));
}

TEST(ClipLineToBox, NothingForMissesAndUnusableInput) {
  const Aabb2 box{0, 0, 10, 10};
  // The last case runs along x + y = 0 and meets the box only at (0, 0). A single touching point
  // is no segment, so it counts as a miss.
  const struct {
    const char* name;
    Vec2 point;
    Vec2 direction;
    Aabb2 box;
  } cases[] = {{"misses", {0, 20}, {1, 0}, box},
               {"no direction", {5, 5}, {0, 0}, box},
               {"NaN point", {kNaN, 5}, {1, 0}, box},
               {"NaN direction", {5, 5}, {kNaN, 0}, box},
               {"empty box", {5, 5}, {1, 0}, Aabb2::empty()},
               {"touches one corner", {-5, 5}, {1, -1}, box}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call changes its direction argument, so each case works on a copy of the constant table
    // entry.
    Vec2 direction = c.direction;
    EXPECT_FALSE(clipLineToBox(c.point, direction, c.box).has_value());
  }
}

}  // namespace
}  // namespace kv
