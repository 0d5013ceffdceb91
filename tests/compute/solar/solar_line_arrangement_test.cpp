// LINE arrangements: rooms from loose lines, pruning, junction splits and the refusals that send
// the lines back as open walls.
#include "compute/solar/solar_line_arrangement.h"

#include <gtest/gtest.h>

#include "tests/compute/solar/solar_geometry_fixtures.h"

namespace kv {
namespace {

using Lines = std::vector<SolarLineSegment>;

// Runs counter-clockwise when x0 < x1 and y0 < y1, each side starting where the one before ends.
Lines squareLines(double x0, double y0, double x1, double y1) {
  return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SolarLineArrangementTest, SquareGivesOneCounterClockwiseRing) {
  // The second input adds a loose line from the corner (10,10) to (15,17). It bounds no room, so
  // it must be pruned and leave the same four-point ring.
  for (const Lines& lines :
       {squareLines(0, 0, 10, 10), joined(squareLines(0, 0, 10, 10), {{10, 10, 15, 17}})}) {
    SCOPED_TRACE(lines.size());
    std::vector<SolarFootprint> footprints;
    LineArrangementStats stats;
    ASSERT_TRUE(arrangeSolarLines(lines, 3000.0, footprints, &stats)) << stats.reason;
    ASSERT_EQ(footprints.size(), 1u);
    EXPECT_EQ(footprints[0].height, 3000.0);
    ASSERT_EQ(footprints[0].loops.size(), 1u);
    EXPECT_EQ(footprints[0].loops[0].size(), 4u);
    // ringArea is signed: a clockwise ring would give -100, so this checks the winding as well as
    // the size.
    EXPECT_NEAR(solar_test::ringArea(footprints[0].loops[0]), 100.0, 1e-9);
  }
}

TEST(SolarLineArrangementTest, TwoRoomsSharingAWallMakeTheRectangle) {
  // The shared side is drawn once: seven lines.
  const Lines lines{{0, 0, 10, 0},   {10, 0, 20, 0}, {20, 0, 20, 10}, {20, 10, 10, 10},
                    {10, 10, 0, 10}, {0, 10, 0, 0},  {10, 0, 10, 10}};
  std::vector<SolarFootprint> footprints;
  ASSERT_TRUE(arrangeSolarLines(lines, 5.0, footprints));
  ASSERT_EQ(footprints[0].loops.size(), 2u);
  // Both rooms arrive as loops of one footprint, and their union must cover 10 x 10 twice, 200 in
  // all.
  const FootprintUnionResult united = unionFootprintBoundary(footprints, 65535);
  ASSERT_TRUE(united.ok) << united.message;
  EXPECT_NEAR(solar_test::boundaryArea(united.edges), 200.0, 1e-9);
}

TEST(SolarLineArrangementTest, TJunctionSplitsTheTouchedLine) {
  // The inner wall ends on the middle of the bottom and top lines, which are drawn whole.
  const Lines lines{
      {0, 0, 20, 0}, {20, 0, 20, 10}, {20, 10, 0, 10}, {0, 10, 0, 0}, {10, 0, 10, 10}};
  std::vector<SolarFootprint> footprints;
  LineArrangementStats stats;
  ASSERT_TRUE(arrangeSolarLines(lines, 5.0, footprints, &stats)) << stats.reason;
  ASSERT_EQ(footprints[0].loops.size(), 2u);
  for (const std::vector<Vec2>& ring : footprints[0].loops) {
    // The split points (10,0) and (10,10) become corners of both rooms, so each ring has four
    // points, although the bottom and top were drawn as single lines.
    EXPECT_EQ(ring.size(), 4u);
    EXPECT_NEAR(solar_test::ringArea(ring), 100.0, 1e-9);
  }
}

TEST(SolarLineArrangementTest, NestedOutlineBecomesACourtyard) {
  std::vector<SolarFootprint> footprints;
  ASSERT_TRUE(arrangeSolarLines(joined(squareLines(0, 0, 10, 10), squareLines(3, 3, 6, 6)), 5.0,
                                footprints));
  const FootprintUnionResult united = unionFootprintBoundary(footprints, 65535);
  ASSERT_TRUE(united.ok) << united.message;
  // The inner square has side 3, so the area is 100 - 9 = 91. A union that filled the courtyard
  // would give 100.
  EXPECT_NEAR(solar_test::boundaryArea(united.edges), 91.0, 1e-9);
}

TEST(SolarLineArrangementTest, RefusesWhatNeedsGuessing) {
  struct Case {
    const char* name;
    Lines lines;
    double height;
    const char* reason;
  };
  // Where an input breaks several rules, the expected reason also fixes which check reports first:
  // three equal points are zero-length lines too, but are refused as a degenerate domain. The
  // single zero-length line comes with a whole square, so the minimum of three edges is met and
  // its own reason shows.
  const Case cases[] = {
      {"two lines", {{0, 0, 1, 0}, {1, 0, 1, 1}}, 1.0, "LINE proxy requires 3..65535 edges"},
      {"crossing lines",
       {{0, 0, 10, 10}, {0, 10, 10, 0}, {0, 0, 0, 10}},
       1.0,
       "Interior crossing requires explicit noding; not a T-junction"},
      {"squares touching at a corner", joined(squareLines(0, 0, 1, 1), squareLines(1, 1, 2, 2)),
       1.0, "Self-touching face; material semantics ambiguous"},
      {"overlapping collinear lines", joined(squareLines(0, 0, 10, 10), {{2, 0, 5, 0}}), 1.0,
       "Coincident/overlapping LINE spans need exact arrangement normalization"},
      {"open chain only",
       {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 2, 1}},
       1.0,
       "No certified bounded LINE faces"},
      {"zero height", squareLines(0, 0, 1, 1), 0.0, "Invalid solar height"},
      {"NaN end",
       {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, std::nan(""), 0}},
       1.0,
       "Nonfinite LINE endpoint"},
      {"all endpoints equal",
       {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
       1.0,
       "Degenerate LINE domain"},
      {"zero-length line", joined(squareLines(0, 0, 1, 1), {{0.5, 0.5, 0.5, 0.5}}), 1.0,
       "Zero-length LINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with one entry, so an arrangement that cleared the output on refusal would fail the
    // size check as well as one that appended.
    std::vector<SolarFootprint> footprints(1);
    LineArrangementStats stats;
    EXPECT_FALSE(arrangeSolarLines(c.lines, c.height, footprints, &stats));
    EXPECT_EQ(stats.reason, c.reason);
    EXPECT_EQ(footprints.size(), 1u);  // nothing appended
  }
}

TEST(VertexSnapIndexTest, TakesTheLowestNumberedVertexWithinTheTolerance) {
  VertexSnapIndex index(0.1);
  EXPECT_EQ(index.findOrAdd({0, 0}), 0u);
  // 0.15 lies beyond the tolerance of 0.1 from vertex 0, so a new vertex is made.
  EXPECT_EQ(index.findOrAdd({0.15, 0}), 1u);
  // The distances are 0.08 to vertex 0 and 0.07 to vertex 1, so picking the nearest would give 1
  // here.
  EXPECT_EQ(index.findOrAdd({0.08, 0}), 0u);  // both within 0.1; the lower number wins
  // Vertex 0 is about 0.158 away and out of reach, which leaves vertex 1 at 0.05.
  EXPECT_EQ(index.findOrAdd({0.15, 0.05}), 1u);
  EXPECT_EQ(index.findOrAdd({0.0, 0.2}), 2u);
  // Five calls leave three points: a call that snaps returns the existing number and adds nothing.
  EXPECT_EQ(index.points().size(), 3u);
}

}  // namespace
}  // namespace kv
