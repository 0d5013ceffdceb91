// The figure a point's display mode and size make of it, which every output draws.
#include "core/geometry/point_figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

// The box of every stroke's points, relative to the point; empty (min above max) for no strokes.
struct Reach {
  // Starting inverted lets the first point set all four bounds without a special case.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

// Subtracting the point's position lets the table state its expected bounds as plain offsets,
// whatever position the test uses.
Reach reachOf(const PointFigure& figure, Vec2 at) {
  Reach r;
  for (const std::vector<Vec2>& stroke : figure.strokes) {
    for (const Vec2& p : stroke) {
      r.minX = std::min(r.minX, p.x - at.x);
      r.maxX = std::max(r.maxX, p.x - at.x);
      r.minY = std::min(r.minY, p.y - at.y);
      r.maxY = std::max(r.maxY, p.y - at.y);
    }
  }
  return r;
}

TEST(PointFigure, ModeAndSizeMakeTheFigure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    PointDisplay display;
    // Sizes of zero or below are taken relative to this height: size 0 in a view of 100 reaches 5,
    // and size -10 in a view of 200 reaches 20. If no usable size results, as with a height of 0
    // or NaN, the figure falls back to a dot, except that the plain "none" mode still draws
    // nothing.
    double viewHeight;
    bool dot;
    // A plus and a cross take two strokes, a tick one, and a circle or square adds one each, so a
    // plus in a circle has three.
    std::size_t strokes;
    // Marks extend by the full size but circles and squares by half of it. A plus of size 2 in its
    // circle therefore still reaches 2, beyond the circle's radius of 1.
    Reach reach;  // checked when there are strokes
  } cases[] = {
      {"a dot whatever its size", {kPointMarkDot, 4.0}, 100.0, true, 0, {}},
      {"nothing", {kPointMarkNone, 4.0}, 100.0, false, 0, {}},
      {"a plus reaches its size", {kPointMarkPlus, 2.0}, 100.0, false, 2, {-2, -2, 2, 2}},
      {"a cross reaches its size", {kPointMarkCross, 2.0}, 100.0, false, 2, {-2, -2, 2, 2}},
      {"a tick rises half its size", {kPointMarkTick, 2.0}, 100.0, false, 1, {0, 0, 0, 1}},
      {"a square alone, half the size out",
       {kPointMarkNone | kPointSquare, 2.0},
       100.0,
       false,
       1,
       {-1, -1, 1, 1}},
      {"a dot in a square", {kPointMarkDot | kPointSquare, 2.0}, 100.0, true, 1, {-1, -1, 1, 1}},
      {"a plus in a circle", {kPointMarkPlus | kPointCircle, 2.0}, 100.0, false, 3, {-2, -2, 2, 2}},
      {"a circle and a square",
       {kPointMarkNone | kPointCircle | kPointSquare, 4.0},
       100.0,
       false,
       2,
       {-2, -2, 2, 2}},
      {"size 0 is a twentieth of the view", {kPointMarkPlus, 0.0}, 100.0, false, 2, {-5, -5, 5, 5}},
      {"a negative size is a percentage of the view",
       {kPointMarkCross, -10.0},
       200.0,
       false,
       2,
       {-20, -20, 20, 20}},
      {"a relative size in a view of no height is a dot",
       {kPointMarkPlus, -10.0},
       0.0,
       true,
       0,
       {}},
      {"a circle without a size is a dot", {kPointMarkNone | kPointCircle, 0.0}, nan, true, 0, {}},
      {"nothing stays nothing without a size", {kPointMarkNone, 0.0}, nan, false, 0, {}},
      {"a size that is not a number is a dot", {kPointMarkCross, nan}, 100.0, true, 0, {}},
      {"the mode's other bits are not read",
       {kPointMarkPlus | 8 | 16, 1.0},
       100.0,
       false,
       2,
       {-1, -1, 1, 1}},
  };
  // A position off the origin, different on each axis, exposes strokes that are built around the
  // origin or with the axes swapped.
  const Vec2 at{10, -3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PointFigure figure = pointFigure(c.display, at, c.viewHeight);
    EXPECT_EQ(figure.dot, c.dot);
    ASSERT_EQ(figure.strokes.size(), c.strokes);
    if (c.strokes == 0) continue;
    const Reach r = reachOf(figure, at);
    EXPECT_NEAR(r.minX, c.reach.minX, 1e-12);
    EXPECT_NEAR(r.minY, c.reach.minY, 1e-12);
    EXPECT_NEAR(r.maxX, c.reach.maxX, 1e-12);
    EXPECT_NEAR(r.maxY, c.reach.maxY, 1e-12);
  }
}

TEST(PointFigure, CirclesAndSquaresAreClosedAndRound) {
  const Vec2 at{1, 2};
  const PointFigure figure =
      pointFigure({kPointMarkNone | kPointCircle | kPointSquare, 6.0}, at, 1);
  // This must stop the test on failure, since strokes[1] is indexed below. The square comes first
  // and the circle second, whichever order the mode bits are written in.
  ASSERT_EQ(figure.strokes.size(), 2u);
  for (const std::vector<Vec2>& stroke : figure.strokes) {
    // Five points are the least a closed square needs: four corners and the first one repeated.
    ASSERT_GE(stroke.size(), 5u);
    // The ends must match exactly. A last circle point computed afresh at 2 pi could miss, as the
    // sine there is about -2.4e-16 in double.
    EXPECT_EQ(stroke.front(), stroke.back());
  }
  // The circle's points lie on its radius of half the size.
  for (const Vec2& p : figure.strokes[1])
    EXPECT_NEAR(std::hypot(p.x - at.x, p.y - at.y), 3.0, 1e-12);
}

// This question is answered from the display alone, without a view height. So a tick of size 0 is
// not a dot here, although pointFigure may turn a relative size into a dot in a view of no height.
// A dot with a circle is not one either, because it also has a stroke.
TEST(PointFigure, OnlyTheDotModeIsADotEverywhere) {
  EXPECT_TRUE(pointFigureIsDot({kPointMarkDot, 0.0}));
  EXPECT_TRUE(pointFigureIsDot({kPointMarkDot | 8, 5.0}));
  EXPECT_FALSE(pointFigureIsDot({kPointMarkNone, 0.0}));
  EXPECT_FALSE(pointFigureIsDot({kPointMarkDot | kPointCircle, 0.0}));
  EXPECT_FALSE(pointFigureIsDot({kPointMarkTick, 0.0}));
}

}  // namespace
}  // namespace kv
