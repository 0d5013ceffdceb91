// The rubber band under the cursor: its base point and the polyline of each command's step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

using Points = std::vector<Vec2>;

// GoogleTest builds a new fixture object for each test, so points, steps and grid settings do not
// leak from one test to the next. The document is declared before the runtime because the runtime
// is constructed from it and keeps a pointer to it; members are built in that order and destroyed
// in reverse.
class CommandPreview : public ::testing::Test {
 protected:
  // Sets just the active flag, the name and the step. Points, polygon points and other step state
  // stay as the previous lines of the test left them, so a test that switches commands must set
  // what it depends on. The returned reference lets the caller assign the points in the same
  // statement.
  CommandRuntime& run(const char* name, int step = 0) {
    runtime.commandActive = 1;
    runtime.activeName = name;
    runtime.step = step;
    return runtime;
  }
  // previewGeometry takes the cursor by reference and may write a rounded value back. The by-value
  // parameter here absorbs that write and allows temporaries; tests that check the write-back call
  // previewGeometry directly.
  Points preview(Vec2 cursor, const std::optional<GridSnapResult>& snap = std::nullopt) {
    return runtime.previewGeometry(cursor, snap);
  }

  Document document;
  CommandRuntime runtime{document};
};

void expectNear(const Points& actual, const Points& expected, double tolerance) {
  // A failed ASSERT returns from this helper, which keeps the loop from indexing past the shorter
  // list. The calling test still goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << i;
  }
}

TEST_F(CommandPreview, BasePointIsTheLastOrFirstPointOfTheCommand) {
  struct Case {
    const char* name;
    std::optional<Vec2> base;
  };
  // With the points (1,1) and (5,5), a base of (5,5) means that the command continues from its
  // last point and (1,1) that it measures from its first. MIRROR, AREA and GRIDCENTER have no base
  // point even though points exist.
  const Case cases[] = {
      {"LINE", Vec2{5, 5}},     {"CURVE", Vec2{5, 5}},  {"ARC", Vec2{5, 5}},
      {"MOVE", Vec2{1, 1}},     {"XCLIP", Vec2{1, 1}},  {"CLIPPINGPLANE", Vec2{1, 1}},
      {"MIRROR", std::nullopt}, {"AREA", std::nullopt}, {"GRIDCENTER", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.name).points = {{1, 1}, {5, 5}};
    EXPECT_EQ(runtime.previewBasePoint(), c.base);
    runtime.points.clear();
    EXPECT_FALSE(runtime.previewBasePoint().has_value());
  }
  // A point is put back so that the inactive command is the one reason left for having no base
  // point.
  runtime.points = {{1, 1}};
  runtime.commandActive = 0;
  EXPECT_FALSE(runtime.previewBasePoint().has_value());
}

TEST_F(CommandPreview, LineRoundsTheCursorAndWritesItBack) {
  run("LINE").points = {{0, 0}, {1, 1}};
  // Coordinates are rounded to steps of 1e-6: 3.0000004 drops to 3.0, while 2.0000015 is 2000001.5
  // steps and goes up to 2.000002. The caller's cursor must receive the same values as the
  // preview, so that both show one point.
  Vec2 cursor{3.0000004, 2.0000015};
  EXPECT_EQ(runtime.previewGeometry(cursor, std::nullopt), (Points{{1, 1}, {3.0, 2.000002}}));
  EXPECT_EQ(cursor, (Vec2{3.0, 2.000002}));
  runtime.points.clear();
  EXPECT_TRUE(preview({3, 2}).empty());
}

TEST_F(CommandPreview, CursorThatIsNotFiniteOrNotOnTheStepGivesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const char* name : {"LINE", "MOVE", "STRETCH"}) {
    SCOPED_TRACE(name);
    run(name, -3).points = {{0, 0}};
    // Both lists are filled because STRETCH at step -3 reads its polygon points while the other
    // commands use the plain points. An empty preview is then due to the bad cursor and not to a
    // missing start.
    runtime.polygonPoints = {{0, 0}};
    for (const Vec2 bad : {Vec2{nan, 0}, Vec2{0, std::numeric_limits<double>::infinity()}}) {
      Vec2 cursor = bad;
      EXPECT_TRUE(runtime.previewGeometry(cursor, std::nullopt).empty());
    }
  }
  run("LINE").points = {{0, 0}};
  Vec2 far{1e13, 0};  // beyond the 64-bit count of 1e-6 steps
  EXPECT_TRUE(runtime.previewGeometry(far, std::nullopt).empty());
  // 1e13 divided by 1e-6 is 1e19, above the signed 64-bit limit of about 9.2e18. When rounding is
  // refused the cursor must come back as it was.
  EXPECT_EQ(far, (Vec2{1e13, 0}));
  runtime.commandActive = 0;
  EXPECT_TRUE(preview({1, 1}).empty());
}

