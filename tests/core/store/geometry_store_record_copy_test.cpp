// The plain record copy ARRAY makes: what each kind keeps, and what it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/geometry/affine_function.h"
#include "core/store/geometry_store.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv {
namespace {

// Four fields get distinctive values, so a copy that loses one of them or falls back to the
// default style compares unequal.
EntityStyle markedStyle() {
  EntityStyle style;
  style.color = 0x123456;
  style.layerId = 3;
  style.flags = 0x0005;
  style.linetypeScale = 2.5f;
  return style;
}

// For points that went through a rotation, where the sine and cosine leave rounding errors that an
// exact comparison would reject.
void expectNear(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// Once the ray source is attached, the line record holds the ray instead of the carrier: a is the
// base point and b the direction, not a second point.
std::uint64_t addMarkedRay(GeometryStore& store, Vec2 base, Vec2 direction) {
  Vec2 a{0, 0}, b{1, 0};
  const std::uint64_t id = store.addLine(a, b, markedStyle());
  store.setCadSource(
      id, test::rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
  return id;
}

TEST(GeometryStoreRecordCopy, LinesPointsAndPolylinesMoveWithTheirStyle) {
  GeometryStore store;
  const Matrix3 shift = Matrix3::translation({10, 5});
  Vec2 a{0, 0}, b{3, 4};
  const std::uint64_t line = store.addLine(a, b, markedStyle());
  // A spatial source on the original does not travel: the copy is a plain native entity.
  store.setCadSource(line, makeSpatialSource(nullptr, {{"Circle.Radius", 1, {2}}}));
  Vec2 at{1, 1};
  const std::uint64_t point = store.addPoint(at, markedStyle());
  // Bulges and widths differ from vertex to vertex, so values that are dropped or shifted by one
  // place show up.
  const std::vector<PolylineVertex> vertices = {
      {{0, 0}, 0.5, 1.0, 2.0}, {{4, 0}, -0.25, 2.0, 0.5}, {{4, 4}, 0.0, 0.0, 0.0}};
  const std::uint64_t polyline = store.addPolyline(vertices, true, markedStyle());

  const std::uint64_t lineCopy = store.copyRecordTransformed(line, shift);
  ASSERT_NE(lineCopy, 0u);
  EXPECT_EQ(store.findLine(lineCopy)->a, (Vec2{10, 5}));
  EXPECT_EQ(store.findLine(lineCopy)->b, (Vec2{13, 9}));
  EXPECT_EQ(*store.entityStyle(lineCopy), markedStyle());
  EXPECT_EQ(store.cadSource(lineCopy), nullptr);

  const std::uint64_t pointCopy = store.copyRecordTransformed(point, shift);
  EXPECT_EQ(store.findPoint(pointCopy)->position, (Vec2{11, 6}));

  const std::uint64_t polylineCopy = store.copyRecordTransformed(polyline, shift);
  const std::optional<PathRecord> path = store.findPath(polylineCopy);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->closed, 1);
  ASSERT_EQ(path->vertices.size(), 3u);
  // A translation moves the points alone. Bulges are ratios and the widths are not scaled, so both
  // have to come through exactly.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(path->vertices[i].point, vertices[i].point + Vec2(10, 5));
    EXPECT_EQ(path->vertices[i].bulge, vertices[i].bulge);
    EXPECT_EQ(path->vertices[i].startWidth, vertices[i].startWidth);
    EXPECT_EQ(path->vertices[i].endWidth, vertices[i].endWidth);
  }
  EXPECT_EQ(path->style, markedStyle());
}

TEST(GeometryStoreRecordCopy, ARayStaysARayWithItsSourcePlaced) {
  GeometryStore store;
  const std::uint64_t ray = addMarkedRay(store, {1, 2}, {0, 3});
  const std::uint64_t copy = store.copyRecordTransformed(ray, Matrix3::translation({10, 5}));
  ASSERT_NE(copy, 0u);
  const LineRecord record = *store.findLine(copy);
  EXPECT_EQ(record.isRay, 1);
  EXPECT_EQ(record.a, (Vec2{11, 7}));
  // The base moves from (1, 2) to (11, 7), but b is a direction, so a translation leaves it as it
  // was.
  EXPECT_EQ(record.b, (Vec2{0, 3}));
  ASSERT_NE(store.cadSource(copy), nullptr);
  // The source goes along with the copy, and the shift is recorded in its placement. Record and
  // source then describe the same ray.
  EXPECT_EQ(store.cadSource(copy)->placement, AffineFunction2D::translation({10, 5}));

  // A rotation turns the direction; a map that collapses it copies nothing and takes no id.
  const std::uint64_t turned =
      store.copyRecordTransformed(ray, Matrix3::rotationAbout({0, 0}, std::numbers::pi / 2));
  // A quarter turn takes the direction (0, 3) to (-3, 0).
  expectNear(store.findLine(turned)->b, {-3, 0});
  Matrix3 collapse;
  // With this entry at 0 the direction (0, 3) becomes (0, 0), which is no longer a ray.
  collapse.m[1][1] = 0.0;
  const std::uint64_t next = store.nextEntityId;
  EXPECT_EQ(store.copyRecordTransformed(ray, collapse), 0u);
  EXPECT_EQ(store.nextEntityId, next);
}

TEST(GeometryStoreRecordCopy, ANurbsCurveBecomesACurveThroughItsPoints) {
  GeometryStore store;
  NurbsCurveData spline;
  spline.degree = 2;
  spline.controlPoints = {{0, 0}, {5, 10}, {10, 0}};
  spline.knots = {0, 0, 0, 1, 1, 1};
  spline.weights = {1, 1, 1};
  const std::uint64_t curve = store.addNativeSpline(spline, markedStyle());
  // Taken as a copy, because adding the new curve may grow the point arena and leave a view into
  // it dangling.
  const std::vector<Vec2> points = store.copyPathPoints(curve);
  const std::uint64_t copy = store.copyRecordTransformed(curve, Matrix3::translation({0, -1}));
  const std::optional<PathRecord> path = store.findPath(copy);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->kind, EntityKind::kCurve);
  // The copy holds the sampled points, not the spline: degree, knots and control points stay
  // behind with the original.
  EXPECT_FALSE(path->spline.has_value());
  const std::vector<Vec2> copied = store.copyPathPoints(copy);
  ASSERT_EQ(copied.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    expectNear(copied[i], points[i] + Vec2(0, -1));
}

TEST(GeometryStoreRecordCopy, ASurfaceTakesItsHatchAlong) {
  GeometryStore store;
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  material.patternLines = {HatchLineFamily{0.5, {1, 1}, {0, 2}, {1.0, -0.5}}};
  material.segments = {{{0, 0}, {4, 0}}};
  const std::uint64_t surface = store.addSurface(
      {{{0, 0}, {4, 0}, {4, 4}}, {{1, 1}, {2, 1}, {2, 2}}}, markedStyle(), material);
  const Matrix3 shift = Matrix3::translation({10, 5});
  const std::uint64_t copy = store.copyRecordTransformed(surface, shift);
  ASSERT_NE(copy, 0u);
  const std::vector<std::vector<Vec2>> loops = store.surfaceLoops(copy);
  ASSERT_EQ(loops.size(), 2u);
  // The loops move point by point: (4, 4) becomes (14, 9) and the inner (1, 1) becomes (11, 6).
  EXPECT_EQ(loops[0][2], (Vec2{14, 9}));
  EXPECT_EQ(loops[1][0], (Vec2{11, 6}));
  const SurfaceMaterial moved = *store.findSurfaceHatch(copy);
  ASSERT_EQ(moved.patternLines.size(), 1u);
  // A pattern family is more than a point, so the expected value comes from transformHatchFamily
  // with the same shift. The loose segments are moved as points: (4, 0) becomes (14, 5).
  EXPECT_EQ(moved.patternLines[0],
            transformHatchFamily(material.patternLines[0], AffineFunction2D::fromMatrix3(shift)));
  ASSERT_EQ(moved.segments.size(), 1u);
  EXPECT_EQ(moved.segments[0].second, (Vec2{14, 5}));
  EXPECT_EQ(*store.entityStyle(copy), markedStyle());
}

TEST(GeometryStoreRecordCopy, TextsAndDimensionsKeepTheirAngleAndSizes) {
  GeometryStore store;
  Vec2 at{2, 0};
  const std::uint64_t text =
      store.addText(at, "Note", 2.5, 0.25, markedStyle(), "romans.shx", 1, 40.0, 1.5);
  Vec2 p1{0, 0}, p2{10, 0}, p3{5, 3};
  const std::uint64_t dimension =
      store.addDimension(p1, p2, p3, markedStyle(), 0, 0.5, "Standard", "<> mm", {});
  // Rotated and scaled: only the points move.
  Matrix3 m = Matrix3::rotationAbout({0, 0}, std::numbers::pi / 2);
  // A quarter turn has -1 and 1 off the diagonal; doubling them gives the map (x, y) to (-2y, 2x).
  // So (2, 0) goes to (0, 4), (10, 0) to (0, 20) and (5, 3) to (-6, 10).
  m.m[0][1] *= 2.0;
  m.m[1][0] *= 2.0;

  const TextRecord textCopy = *store.findText(store.copyRecordTransformed(text, m));
  expectNear(textCopy.position, {0, 4});
  EXPECT_EQ(textCopy.text, "Note");
  // Height, rotation and box width keep their values although the matrix turns by 90 degrees and
  // doubles lengths.
  EXPECT_EQ(textCopy.height, 2.5);
  EXPECT_EQ(textCopy.rotation, 0.25);
  EXPECT_EQ(textCopy.font, "romans.shx");
  EXPECT_EQ(textCopy.isMText, 1);
  EXPECT_EQ(textCopy.boxWidth, 40.0);
  EXPECT_EQ(textCopy.lineSpacing, 1.5);

  const DimensionRecord dimensionCopy =
      *store.findDimension(store.copyRecordTransformed(dimension, m));
  expectNear(dimensionCopy.p2, {0, 20});
  expectNear(dimensionCopy.p3, {-6, 10});
  EXPECT_EQ(dimensionCopy.angle, 0.5);
  EXPECT_EQ(dimensionCopy.styleName, "Standard");
  EXPECT_EQ(dimensionCopy.textOverride, "<> mm");
}

TEST(GeometryStoreRecordCopy, IdsWithoutACopyableRecordGiveZero) {
  GeometryStore store;
  Vec2 a{0, 0}, b{1, 0};
  store.addLine(a, b, {});
  // A legacy hatch has an id but no record the store can read.
  store.entityIndex[500] = EntityRef{EntityKind::kLegacyHatch, 0};
  const std::uint64_t revision = store.revision;
  const std::uint64_t next = store.nextEntityId;
  EXPECT_EQ(store.copyRecordTransformed(500, Matrix3{}), 0u);
  EXPECT_EQ(store.copyRecordTransformed(12345, Matrix3{}), 0u);
  // A refused copy leaves no trace: no new revision and no id used up.
  EXPECT_EQ(store.revision, revision);
  EXPECT_EQ(store.nextEntityId, next);
}

}  // namespace
}  // namespace kv
