// MAKE2D of the selection: prisms of solar heights, capped closed contours, the contour checks
// and the refusals that leave the drawing unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "core/store/surface_material.h"
#include "exchange/make2d/contour_triangulation.h"
#include "exchange/make2d/make2d_selection.h"
#include "tests/exchange/make2d/make2d_lines.h"

namespace kv {
namespace {

using test::selectedMake2DLines;

// Gives lines, contours and surfaces a height in the document's solarHeights, selects them and
// projects the resulting prisms. A successful run leaves the new lines selected, and the tests
// read them from there. The box tests share one check for polylines and surfaces, and the refusal
// table verifies that a failed run changes neither entities nor layers. The last test calls the
// contour triangulation directly and compares areas.
constexpr double kSelectionTol = 1e-9;

// The height is stored beside the entity, under its id, and is not checked here, so the refusal
// cases can pass in unusable values.
std::uint64_t addContour(Document& document, std::vector<Vec2> points, bool closed, double height) {
  const std::uint64_t id =
      document.store.addPath(points, closed, EntityKind::kPolyline, document.defaultEntityStyle());
  document.solarHeights[id] = height;
  return id;
}

std::uint64_t addLine(Document& document, Vec2 a, Vec2 b, double height) {
  const std::uint64_t id = document.store.addLine(a, b, document.defaultEntityStyle());
  document.solarHeights[id] = height;
  return id;
}

bool runSelection(Document& document, std::uint32_t view, Make2DReport* report,
                  std::string* error) {
  // A copy is needed because the run replaces the document's selection with the lines it creates.
  // A reference to it would change while it is still the input.
  const std::vector<std::uint64_t> selection = document.selectedEntities;
  Make2DOptions options;
  options.view = view;
  return make2dFromSelection(document, selection, options, report, error);
}

// Accepts the two ends in either order, because these tests care about where a line lies and not
// about its direction.
bool sameSegment(const test::Make2DLine& line, Vec2 a, Vec2 b) {
  const auto near = [](Vec2 p, Vec2 q) {
    return std::abs(p.x - q.x) < kSelectionTol && std::abs(p.y - q.y) < kSelectionTol;
  };
  return (near(line.a, a) && near(line.b, b)) || (near(line.a, b) && near(line.b, a));
}

TEST(Make2DSelection, LineWithHeightFromTheFrontIsARectangleBesideIt) {
  Document document;
  // View 2 draws height upward, so a line of length 10 with height 5 becomes a rectangle of 10 by
  // 5.
  document.setEntitySelection({addLine(document, {0, 0}, {10, 0}, 5)});
  Make2DReport report;
  std::string error;
  ASSERT_TRUE(runSelection(document, 2, &report, &error)) << error;
  EXPECT_EQ(report.sourceObjects, 1u);
  EXPECT_EQ(report.visibleEdges, 4u);
  EXPECT_EQ(report.hiddenEdges, 0u);
  const auto lines = selectedMake2DLines(document);
  ASSERT_EQ(lines.size(), 4u);
  // The source line ends at x = 10 and the automatic gap is 10, so the drawing starts at 20. The
  // bottom comes first, then the top, then the two uprights.
  EXPECT_TRUE(sameSegment(lines[0], {20, 0}, {30, 0}));
  EXPECT_TRUE(sameSegment(lines[1], {20, 5}, {30, 5}));
  EXPECT_TRUE(sameSegment(lines[2], {20, 0}, {20, 5}));
  EXPECT_TRUE(sameSegment(lines[3], {30, 0}, {30, 5}));
}

TEST(Make2DSelection, LineFromTheTopGivesTwoCoincidentVisibleLines) {
  Document document;
  document.setEntitySelection({addLine(document, {0, 0}, {10, 0}, 5)});
  Make2DReport report;
  ASSERT_TRUE(runSelection(document, 1, &report, nullptr));
  const auto lines = selectedMake2DLines(document);
  // From above the uprights shrink to points and disappear, while the bottom and top edges fall on
  // the same place. An open line has no cap and its wall is seen edge-on, so nothing hides the
  // bottom edge and both stay visible.
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_TRUE(sameSegment(line, {20, 0}, {30, 0}));
    EXPECT_EQ(line.layer, "MAKE2D_VISIBLE");
  }
}

// Total projected length per layer of the square box seen in isometric view.
void expectIsoBox(Document& document) {
  Make2DReport report;
  std::string error;
  ASSERT_TRUE(runSelection(document, 0, &report, &error)) << error;
  double hidden = 0.0;
  std::size_t visibleCount = 0;
  for (const auto& line : selectedMake2DLines(document)) {
    const double length = std::hypot(line.b.x - line.a.x, line.b.y - line.a.y);
    if (line.layer == "MAKE2D_HIDDEN") {
      hidden += length;
    } else {
      ++visibleCount;
    }
  }
  // A box has 12 edges, of which 9 are visible here. An edge wrongly cut in two would raise this
  // count even if the lengths still added up.
  EXPECT_EQ(visibleCount, 9u);
  // The three edges at (0, 10, 0): two horizontal edges and a vertical one, all of length 10,
  // which project to 10 * sqrt(2/3) each in this view... measured directly below.
  const double horizontalX = 10.0 * 0.7071067811865476 * std::sqrt(1.0 + 1.0 / 3.0);
  const double vertical = 20.0 * 0.408248290463863;
  EXPECT_NEAR(hidden, 2 * horizontalX + vertical, 1e-6);
}

TEST(Make2DSelection, SquareBoxInIsoHidesTheThreeFarEdges) {
  Document document;
  document.setEntitySelection(
      {addContour(document, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 10)});
  expectIsoBox(document);

  // The same square with its first point repeated at the end must give the same box. If the repeat
  // were kept, it would add a side of length zero and a second upright at that corner.
  Document repeated;
  repeated.setEntitySelection(
      {addContour(repeated, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, 10)});
  expectIsoBox(repeated);
}

TEST(Make2DSelection, NotchedOutlineFromTheTop) {
  Document document;
  document.setEntitySelection({addContour(
      document, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {0, 2}}, true, 4)});
  Make2DReport report;
  std::string error;
  ASSERT_TRUE(runSelection(document, 1, &report, &error)) << error;
  // The 8 corners give 8 top and 8 bottom edges, and the uprights vanish in this view. The cap
  // hides the bottom edges although they lie exactly below its border, unlike the open line above,
  // which has no cap.
  EXPECT_EQ(report.visibleEdges, 8u);
  EXPECT_EQ(report.hiddenEdges, 8u);
}