TEST_F(CommandPreview, RectangleFollowsTheGridFrame) {
  document.gridAngle = std::numbers::pi / 2;
  // From (1,1) to the cursor (5,7) the offset is (4,6). The turned width axis points along Y, so
  // the width is 6 and the segment ends at (1,7); the 4 across it is dropped.
  run("RECTANGLE", 1).points = {{1, 1}};
  // On a grid turned by 90 degrees the width runs along Y.
  expectNear(preview({5, 7}), {{1, 1}, {1, 7}}, 1e-12);

  document.gridAngle = 0.0;
  run("RECTANGLE", 2).points = {{0, 0}, {4, 0}};
  // At step 2 the width is already fixed, so just the cursor's height counts: its x of 9 has no
  // effect, and y of 3 or -2 puts the box above or below the base line.
  runtime.stepLength = 4.0;
  runtime.lastPoint = Vec2{4, 0};
  expectNear(preview({9, 3}), {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}, 1e-12);
  expectNear(preview({9, -2}), {{0, 0}, {4, 0}, {4, -2}, {0, -2}, {0, 0}}, 1e-12);
  EXPECT_TRUE(preview({9, 0}).empty());  // no height yet
  // Without the width there is no box, even with both base points still in the list.
  runtime.stepLength.reset();
  EXPECT_TRUE(preview({9, 3}).empty());
}

TEST_F(CommandPreview, ArcIsTheArcThroughThePointsOrThePolylineWhenCollinear) {
  run("ARC").points = {{0, 0}};
  EXPECT_EQ(preview({2, 0}), (Points{{0, 0}, {2, 0}}));
  // Three points on one line define no circle, so the preview falls back to joining them.
  runtime.points = {{0, 0}, {1, 0}};
  EXPECT_EQ(preview({2, 0}), (Points{{0, 0}, {1, 0}, {2, 0}}));

  // (0,0), (1,1) and (2,0) lie on the circle of radius 1 around (1,0), which is why the points
  // below are measured against that centre.
  runtime.points = {{0, 0}, {1, 1}};
  const Points arc = preview({2, 0});
  // More than three points tells a sampled arc from the three-point fallback for collinear input.
  ASSERT_GT(arc.size(), 3u);
  EXPECT_EQ(arc.front(), (Vec2{0, 0}));
  EXPECT_NEAR(arc.back().x, 2.0, 1e-12);
  EXPECT_NEAR(arc.back().y, 0.0, 1e-12);
  for (const Vec2 p : arc)
    EXPECT_NEAR(distance(p, {1, 0}), 1.0, 1e-12);
}

TEST_F(CommandPreview, PolylineBendsTheLastSegmentThroughTheArcPoint) {
  run("POLYLINE").points = {{0, 0}};
  // The polyline keeps a vertex record beside each point, and the two lists must have the same
  // length or no preview is drawn.
  runtime.polylineVertices = {PolylineVertex{{0, 0}, 0.0, 0.0, 0.0}};
  EXPECT_EQ(preview({2, 0}), (Points{{0, 0}, {2, 0}}));

  runtime.arcMode = true;
  runtime.arcMidPoint = Vec2{1, 1};
  const Points arc = preview({2, 0});
  ASSERT_GT(arc.size(), 3u);
  EXPECT_EQ(arc.front(), (Vec2{0, 0}));
  EXPECT_NEAR(distance(arc.back(), {2, 0}), 0.0, 1e-12);
  // The upper and the lower half of the circle are both at distance 1 from (1,0), so the distance
  // check cannot tell them apart. The highest y does: about 1 over the top, 0 along the bottom.
  double highest = 0.0;
  for (const Vec2 p : arc) {
    EXPECT_NEAR(distance(p, {1, 0}), 1.0, 1e-9);
    highest = std::max(highest, p.y);
  }
  EXPECT_NEAR(highest, 1.0, 1e-3);  // over the top, through (1, 1)

  runtime.points.push_back({5, 5});  // vertex records out of step with the points
  EXPECT_TRUE(preview({2, 0}).empty());
}

