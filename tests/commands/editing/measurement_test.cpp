// AREA, SECTIONMOMENT, LENGTH and BOUNDINGBOX of lines, paths, surfaces and rays.
#include "commands/editing/measurement.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/document.h"
#include "tests/commands/editing/editing_fixtures.h"

namespace kv {
namespace {

using test::addPolyline;

// Measures areas, section properties, lengths and bounding boxes of small shapes whose results can
// be worked out by hand. This 10 by 10 square is shared: tests store it as an open or closed path,
// or as the outer loop of a surface with a 4 by 4 hole. Each test builds its own document, and
// entities that have no such measure are checked for an empty result or, for lengths, zero.
const std::vector<Vec2> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(PolygonArea, ShoelaceOfTheClosedOutline) {
  struct Case {
    std::vector<Vec2> points;
    double area;
  };
  // The area carries no sign, so both directions of the square give 100. Fewer than three points
  // enclose nothing and give 0.
  const Case cases[] = {
      {kSquare, 100.0},
      {{{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 100.0},  // clockwise
      {{{0, 0}, {5, 5}, {10, 10}}, 0.0},              // collinear
      {{{0, 0}, {5, 5}}, 0.0},
      {{}, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(polygonArea(c.points), c.area);
}

TEST(ClosedObjectArea, ClosedPathsAndSurfacesOnly) {
  Document doc;
  const std::uint64_t closed = addPolyline(doc.store, kSquare, true);
  const std::uint64_t open = addPolyline(doc.store, kSquare, false);
  // Both loops run counter-clockwise, so the hole is not told by its direction: the second loop is
  // subtracted all the same, 100 - 16 = 84.
  const std::vector<std::vector<Vec2>> loops = {kSquare, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}};
  const std::uint64_t surface = doc.store.addSurface(loops, {}, {});
  const std::uint64_t line = test::addLine(doc.store, {0, 0}, {1, 1});
  EXPECT_EQ(closedObjectArea(doc, closed), 100.0);
  EXPECT_EQ(closedObjectArea(doc, surface), 84.0);
  EXPECT_FALSE(closedObjectArea(doc, open));
  EXPECT_FALSE(closedObjectArea(doc, line));
  EXPECT_FALSE(closedObjectArea(doc, 999));
}

TEST(SectionProperties, SquaresRectanglesAndHoles) {
  Document doc;
  const std::uint64_t square = addPolyline(doc.store, kSquare, true);
  const std::uint64_t rectangle =
      addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true);
  const std::vector<std::vector<Vec2>> loops = {kSquare, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}};
  const std::uint64_t holed = doc.store.addSurface(loops, {}, {});
  struct Case {
    std::uint64_t id;
    SectionProperties expected;
  };
  // The moments are taken about the centroid, not the origin: the square gives 10^4 / 12, and ixy
  // is 0 by symmetry. The rectangle is 20 wide and 10 high, so ix = 20 * 10^3 / 12 is the smaller
  // and becomes imin, while iy becomes imax. With the hole, (10^4 - 4^4) / 12 = 812.
  const Case cases[] = {
      {square, {100, 5, 5, 1e4 / 12, 1e4 / 12, 0, 1e4 / 12, 1e4 / 12, 0}},
      {rectangle, {200, 10, 5, 20e3 / 12, 10 * 8e3 / 12, 0, 10 * 8e3 / 12, 20e3 / 12, 0}},
      {holed, {84, 5, 5, 812.0, 812.0, 0, 812.0, 812.0, 0}},
  };
  for (const Case& c : cases) {
    const std::optional<SectionProperties> p = sectionProperties(doc, c.id);
    ASSERT_TRUE(p) << c.id;
    EXPECT_NEAR(p->area, c.expected.area, 1e-9);
    EXPECT_NEAR(p->centroidX, c.expected.centroidX, 1e-9);
    EXPECT_NEAR(p->centroidY, c.expected.centroidY, 1e-9);
    EXPECT_NEAR(p->ix, c.expected.ix, 1e-6);
    EXPECT_NEAR(p->iy, c.expected.iy, 1e-6);
    EXPECT_NEAR(p->ixy, c.expected.ixy, 1e-6);
    EXPECT_NEAR(p->imax, c.expected.imax, 1e-6);
    EXPECT_NEAR(p->imin, c.expected.imin, 1e-6);
  }
}

TEST(SectionProperties, RefusesOpenPathsAndDegenerateSurfaces) {
  Document doc;
  const std::uint64_t open = addPolyline(doc.store, kSquare, false);
  const std::uint64_t flat =
      addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {5, 0}, {10, 0}}, true);
  // The outer loop is sound here; a hole without area is enough to refuse the whole surface.
  const std::vector<std::vector<Vec2>> loops = {kSquare, {{3, 3}, {5, 3}, {7, 3}}};
  const std::uint64_t flatLoop = doc.store.addSurface(loops, {}, {});
  for (const std::uint64_t id : {open, flat, flatLoop})
    EXPECT_FALSE(sectionProperties(doc, id)) << id;
}

TEST(CurveLength, LinesPathsSurfacesAndRays) {
  Document doc;
  const std::uint64_t line = test::addLine(doc.store, {0, 0}, {3, 4});
  const std::uint64_t openPath = addPolyline(doc.store, kSquare, false);
  const std::uint64_t triangle =
      addPolyline(doc.store, std::vector<Vec2>{{0, 0}, {3, 0}, {0, 4}}, true);
  const std::vector<std::vector<Vec2>> loops = {kSquare, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}};
  const std::uint64_t surface = doc.store.addSurface(loops, {}, {});
  const std::uint64_t ray = test::addRay(doc.store, {0, 0}, {1, 0});
  const std::uint64_t point = [&] {
    Vec2 p{1, 1};
    return doc.store.addPoint(p, {});
  }();
  struct Case {
    std::uint64_t id;
    double length;
  };
  // The open square leaves out its closing edge and gives 30, while the closed triangle counts it,
  // 3 + 5 + 4 = 12. A surface adds the outlines of its loops, 40 + 16 = 56. Rays, points and
  // unknown ids give 0 rather than an error.
  const Case cases[] = {{line, 5.0}, {openPath, 30.0}, {triangle, 12.0}, {surface, 56.0},
                        {ray, 0.0},  {point, 0.0},     {12345, 0.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(doc.curveLength(c.id), c.length) << c.id;
}

TEST(BoundingBoxRectangle, CornersOfTheUnionCounterClockwise) {
  Document doc;
  const std::uint64_t line = test::addLine(doc.store, {0, 0}, {10, 5});
  Vec2 position{-2, 7};
  const std::uint64_t point = doc.store.addPoint(position, {});
  const EntityStyle style = test::styleWithColor(0x123456);
  // The unknown id 777 is passed over as long as another id has an extent. The line spans x 0 to
  // 10 and y 0 to 5, and the point widens that to x -2 and y 7.
  const std::uint64_t ids[] = {line, point, 777};
  const std::optional<std::uint64_t> box = boundingBoxRectangle(doc, ids, style);
  ASSERT_TRUE(box);
  const std::optional<PathRecord> path = doc.store.findPath(*box);
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->closed);
  EXPECT_EQ(path->style.color, 0x123456u);
  test::expectPoints(doc.store.copyPathPoints(*box), {{-2, 0}, {10, 0}, {10, 7}, {-2, 7}});

  // Taken after the first box was stored, so it covers just the two refusals: an empty selection
  // and one with only unknown ids.
  const test::StoreSnapshot before = test::snapshot(doc.store);
  EXPECT_FALSE(boundingBoxRectangle(doc, {}, style));
  const std::uint64_t unknown[] = {777};
  EXPECT_FALSE(boundingBoxRectangle(doc, unknown, style));
  test::expectUnchanged(doc.store, before);
}

}  // namespace
}  // namespace kv
