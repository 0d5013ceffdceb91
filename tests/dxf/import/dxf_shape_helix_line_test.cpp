// SHAPE, HELIX and 3DLINE: a shape drawn from the drawing's shape file (its insertion point when
// none defines it), a helix as its spline seen from above and an R10 3DLINE as the line it is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/dxf/import/ezdxf_kind_drawing.h"
#include "tests/dxf/import/imported_dxf.h"

namespace kv {
namespace {

// BOX is a unit square drawn counter-clockwise from its start; at size 3, turned a quarter, it
// stands left of and above (1, 2).
TEST(DxfShape, IsDrawnFromTheShapeFileBesideTheDrawing) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "shapes"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "shapes.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  std::vector<std::vector<Vec2>> strokes;
  std::vector<Vec2> points;
  for (const std::uint64_t id : drawing.document.store.entityIds()) {
    if (drawing.document.store.findPath(id)) {
      const std::span<const Vec2> path = drawing.document.store.pathPoints(id);
      strokes.emplace_back(path.begin(), path.end());
    }
    if (const std::optional<PointRecord> point = drawing.document.store.findPoint(id))
      points.push_back(point->position);
  }
  ASSERT_EQ(strokes.size(), 1u);
  const std::vector<Vec2> square{{1, 2}, {1, 5}, {-2, 5}, {-2, 2}, {1, 2}};
  ASSERT_EQ(strokes[0].size(), square.size());
  for (std::size_t i = 0; i < square.size(); ++i)
    test::expectNearPoint(strokes[0][i], square[i]);
  EXPECT_EQ(
      test::warningsWith(drawing.report, "SHAPE box kept as the strokes shapes.shx draws").size(),
      1u);

  // A shape no file defines, or one its file cannot draw, is its insertion point, and the note
  // says which.
  ASSERT_EQ(points.size(), 2u);
  test::expectNearPoint(points[0], {5, 6});
  test::expectNearPoint(points[1], {7, 8});
  EXPECT_EQ(test::warningsWith(drawing.report,
                               "SHAPE GONE kept as its insertion point: no shape file found "
                               "defines it (the drawing names shapes.shx)")
                .size(),
            1u);
  EXPECT_EQ(test::warningsWith(drawing.report,
                               "SHAPE BAD kept as its insertion point: its definition in "
                               "shapes.shx cannot be drawn")
                .size(),
            1u);

  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
  test::EzdxfReading reading;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
  EXPECT_EQ(reading.auditErrors, std::vector<std::string>{});
  EXPECT_EQ(reading.blockTypes["*Model_Space"], "LWPOLYLINE POINT POINT");
}

// Two turns of radius 2 about (5, 5), climbing as they go: from above, a circle twice over.
TEST(DxfHelix, IsItsSplineSeenFromAbove) {
  test::TempDir folder;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::writeEzdxfKindFixture(folder.path(), "helix"));
  test::ImportedKind drawing = test::importKindDrawing(folder / "helix.dxf");
  ASSERT_TRUE(drawing.imported) << drawing.error;

  const std::span<const std::uint64_t> ids = drawing.document.store.entityIds();
  ASSERT_EQ(ids.size(), 1u);
  const std::optional<PathRecord> path = drawing.document.store.findPath(ids[0]);
  ASSERT_TRUE(path.has_value());
  ASSERT_TRUE(path->spline.has_value());
  const std::span<const Vec2> points = drawing.document.store.pathPoints(ids[0]);
  ASSERT_GT(points.size(), 16u);
  test::expectNearPoint(points.front(), {7, 5});
  test::expectNearPoint(points.back(), {7, 5});
  for (const Vec2& point : points)
    EXPECT_NEAR(std::hypot(point.x - 5, point.y - 5), 2.0, 0.01);
  EXPECT_EQ(
      test::warningsWith(drawing.report, "HELIX row 0: kept as its spline seen from above").size(),
      1u);

  std::string error;
  ASSERT_TRUE(drawing.document.exportDxf(folder / "saved.dxf", &error)) << error;
  test::EzdxfReading reading;
  KV_SKIP_UNLESS_EZDXF_WROTE(test::readWithEzdxf(folder / "saved.dxf", reading));
  EXPECT_EQ(reading.blockTypes["*Model_Space"], "SPLINE");
}

// An R10 drawing's 3DLINE is a LINE by its old name, and saves as one.
TEST(Dxf3dLine, IsTheLineItIs) {
  test::DxfDrawingText text;
  text.entities = test::dxfText({{0, "3DLINE"},
                                 {8, "0"},
                                 {10, "2"},
                                 {20, "3"},
                                 {30, "4"},
                                 {11, "51"},
                                 {21, "83"},
                                 {31, "6"}});
  Document document = test::importedDxf(text.text());
  const std::vector<std::uint64_t> ids(document.store.entityIds().begin(),
                                       document.store.entityIds().end());
  ASSERT_EQ(ids.size(), 1u);
  const std::optional<LineRecord> line = document.store.findLine(ids[0]);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->a, (Vec2{2, 3}));
  EXPECT_EQ(line->b, (Vec2{51, 83}));
  EXPECT_EQ(line->isRay, 0);

  Document saved = test::savedAsDxfAndImported(document);
  ASSERT_EQ(saved.store.entityIds().size(), 1u);
  const std::optional<LineRecord> again = saved.store.findLine(saved.store.entityIds()[0]);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->b, (Vec2{51, 83}));
}

}  // namespace
}  // namespace kv