TEST_F(CommandPreview, CircleBoxesAndPointLists) {
  run("CIRCLE", 1).points = {{0, 0}};
  const Points circle = preview({3, 4});
  // 128 segments need 129 points because the first point is repeated to close the circle. The
  // radius is the distance from (0,0) to (3,4), which is 5.
  ASSERT_EQ(circle.size(), 129u);
  EXPECT_EQ(circle.front(), circle.back());
  for (const Vec2 p : circle)
    EXPECT_NEAR(length(p), 5.0, 1e-12);
  EXPECT_TRUE(preview({0, 0}).empty());  // no radius

  run("REVCLOUD", 1).points = {{1, 1}};
  EXPECT_EQ(preview({3, -2}), (Points{{1, 1}, {3, 1}, {3, -2}, {1, -2}, {1, 1}}));

  // The clip box is listed from its lowest corner whichever corner was picked first: (4,4) and
  // (1,6) give a start at (1,4). The revision cloud above starts at its picked corner instead.
  run("XCLIP", 3).points = {{4, 4}};
  EXPECT_EQ(preview({1, 6}), (Points{{1, 4}, {4, 4}, {4, 6}, {1, 6}, {1, 4}}));
  run("XCLIP", 4).points = {{4, 4}, {5, 5}};
  EXPECT_EQ(preview({1, 6}), (Points{{4, 4}, {5, 5}, {1, 6}}));
  // The two points of the previous step are still in the list, so the empty result comes from step
  // 2 itself.
  run("XCLIP", 2);
  EXPECT_TRUE(preview({1, 6}).empty());

  for (const char* name : {"MOVE", "STRETCH", "MIRROR", "AREA", "PLANE"}) {
    SCOPED_TRACE(name);
    run(name, 2).points = {{0, 0}, {1, 0}};
    EXPECT_EQ(preview({1, 1}), (Points{{0, 0}, {1, 0}, {1, 1}}));
  }
  run("GRIDCENTER").points = {{0, 0}};
  EXPECT_TRUE(preview({1, 1}).empty());
}

TEST_F(CommandPreview, StretchWindowAndPolygonFollowTheRawCursor) {
  run("STRETCH", -3);
  EXPECT_TRUE(preview({1, 1}).empty());
  runtime.polygonPoints = {{0, 0}, {4, 0}};
  // LINE would round this x to 4.0. The crossing polygon keeps 4.0000004 in the preview and leaves
  // the cursor alone.
  Vec2 cursor{4.0000004, 3.0};
  EXPECT_EQ(runtime.previewGeometry(cursor, std::nullopt),
            (Points{{0, 0}, {4, 0}, {4.0000004, 3.0}}));
  EXPECT_EQ(cursor, (Vec2{4.0000004, 3.0}));

  // The window is built from the crossing corner. The polygon points left from step -3 are still
  // there and must not show up in it.
  run("STRETCH", -2).crossingCorner = Vec2{1, 1};
  EXPECT_EQ(preview({3, 2}), (Points{{1, 1}, {3, 1}, {3, 2}, {1, 2}, {1, 1}}));
}

TEST_F(CommandPreview, CurveFollowsAPolarRingBetweenTwoNodes) {
  document.drafting.gridSnap = 1;
  document.drafting.polar = 1;
  document.drafting.polarIncrement = 15.0;
  document.gridOrigin = {10, 10};
  document.gridAngle = 0.1;
  // Builds the snap result of a polar grid node. Rings are 100 apart and rays 15 degrees apart, so
  // ring 2 and ray 6 mean radius 200 at 90 degrees.
  const auto node = [&](std::int64_t ring, std::int64_t ray, double degrees) {
    const double radius = 100.0 * static_cast<double>(ring);
    const double angle = degrees * std::numbers::pi / 180.0;
    GridSnapResult snap;
    snap.gridKind = kGridKindPolar;
    snap.firstIndex = ring;
    snap.secondIndex = ray;
    snap.firstValue = radius;
    snap.secondValue = angle;
    // The grid angle of 0.1 is added for the world position alone; secondValue holds the angle
    // measured within the grid.
    snap.point = {10 + radius * std::cos(0.1 + angle), 10 + radius * std::sin(0.1 + angle)};
    snap.step = 100.0;
    return snap;
  };
  const GridSnapResult from = node(2, 0, 0.0);
  const GridSnapResult to = node(2, 6, 90.0);
  run("CURVE").points = {from.point};
  // The curve can follow the ring because both ends are known as nodes: the last snap for the
  // start and the snap passed with the cursor for the end.
  runtime.lastGridSnap = from;

  const Points ring = preview(to.point, to);
  ASSERT_GT(ring.size(), 2u);
  EXPECT_LE(ring.size(), 257u);
  EXPECT_EQ(ring.front(), from.point);
  EXPECT_NEAR(distance(ring.back(), to.point), 0.0, 1e-6);
  // Points on the ring stay 200 from the grid origin. A straight chord over these 90 degrees would
  // come as near as about 141, so the check excludes a shortcut.
  for (const Vec2 p : ring)
    EXPECT_NEAR(distance(p, {10, 10}), 200.0, 1e-5);

  // Without the polar grid, or without a node under the cursor, the cursor is joined straight.
  EXPECT_EQ(preview({1, 2}), (Points{from.point, {1, 2}}));
  // Both nodes are still given, but with the polar grid off the preview is a straight segment of
  // two points.
  document.drafting.polar = 0;
  EXPECT_EQ(preview(to.point, to).size(), 2u);
  runtime.points.clear();
  EXPECT_TRUE(preview({1, 2}).empty());
}

}  // namespace
}  // namespace kv
