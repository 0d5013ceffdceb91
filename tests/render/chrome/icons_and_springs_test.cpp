/*
 * Checks three parts of the window chrome without painting: the icon shapes, the button scale
 * animation and the test for destructive commands. Icons are read by id, first for counts and
 * bounds, then for the exact coordinates of a few. The animator tests follow its frame cycle:
 * beginFrame takes the time step, value moves a button's entry and returns it, and evictUntouched
 * drops entries that were not asked for in that frame. Values are logarithms of the scale, so 0 is
 * scale 1, and the tests compare with log(1.02) or take exp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "render/chrome/button_animator.h"
#include "render/chrome/destructive_commands.h"
#include "render/chrome/icon_shapes.h"

namespace kv::ui {
namespace {

TEST(IconShapes, EveryIdHasItsCountsInsideTheUnitSquare) {
  // Segment and circle counts by icon id, ten ids to a row: id 25, with two circles, is the sixth
  // pair of the third row. Ids beyond the listed pairs would be expected to have no segments and
  // no circles.
  const std::pair<std::size_t, std::size_t> counts[kIconCount] = {
      {4, 0}, {1, 0}, {3, 0}, {4, 0}, {0, 1}, {8, 0},  {3, 0}, {4, 0}, {6, 1}, {6, 0},
      {5, 0}, {3, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},  {8, 0}, {4, 0}, {7, 0}, {3, 0},
      {7, 0}, {5, 0}, {6, 0}, {5, 0}, {4, 0}, {0, 2},  {6, 0}, {8, 1}, {5, 1}, {6, 1},
      {0, 1}, {5, 0}, {2, 0}, {6, 0}, {2, 3}, {6, 0},  {8, 2}, {4, 0}, {5, 1}, {7, 0},
      {4, 0}, {5, 0}, {5, 0}, {4, 0}, {3, 0}, {12, 0}, {4, 1}, {8, 2}, {9, 0}, {6, 1}};
  for (std::uint32_t id = 0; id < kIconCount; ++id) {
    SCOPED_TRACE(id);
    const IconShape shape = iconShape(id);
    EXPECT_EQ(shape.segmentCount, counts[id].first);
    EXPECT_EQ(shape.circleCount, counts[id].second);
    for (std::size_t i = 0; i < shape.segmentCount; ++i) {
      const IconSegment& s = shape.segments[i];
      for (const float v : {s.x0, s.y0, s.x1, s.y1}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
      }
    }
    for (std::size_t i = 0; i < shape.circleCount; ++i) {
      const IconCircle& c = shape.circles[i];
      // The whole circle must fit, not just its centre: radius 0.34 around 0.5 spans 0.16 to 0.84.
      EXPECT_GE(c.cx - c.r, 0.0f);
      EXPECT_LE(c.cx + c.r, 1.0f);
      EXPECT_GE(c.cy - c.r, 0.0f);
      EXPECT_LE(c.cy + c.r, 1.0f);
    }
  }
  // Ids without an icon must give an empty shape.
  for (const std::uint32_t id : {kNoIcon, 200u}) {
    const IconShape none = iconShape(id);
    EXPECT_EQ(none.segmentCount + none.circleCount, 0u);
  }
}

void expectSegments(std::uint32_t id, std::initializer_list<IconSegment> expected) {
  SCOPED_TRACE(id);
  const IconShape shape = iconShape(id);
  // Stops the helper on a mismatch, because the loop below indexes the segments by the expected
  // list.
  ASSERT_EQ(shape.segmentCount, expected.size());
  std::size_t i = 0;
  for (const IconSegment& e : expected) {
    const IconSegment& s = shape.segments[i++];
    EXPECT_FLOAT_EQ(s.x0, e.x0);
    EXPECT_FLOAT_EQ(s.y0, e.y0);
    EXPECT_FLOAT_EQ(s.x1, e.x1);
    EXPECT_FLOAT_EQ(s.y1, e.y1);
  }
}

TEST(IconShapes, FixedRowsHaveTheirExactCoordinates) {
  expectSegments(1, {{0.12f, 0.82f, 0.88f, 0.18f}});
  expectSegments(3, {{0.16f, 0.2f, 0.84f, 0.2f},
                     {0.84f, 0.2f, 0.84f, 0.8f},
                     {0.84f, 0.8f, 0.16f, 0.8f},
                     {0.16f, 0.8f, 0.16f, 0.2f}});
  expectSegments(7, {{0.5f, 0.08f, 0.5f, 0.92f},
                     {0.08f, 0.5f, 0.92f, 0.5f},
                     {0.5f, 0.08f, 0.42f, 0.19f},
                     {0.5f, 0.08f, 0.58f, 0.19f}});
  expectSegments(37, {{0.3f, 0.16f, 0.3f, 0.84f},
                      {0.7f, 0.16f, 0.7f, 0.84f},
                      {0.16f, 0.3f, 0.84f, 0.3f},
                      {0.16f, 0.7f, 0.84f, 0.7f}});
  const struct {
    std::uint32_t id;
    std::size_t index;
    IconCircle circle;
  } circles[] = {{4, 0, {0.5f, 0.5f, 0.34f}},
                 {30, 0, {0.5f, 0.5f, 0.34f}},
                 {25, 0, {0.5f, 0.5f, 0.36f}},
                 {25, 1, {0.5f, 0.5f, 0.08f}}};
  for (const auto& c : circles) {
    const IconCircle& got = iconShape(c.id).circles[c.index];
    EXPECT_FLOAT_EQ(got.cx, c.circle.cx);
    EXPECT_FLOAT_EQ(got.cy, c.circle.cy);
    EXPECT_FLOAT_EQ(got.r, c.circle.r);
  }
}

TEST(ButtonAnimator, UnusableFrameTimesBecomeSixteenMilliseconds) {
  ButtonAnimator animator;
  // One second is itself refused, while 0.5 below is used as given. NaN must end up at the
  // fallback too, although every ordered comparison with it is false.
  for (const double dt : {0.0, 1.5, 1.0, -0.2, std::numeric_limits<double>::quiet_NaN()}) {
    animator.beginFrame(dt, false);
    EXPECT_EQ(animator.dt, 0.016) << dt;
  }
  animator.beginFrame(0.5, false);
  EXPECT_EQ(animator.dt, 0.5);
  // Five replaced times and one usable one: a frame counts even when its time was refused.
  EXPECT_EQ(animator.frame, 6u);
}

TEST(ButtonAnimator, HoverRisesWithoutOvershootAndSettlesExactly) {
  ButtonAnimator animator;
  double previous = 0.0;
  int frames = 0;
  do {
    animator.beginFrame(1.0 / 60.0, false);
    const double value = animator.value("LINE", kButtonHovered);
    EXPECT_GE(value, previous);
    EXPECT_LE(value, std::log(1.02));
    previous = value;
    // Ends the test if the spring never settles, since the loop otherwise waits for animating to
    // turn false.
    ASSERT_LT(++frames, 1000);
  } while (animator.animating);
  // More than ten frames shows that the value was eased and did not jump.
  EXPECT_GT(frames, 10);
  // Compared exactly: a settled button must sit on its target with no remainder and no velocity.
  EXPECT_EQ(std::exp(animator.value("LINE", kButtonHovered)), 1.02);
  EXPECT_EQ(animator.entries["LINE"].velocity, 0.0);
}

TEST(ButtonAnimator, SnapJumpsToThePressedScaleAtOnce) {
  ButtonAnimator animator;
  // The second argument asks for the snap, so a single frame reaches the target and nothing is
  // left to animate.
  animator.beginFrame(0.016, true);
  EXPECT_DOUBLE_EQ(std::exp(animator.value("MOVE", kButtonPressed)), 0.965);
  EXPECT_FALSE(animator.animating);
}

TEST(ButtonAnimator, AButtonNotDrawnIsEvictedAndRestartsAtScaleOne) {
  ButtonAnimator animator;
  animator.beginFrame(0.016, true);
  animator.value("TRIM", kButtonHovered);
  animator.value("ARC", kButtonIdle);
  // Both buttons were asked for in this frame, so both entries stay. In the next frame only ARC
  // is, and TRIM goes.
  animator.evictUntouched();
  EXPECT_EQ(animator.entries.size(), 2u);

  animator.beginFrame(0.016, false);
  animator.value("ARC", kButtonIdle);
  animator.evictUntouched();
  EXPECT_EQ(animator.entries.count("TRIM"), 0u);

  animator.beginFrame(0.016, false);
  const double restarted = animator.value("TRIM", kButtonHovered);
  EXPECT_GT(restarted, 0.0);
  // The first frame snapped TRIM to log(1.02), so a kept entry would still be there. A new one
  // starts from 0 and covers less than half the way in 0.016 seconds.
  EXPECT_LT(restarted, std::log(1.02) / 2) << "starts again from scale 1";
}

TEST(DestructiveCommands, OnlyTheFiveExactNames) {
  for (const char* name : {"EXPLODE", "PURGE", "DELETE", "LAYERDELETE", "LAYERDELETEMULTI"})
    EXPECT_TRUE(isDestructiveCommand(name)) << name;
  // Names must match whole and in upper case. LAYERDELETEM lies between two listed names, longer
  // than one and shorter than the other.
  for (const char* name : {"delete", "DELETE ", "LAYERDELETEM", "", "ERASE"})
    EXPECT_FALSE(isDestructiveCommand(name)) << name;
}

}  // namespace
}  // namespace kv::ui