TEST(Make2DSelection, SurfaceWithOneLoopIsCapped) {
  Document document;
  // The same square stored as a surface with a single loop must pass the same check as the closed
  // polyline.
  const std::uint64_t id = document.store.addSurface({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                                                     document.defaultEntityStyle(), {});
  document.solarHeights[id] = 10;
  document.setEntitySelection({id});
  expectIsoBox(document);
}

TEST(Make2DSelection, RefusalsLeaveTheDrawingUnchanged) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*build)(Document&);
    const char* message;
  };
  // Each case is meant to fail for a single reason. The text and the surface with a hole have a
  // valid height, so their type or shape is what gets refused, and one object without height is
  // enough to refuse a selection that also holds a good one. The closed contour of three points
  // with a repeat passes the vertex count and is refused as degenerate, while the one of two
  // points already stops at the count.
  const Case cases[] = {
      {"empty selection", [](Document&) {},
       "MAKE2D: select SOLARHEIGHT-extruded Line/Polyline/Curve/Surface objects first."},
      {"block instance selected",
       [](Document& d) {
         d.setEntitySelection({addLine(d, {0, 0}, {1, 0}, 5)});
         d.setInstanceSelection({42});
       },
       "MAKE2D: BLOCK/semantic selections require a true 3D BRep adapter (not available)."},
      {"missing entity", [](Document& d) { d.setEntitySelection({999}); },
       "MAKE2D: selection includes missing entity."},
      {"one contour without height",
       [](Document& d) {
         const std::uint64_t good = addLine(d, {0, 0}, {1, 0}, 5);
         d.setEntitySelection({good, addLine(d, {0, 2}, {1, 2}, 0)});
       },
       "MAKE2D: every selected object must have positive SOLARHEIGHT."},
      {"non-finite height",
       [](Document& d) {
         d.setEntitySelection({addLine(d, {0, 0}, {1, 0}, NAN)});
       },
       "MAKE2D: every selected object must have positive SOLARHEIGHT."},
      {"text",
       [](Document& d) {
         Vec2 at{0, 0};
         const std::uint64_t id =
             d.store.addText(at, "A", 2.5, 0, d.defaultEntityStyle(), "txt.shx", 0, 0, 1.2);
         d.solarHeights[id] = 3;
         d.setEntitySelection({id});
       },
       "MAKE2D: selected type is not a projectable Line/Path/Surface extrusion."},
      {"surface with a hole",
       [](Document& d) {
         const std::uint64_t id =
             d.store.addSurface({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}, {4, 4}}},
                                d.defaultEntityStyle(), {});
         d.solarHeights[id] = 3;
         d.setEntitySelection({id});
       },
       "MAKE2D: Surface holes/multiple loops require a trimmed-face adapter."},
      {"repeated three-point contour",
       [](Document& d) {
         d.setEntitySelection({addContour(d, {{0, 0}, {4, 0}, {0, 0}}, true, 3)});
       },
       "MAKE2D: invalid, self-intersecting or degenerate closed contour."},
      {"bow-tie",
       [](Document& d) {
         d.setEntitySelection({addContour(d, {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, true, 3)});
       },
       "MAKE2D: invalid, self-intersecting or degenerate closed contour."},
      {"two-point closed contour",
       [](Document& d) {
         d.setEntitySelection({addContour(d, {{0, 0}, {4, 0}}, true, 3)});
       },
       "MAKE2D: not enough contour vertices."},
      {"repeated open point",
       [](Document& d) {
         d.setEntitySelection({addContour(d, {{0, 0}, {4, 0}, {4, 0}, {8, 1}}, false, 3)});
       },
       "MAKE2D: nonfinite or degenerate contour segment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    c.build(document);
    // The ids are copied after the case has been built, because building adds entities of its own.
    // Comparing the whole list also catches an entity that was replaced by another.
    const std::vector<std::uint64_t> before(document.store.entityIds().begin(),
                                            document.store.entityIds().end());
    const std::size_t layers = document.layers.records().size();
    std::string error;
    // The report is null here, so the refusals must work without one.
    EXPECT_FALSE(runSelection(document, 0, nullptr, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(std::vector<std::uint64_t>(document.store.entityIds().begin(),
                                         document.store.entityIds().end()),
              before);
    EXPECT_EQ(document.layers.records().size(), layers);
  }
}

TEST(ContourTriangulation, StepsAndNotchesTriangulateBowTiesDoNot) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool ok;
  };
  // The contours marked true may have either winding and may have notches. In the overlapping case
  // the step from (3, 0) to (2, 0) runs back along the first edge. In the touching case the point
  // (1, 1) occurs twice, so the outline pinches itself there.
  const Case cases[] = {
      {"notch", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {0, 2}}, true},
      {"U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, true},
      {"T", {{1, 0}, {2, 0}, {2, 2}, {3, 2}, {3, 3}, {0, 3}, {0, 2}, {1, 2}}, true},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
      {"bow-tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, false},
      {"collinear edges overlapping",
       {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {3, 0.0}, {2, 0}, {2, 2}, {0, 2}},
       false},
      {"touching corner", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, false},
      {"flat", {{0, 0}, {1, 0}, {2, 0}}, false},
      {"too few", {{0, 0}, {1, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ContourTriangle> triangles;
    EXPECT_EQ(triangulateContour(c.points, triangles), c.ok);
    // For a refused contour nothing is said about what the triangle list contains.
    if (!c.ok) continue;
    // A simple polygon with n corners splits into n - 2 triangles, so the shapes with 8 corners
    // give 6 and the square 2.
    ASSERT_EQ(triangles.size(), c.points.size() - 2);
    // The triangles cover the contour's area exactly.
    double area = 0.0;
    double contour = 0.0;
    for (const ContourTriangle& t : triangles) {
      // A triangle holds three indices into the contour's points, not coordinates.
      const Vec2 a = c.points[t[0]];
      const Vec2 b = c.points[t[1]];
      const Vec2 d = c.points[t[2]];
      // Half the absolute cross product, so a triangle counts the same whichever way its corners
      // run.
      area += std::abs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2;
    }
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      const Vec2 p = c.points[i];
      // The remainder leads from the last point back to the first and so closes the outline.
      const Vec2 q = c.points[(i + 1) % c.points.size()];
      contour += (p.x * q.y - p.y * q.x) / 2;
    }
    // The sum over the outline carries the sign of its winding: the clockwise square gives -1,
    // hence the absolute value. The notch gives 3 * 2 - 1 = 5.
    EXPECT_NEAR(area, std::abs(contour), 1e-12);
  }
}

}  // namespace
}  // namespace kv
