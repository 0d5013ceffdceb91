// Reading, measuring and cutting ARCs, and the circle crossings the kernels share.
#include "commands/editing/line_and_arc_operands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::expectNear;

// Checks how a two-vertex polyline with a bulge is read as an arc, how positions on it are
// measured, how it is cut in two, and where two circles cross. The arc tests store a polyline,
// read it back through arcFromPolyline and pass the result to the measuring and cutting functions.
// Positions are fractions of the sweep, counted from the first vertex in the arc's own direction.
TEST(ArcFromPolyline, ReadsTheCircleOfTheBulge) {
  GeometryStore store;
  // Clockwise half circle from (10, 0) over the bottom to (-10, 0).
  const std::uint64_t id = test::addArc(store, {10, 0}, -1.0, {-10, 0});
  const std::optional<PolylineArc> arc = arcFromPolyline(store, id);
  ASSERT_TRUE(arc);
  expectNear(arc->circle.centre, {0, 0}, 1e-12);
  EXPECT_NEAR(arc->circle.radius, 10, 1e-12);
  EXPECT_NEAR(arc->circle.startAngle, 0, 1e-12);
  // The bulge is the tangent of a quarter of the sweep, so -1 gives -pi, a clockwise half turn.
  EXPECT_NEAR(arc->circle.sweep, -std::numbers::pi, 1e-12);
  EXPECT_NEAR(arcParameter(*arc, {0, -10}), 0.5, 1e-12);
  // The parameter runs on past the end of the arc: the top lies three quarters of a turn clockwise
  // from the start, which is 1.5 sweeps of half a turn.
  EXPECT_NEAR(arcParameter(*arc, {0, 10}), 1.5, 1e-12);
  expectNear(arcPointAt(*arc, 0.5), {0, -10}, 1e-12);
  EXPECT_NEAR(arcLength(*arc), 10 * std::numbers::pi, 1e-12);
  // The pick at the bottom is exactly half way, and the tie goes to the start.
  EXPECT_TRUE(keepsArcStart(*arc, {0, -10}));
  EXPECT_FALSE(keepsArcStart(*arc, {-9, 0}));
}

TEST(ArcFromPolyline, RefusesWhatIsNotAnArc) {
  GeometryStore store;
  const PolylineVertex three[] = {{{0, 0}, 1, 0, 0}, {{1, 0}, 0, 0, 0}, {{2, 0}, 0, 0, 0}};
  const PolylineVertex two[] = {{{0, 0}, 1, 0, 0}, {{1, 0}, 0, 0, 0}};
  struct Case {
    const char* name;
    std::uint64_t id;
  };
  const Case cases[] = {
      {"a line", test::addLine(store, {0, 0}, {1, 0})},
      {"three vertices", store.addPolyline(three, false, {})},
      {"closed", store.addPolyline(two, true, {})},
      {"bulge below 1e-12", test::addArc(store, {0, 0}, 1e-13, {1, 0})},
      {"coincident points", test::addArc(store, {0, 0}, 1.0, {0, 0})},
      {"no entity", 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(arcFromPolyline(store, c.id).has_value());
  }
}

TEST(ArcPieceVertices, CarriesTheWidthAtTheCut) {
  GeometryStore store;
  const PolylineVertex vertices[] = {{{10, 0}, 1.0, 2.0, 4.0}, {{-10, 0}, 0, 0, 0}};
  const std::optional<PolylineArc> arc =
      arcFromPolyline(store, store.addPolyline(vertices, false, {}));
  ASSERT_TRUE(arc);
  // The sweep is pi, so the first quarter turns pi/4 and its bulge is tan(pi/16). The width at the
  // cut is 2 + 0.25 * (4 - 2) = 2.5, and the end piece below must begin with the same width.
  const auto start = arcPieceVertices(*arc, 0.25, true);
  EXPECT_EQ(start[0].point, (Vec2{10, 0}));
  EXPECT_NEAR(start[0].bulge, std::tan(std::numbers::pi / 16), 1e-12);
  EXPECT_EQ(start[0].startWidth, 2.0);
  EXPECT_EQ(start[0].endWidth, 2.5);
  expectNear(start[1].point,
             {10 * std::cos(std::numbers::pi / 4), 10 * std::sin(std::numbers::pi / 4)});
  const auto end = arcPieceVertices(*arc, 0.25, false);
  EXPECT_NEAR(end[0].bulge, std::tan(3 * std::numbers::pi / 16), 1e-12);
  EXPECT_EQ(end[0].startWidth, 2.5);
  EXPECT_EQ(end[0].endWidth, 4.0);
  EXPECT_EQ(end[1].point, (Vec2{-10, 0}));
  EXPECT_NEAR(pieceChord(end), distance(end[0].point, end[1].point), 0);
}

TEST(CircleCrossings, ProperCrossingsOnlyMinusSideFirst) {
  // The centres are 16 apart, so the common chord lies at y = 8 and its half length is sqrt(100 -
  // 64) = 6. The crossing to the right of the direction from the first centre to the second comes
  // first.
  const std::vector<Vec2> two = circleCrossings({0, 0}, 10, {0, 16}, 10);
  ASSERT_EQ(two.size(), 2u);
  expectNear(two[0], {6, 8}, 1e-12);
  expectNear(two[1], {-6, 8}, 1e-12);
  EXPECT_TRUE(circleCrossings({0, 0}, 10, {0, 20}, 10).empty());  // touching outside
  EXPECT_TRUE(circleCrossings({0, 0}, 10, {0, 5}, 5).empty());    // touching inside
  EXPECT_TRUE(circleCrossings({0, 0}, 10, {0, 0}, 5).empty());    // concentric
  EXPECT_TRUE(circleCrossings({0, 0}, 10, {0, 30}, 10).empty());  // apart
}

}  // namespace
}  // namespace kv
