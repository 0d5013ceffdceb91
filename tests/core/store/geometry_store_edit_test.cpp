// CAD sources, handles, content flags, erasure, id remapping, styles and transforms of the store.
#include "core/store/geometry_store.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/geometry/affine_function.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv {
namespace {

using test::expectErrorMessage;
using test::PayloadBuilder;

// Edits entities that already sit in a store and reads the records, side tables and counters back.
// The matrix helpers supply rotations, scales and collapses for the transform and duplicate tests,
// and addRay makes a ray by adding a line first and attaching a ray source to it, since a source
// needs an existing id. Where an edit must be refused, tests compare the record or `revision` with
// a value taken beforehand. Ids are handed out from 1 upwards, and several expectations compute an
// id from that order.
Matrix3 rotationScale(double degrees, double scale, Vec2 shift = {}) {
  const double a = degrees * std::numbers::pi / 180.0;
  Matrix3 m = Matrix3::translation(shift);
  m.m[0][0] = scale * std::cos(a);
  m.m[0][1] = -scale * std::sin(a);
  m.m[1][0] = scale * std::sin(a);
  m.m[1][1] = scale * std::cos(a);
  return m;
}

Matrix3 scaleXY(double sx, double sy) {
  // Only the diagonal is set, so this is a pure scale as long as a default Matrix3 is the
  // identity. A factor of 0 flattens that axis and -1 mirrors it.
  Matrix3 m;
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  return m;
}

std::uint64_t addLine(GeometryStore& store, Vec2 a, Vec2 b, EntityStyle style = {}) {
  return store.addLine(a, b, style);
}

std::uint64_t addRay(GeometryStore& store, Vec2 base, Vec2 direction, EntityStyle style = {}) {
  // The end points are placeholders: attaching the ray source overwrites them, `a` with the base
  // and `b` with the direction.
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1}, style);
  store.setCadSource(
      id, test::rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
  return id;
}

TEST(GeometryStoreSources, RaySourceTurnsALineIntoARay) {
  GeometryStore store;
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1});
  auto source = test::rayPayload(1, 2, 0, 3).source(CadSourceKind::kRay);
  // The first pair is the shift and the next two are the images of the axes, so the base (1, 2)
  // goes to (10 + 2 * 1, 2 * 2) = (12, 4). The direction (0, 3) is only scaled, to (0, 6), because
  // a shift must not change a direction.
  source->placement = AffineFunction2D{10, 0, 2, 0, 0, 2};
  const std::uint64_t stamp = store.revision;
  store.setCadSource(id, source);
  EXPECT_NE(store.revision, stamp);
  EXPECT_EQ(store.lines[0].isRay, 1);
  EXPECT_EQ(store.lines[0].a, (Vec2{12, 4}));
  EXPECT_EQ(store.lines[0].b, (Vec2{0, 6}));
  EXPECT_EQ(store.cadSource(id), source);
}

TEST(GeometryStoreSources, RefusedSourcesChangeNothing) {
  GeometryStore store;
  const std::uint64_t line = addLine(store, {0, 0}, {1, 1});
  Vec2 p;
  const std::uint64_t point = store.addPoint(p, {});
  // One byte after a complete ray payload makes 53, which must be refused and not read as a ray
  // with something left over.
  PayloadBuilder longRay = test::rayPayload(0, 0, 1, 0);
  longRay.u8(0);
  // The two 32-bit values are 8 bytes and can be read; the ninth byte is what remains and triggers
  // the message about trailing bytes.
  PayloadBuilder nineBytes;
  nineBytes.u32(1).u32(0).u8(0);
  struct Case {
    const char* name;
    std::uint64_t id;
    std::shared_ptr<CadEntitySource> source;
    const char* message;
  };
  // The cases share one store, which works because a refused source leaves nothing behind for the
  // next case. The direction (0, 1e-16) is not exactly zero, so the ray check has to use a
  // tolerance.
  const Case cases[] = {
      {"ray payload of 53 bytes", line, longRay.source(CadSourceKind::kRay), "invalid RAY source"},
      {"ray on a point", point, test::rayPayload(0, 0, 1, 0).source(CadSourceKind::kRay),
       "invalid RAY source"},
      {"zero ray direction", line, test::rayPayload(5, 5, 0, 1e-16).source(CadSourceKind::kRay),
       "invalid RAY direction"},
      {"dimension source on a line", line,
       test::dimensionPayload(0).source(CadSourceKind::kDimension),
       "DIMENSION source/type mismatch"},
      {"spatial payload of 9 bytes", point, nineBytes.source(CadSourceKind::kSpatialMetadata),
       "trailing spatial source bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy and not a reference, otherwise the comparisons below would compare the record with
    // itself.
    const LineRecord before = store.lines[0];
    const std::uint64_t stamp = store.revision;
    expectErrorMessage<std::runtime_error>([&] { store.setCadSource(c.id, c.source); }, c.message);
    EXPECT_EQ(store.lines[0].a, before.a);
    EXPECT_EQ(store.lines[0].b, before.b);
    EXPECT_EQ(store.lines[0].isRay, 0);
    EXPECT_EQ(store.revision, stamp);
    EXPECT_EQ(store.cadSource(c.id), nullptr);
  }
}

TEST(GeometryStoreSources, TextAndDimensionSourcesFillTheirRecords) {
  GeometryStore store;
  Vec2 p1, p2{1, 0}, p3{0, 1};
  const std::uint64_t dimension = store.addDimension(p1, p2, p3, {}, 0, 0.0, "Standard", "", {});
  store.setCadSource(dimension, test::dimensionPayload(3).source(CadSourceKind::kDimension));
  EXPECT_EQ(store.dimensions[0].dimensionType, 3);
  // The points given to addDimension were (0, 0), (1, 0) and (0, 1); the source's own points take
  // their place.
  EXPECT_EQ(store.dimensions[0].p1, (Vec2{13, 23}));
  EXPECT_EQ(store.dimensions[0].hasSourcePoints, 1);

  Vec2 position;
  const std::uint64_t text = store.addText(position, "a", 1, 0, {}, "", 0, 0, 1);
  // The value 2.5 goes into the text's sourceFrame, a separate field from the height of 1 passed
  // to addText.
  store.setCadSource(text, makeSpatialSource(nullptr, {{"Text.Height", 1, {2.5}}}));
  EXPECT_EQ(store.texts[0].sourceFrame.height, 2.5);
  EXPECT_TRUE(store.texts[0].sourceFrame.hasHeight);
}

TEST(GeometryStoreSources, UnknownIdsAndNullSources) {
  GeometryStore store;
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1});
  const std::uint64_t stamp = store.revision;
  // An unknown id is ignored without an exception, and the unchanged stamp shows that no edit was
  // recorded.
  store.setCadSource(99, makeSpatialSource(nullptr, {}));
  EXPECT_EQ(store.revision, stamp);
  EXPECT_EQ(store.cadSource(99), nullptr);
  store.setCadSource(id, makeSpatialSource(nullptr, {}));
  EXPECT_NE(store.cadSource(id), nullptr);
  // Passing null is how a source is removed again.
  store.setCadSource(id, nullptr);
  EXPECT_EQ(store.cadSource(id), nullptr);
}

TEST(GeometryStoreSources, HandlesFallBackToTheShiftedId) {
  GeometryStore store;
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1});
  // The added constant is 2^62, which keeps these substitute handles far away from small real
  // ones. The lookup does not ask whether the entity exists, so id 500 gets one as well.
  EXPECT_EQ(store.entityHandle(id), id + 4611686018427387904ull);
  EXPECT_EQ(store.entityHandle(500), 500 + 4611686018427387904ull);
  const std::uint64_t changes = store.changeCount;
  store.setEntityHandle(id, 0x2A);
  EXPECT_EQ(store.entityHandle(id), 0x2Au);
  EXPECT_EQ(store.changeCount, changes + 1);
  // Zero means no handle, so setting it brings the substitute back.
  store.setEntityHandle(id, 0);
  EXPECT_EQ(store.entityHandle(id), id + 4611686018427387904ull);
  store.setEntityHandle(500, 9);
  // Holds for two reasons: the unknown id 500 was not stored, and setting 0 earlier removed the
  // entry instead of keeping a zero.
  EXPECT_TRUE(store.handles.size() == 0);
}

TEST(GeometryStoreSources, ContentFlagsFollowWipeoutsAndObjectSources) {
  GeometryStore store;
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialVisibleWipeout;
  const std::uint64_t surface = store.addSurface({{{0, 0}, {1, 0}, {1, 1}}}, {}, wipeout);
  // The flags are read after a refresh that works them out from the current content; an erased
  // wipeout must stop counting although its record may still be in the array.
  store.refreshContentFlags();
  EXPECT_TRUE(store.hasVisibleWipeouts);
  EXPECT_FALSE(store.hasObjectCadSources);
  store.eraseEntity(surface);
  store.refreshContentFlags();
  EXPECT_FALSE(store.hasVisibleWipeouts);

  const std::uint64_t line = addLine(store, {0, 0}, {1, 1});
  // Spatial metadata alone does not make a line an object source. Replacing it with an ACIS region
  // on the same line below changes just the kind of source, and the flag turns on.
  store.setCadSource(line, makeSpatialSource(nullptr, {}));
  store.refreshContentFlags();
  EXPECT_FALSE(store.hasObjectCadSources);
  auto region = makeCadEntitySource();
  region->kind = CadSourceKind::kAcisRegion;
  store.setCadSource(line, region);
  store.refreshContentFlags();
  EXPECT_TRUE(store.hasObjectCadSources);
}

TEST(GeometryStoreErase, ErasesOnceAndDropsSideTables) {
  GeometryStore store;
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1});
  store.setEntityHandle(id, 5);
  store.setCadSource(id, makeSpatialSource(nullptr, {}));
  // Cleared by hand so that the check below proves that the erase itself sets it.
  store.idsDirty = 0;
  EXPECT_TRUE(store.eraseEntity(id));
  EXPECT_FALSE(store.eraseEntity(id));
  EXPECT_FALSE(store.eraseEntity(0));
  // Erasing marks the record and leaves it in its array, so the indices of other entities stay
  // valid. The id map, the source and the handle are dropped at once.
  EXPECT_EQ(store.lines[0].alive, 0);
  EXPECT_FALSE(store.entityIndex.contains(id));
  EXPECT_EQ(store.cadSource(id), nullptr);
  EXPECT_TRUE(store.handles.empty());
  EXPECT_TRUE(store.idsDirty);
  EXPECT_EQ(store.entityStyle(id), nullptr);
}

TEST(GeometryStoreRemap, MovesRecordMapsAndNextId) {
  GeometryStore store;
  for (int i = 0; i < 9; ++i)
    addLine(store, {double(i), 0}, {1, 1});
  ASSERT_EQ(store.nextEntityId, 10u);
  const auto source = makeSpatialSource(nullptr, {});
  store.setCadSource(3, source);
  store.setEntityHandle(3, 0x33);
  // Moving an id onto itself succeeds but is not an edit, so idsRemapped stays false. The refusals
  // that follow are a target already in use, 0 on either side, and an unknown id.
  EXPECT_TRUE(store.remapEntityId(5, 5));
  EXPECT_FALSE(store.remapEntityId(3, 4));
  EXPECT_FALSE(store.remapEntityId(0, 50));
  EXPECT_FALSE(store.remapEntityId(3, 0));
  EXPECT_FALSE(store.remapEntityId(42, 50));
  EXPECT_FALSE(store.idsRemapped);

  EXPECT_TRUE(store.remapEntityId(3, 100));
  // 100 lies beyond the next id of 10, so the next id is raised to 101; otherwise a later entity
  // could be given 100 a second time.
  EXPECT_EQ(store.nextEntityId, 101u);
  EXPECT_EQ(store.lines[2].id, 100u);
  // Only the id changes: the line keeps its place at index 2, and the map entry, the source and
  // the handle move to the new key.
  EXPECT_EQ(store.entityIndex.at(100), (EntityRef{EntityKind::kLine, 2}));
  EXPECT_FALSE(store.entityIndex.contains(3));
  EXPECT_EQ(store.cadSource(100), source);
  EXPECT_EQ(store.cadSource(3), nullptr);
  EXPECT_EQ(store.entityHandle(100), 0x33u);
  EXPECT_TRUE(store.idsRemapped);
  EXPECT_TRUE(store.spatialStale);
  // Remapping below the next id leaves it alone.
  EXPECT_TRUE(store.remapEntityId(100, 50));
  EXPECT_EQ(store.nextEntityId, 101u);
}

TEST(GeometryStoreRemap, TheLastIdIsRefusedBeforeAnythingChanges) {
  GeometryStore store;
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1});
  const std::uint64_t stamp = store.revision;
  // Accepting the largest 64-bit value would require a next id one above it, which wraps to 0. The
  // check has to come before the record or the map is touched.
  expectErrorMessage<std::overflow_error>(
      [&] { store.remapEntityId(id, std::numeric_limits<std::uint64_t>::max()); },
      "entity id space exhausted");
  EXPECT_EQ(store.lines[0].id, id);
  EXPECT_TRUE(store.entityIndex.contains(id));
  EXPECT_FALSE(store.idsRemapped);
  EXPECT_EQ(store.revision, stamp);
}

TEST(GeometryStoreStyle, ReadAndReplace) {
  GeometryStore store;
  EntityStyle red;
  red.color = 0xFF0000;
  // Differs from the default flags of 3, so a style that was silently replaced by the default
  // would be noticed.
  red.flags = 0;
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1}, red);
  ASSERT_NE(store.entityStyle(id), nullptr);
  EXPECT_EQ(*store.entityStyle(id), red);
  EntityStyle blue = red;
  blue.color = 0x0000FF;
  const std::uint64_t stamp = store.revision;
  EXPECT_TRUE(store.setEntityStyle(id, blue));
  EXPECT_EQ(store.lines[0].style, blue);
  EXPECT_NE(store.revision, stamp);
  EXPECT_FALSE(store.setEntityStyle(77, blue));
  EXPECT_EQ(store.entityStyle(77), nullptr);
  EXPECT_EQ(EntityStyle{}.flags, 3);
  EXPECT_EQ(EntityStyle{}.color, 0xFFFFFFu);
}

TEST(GeometryStoreTransform, RaysKeepDirectionOrRefuse) {
  GeometryStore store;
  const std::uint64_t ray = addRay(store, {1, 1}, {0, 2});
  const LineRecord before = store.lines[0];
  // Scaling by zero leaves the ray no direction. The call has to find this out before writing, so
  // that neither the base nor the direction is half changed.
  EXPECT_FALSE(store.transformEntity(ray, scaleXY(0, 0)));
  EXPECT_EQ(store.lines[0].a, before.a);
  EXPECT_EQ(store.lines[0].b, before.b);
  ASSERT_TRUE(store.transformEntity(ray, Matrix3::translation({5, 0})));
  // The translation moves the base from (1, 1) to (6, 1) and leaves the direction (0, 2) as it is.
  EXPECT_EQ(store.lines[0].a, (Vec2{6, 1}));
  EXPECT_EQ(store.lines[0].b, (Vec2{0, 2}));
  // The source moved with it.
  EXPECT_EQ(store.cadSource(ray)->placement, AffineFunction2D::translation({5, 0}));
  EXPECT_FALSE(store.transformEntity(999, Matrix3{}));
}

// Widths and bulges survive a transform only if circles stay circles. Uniform scaling by 2 turns
// the width 0.25 into 0.5, and a mirror negates the bulge because the arc turns the other way.
// Stretching one axis makes an arc elliptical, which a bulge cannot express, so the vertex list is
// dropped and the path lives on through its points.
TEST(GeometryStoreTransform, PolylineVertexDataUnderSimilarityAndStretch) {
  GeometryStore store;
  const std::vector<PolylineVertex> vertices = {{{0, 0}, 0.5, 0.25, 0.25}, {{1, 0}}};
  const std::uint64_t scaled = store.addPolyline(vertices, false, {});
  const std::uint64_t mirrored = store.addPolyline(vertices, false, {});
  const std::uint64_t stretched = store.addPolyline(vertices, false, {});
  ASSERT_TRUE(store.transformEntity(scaled, scaleXY(2, 2)));
  ASSERT_TRUE(store.transformEntity(mirrored, scaleXY(-1, 1)));
  ASSERT_TRUE(store.transformEntity(stretched, scaleXY(2, 1)));
  EXPECT_EQ(store.paths[0].vertices[0].startWidth, 0.5);
  EXPECT_EQ(store.paths[1].vertices[0].bulge, -0.5);
  EXPECT_TRUE(store.paths[2].vertices.empty());
  const PathRecord& path = store.paths[0];
  // The last point is found through the path's own range, as the arc may be stored as a number of
  // points. The end (1, 0) scales to (2, 0).
  EXPECT_EQ(store.pointArena[path.pointOffset + path.pointCount - 1], (Vec2{2, 0}));
}

TEST(GeometryStoreTransform, DimensionsAndTexts) {
  GeometryStore store;
  Vec2 p1, p2{1, 0}, p3{0, 1};
  // The two dimensions differ just in type, 0 and 1. Type 0 carries an angle of its own that has
  // to turn with the matrix, while type 1 keeps its angle at 0 and only its points move.
  const std::uint64_t rotated = store.addDimension(p1, p2, p3, {}, 0, 0.0, "Standard", "", {});
  const std::uint64_t aligned = store.addDimension(p1, p2, p3, {}, 1, 0.0, "Standard", "", {});
  ASSERT_TRUE(store.transformEntity(rotated, rotationScale(90, 1)));
  ASSERT_TRUE(store.transformEntity(aligned, rotationScale(90, 1)));
  EXPECT_DOUBLE_EQ(store.dimensions[0].angle, std::numbers::pi / 2);
  EXPECT_EQ(store.dimensions[1].angle, 0.0);
  EXPECT_EQ(store.dimensions[0].p2, (Vec2{0, 1}));

  Vec2 position;
  const std::uint64_t text = store.addText(position, "a", 2, 0, {}, "", 1, 10, 1);
  ASSERT_TRUE(store.transformEntity(text, scaleXY(2, 2)));
  EXPECT_EQ(store.texts[0].height, 4.0);
  EXPECT_EQ(store.texts[0].boxWidth, 20.0);
}

// One entity of every kind, duplicated under a rotation and a mirror, erased and remapped.
TEST(GeometryStoreDuplicate, EveryKindUnderRotationAndMirror) {
  // The originals take ids 1 to 8, so the rotated copies get 9 to 16 and the mirrored ones 17 to
  // 24. The expressions with + 8 and with nextEntityId - 8 to - 6 depend on this order, so a new
  // entity here means changing them too.
  GeometryStore store;
  EntityStyle style;
  style.color = 0x123456;
  style.layerId = 4;
  const std::uint64_t line = addLine(store, {1, 0}, {2, 0}, style);
  const std::uint64_t ray = addRay(store, {1, 0}, {1, 0}, style);
  const std::uint64_t polyline = store.addPolyline(
      std::vector<PolylineVertex>{{{1, 0}, 1.0, 0.1, 0.1}, {{3, 0}}}, false, style);
  NurbsCurveData spline;
  spline.degree = 1;
  spline.controlPoints = {{1, 0}, {2, 0}};
  spline.knots = {0, 0, 1, 1};
  spline.weights = {1, 1};
  const std::uint64_t curve = store.addNativeSpline(spline, style);
  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  material.patternLines.push_back(HatchLineFamily{0.0, {1, 0}, {0, 1}, {1.0, -0.5}});
  material.segments.push_back({{1, 0}, {2, 0}});
  const std::uint64_t surface = store.addSurface({{{1, 0}, {2, 0}, {2, 1}}}, style, material);
  Vec2 position{1, 0};
  const std::uint64_t point = store.addPoint(position, style);
  Vec2 p1{1, 0}, p2{2, 0}, p3{1, 1};
  const std::uint64_t dimension =
      store.addDimension(p1, p2, p3, style, 0, 0.0, "Standard", "<>", {});
  Vec2 at{1, 0};
  const std::uint64_t text = store.addText(at, "T", 2, 0, style, "txt.shx", 1, 10, 1);
  // Gives the text a source frame, so the loop can check that a copy receives both a source and
  // its frame. Besides the ray, this is the one original with a source.
  const auto frameSource = makeSpatialSource(nullptr, {{"Text.Height", 1, {2}}});
  store.setCadSource(text, frameSource);
  const std::vector<std::uint64_t> originals = {line,    ray,   polyline,  curve,
                                                surface, point, dimension, text};

  // The geometry of each original starts at (1, 0), so one expected image per matrix serves for
  // the different kinds.
  struct Transform {
    const char* name;
    Matrix3 matrix;
    Vec2 image;        // where (1, 0) goes
    double bulgeSign;  // mirror flips arcs
  };
  const Transform transforms[] = {
      {"rotation by 90 with scale 3", rotationScale(90, 3), {0, 3}, 1.0},
      {"mirror about the y axis", scaleXY(-1, 1), {-1, 0}, -1.0}};
  for (const Transform& t : transforms) {
    SCOPED_TRACE(t.name);
    for (std::uint64_t original : originals) {
      SCOPED_TRACE(original);
      const std::uint64_t stamp = store.revision;
      const std::uint64_t copy = store.duplicateTransformed(original, t.matrix);
      // 0 is the failure result; it can't be confused with a copy because ids start at 1.
      ASSERT_NE(copy, 0u);
      EXPECT_EQ(copy, store.nextEntityId - 1);
      EXPECT_NE(store.revision, stamp);
      EXPECT_EQ(store.entityIndex.at(copy).kind, store.entityIndex.at(original).kind);
      EXPECT_EQ(store.entityStyle(copy)->color, 0x123456u);
      EXPECT_EQ(store.entityStyle(copy)->layerId, 4);
      EXPECT_EQ(store.cadSource(copy) != nullptr, store.cadSource(original) != nullptr);
    }
    // Valid just for the kind added last to an array. The curve's copy follows the polyline's in
    // `paths`, so `last` finds the curve, while the polyline, the line and the ray's copy are
    // looked up by id.
    const auto last = [&](auto& arena) -> const auto& {
      return arena.back();
    };
    // Kinds in order of the arenas: check the geometry of each copy.
    const LineRecord& lineCopy = store.lines[store.entityIndex.at(store.nextEntityId - 8).index];
    // The cosine of 90 degrees comes out as about 6e-17 and not 0, so coordinates are compared
    // with a tolerance.
    EXPECT_NEAR(lineCopy.a.x, t.image.x, 1e-9);
    EXPECT_NEAR(lineCopy.a.y, t.image.y, 1e-9);
    EXPECT_EQ(lineCopy.isRay, 0);
    // After the rotation round the next id is 17, so 17 - 8 = 9 is the line's copy, 10 the ray's
    // and 11 the polyline's.
    const LineRecord& rayCopy = store.lines[store.entityIndex.at(store.nextEntityId - 7).index];
    EXPECT_EQ(rayCopy.isRay, 1);
    EXPECT_NEAR(rayCopy.a.x, t.image.x, 1e-9);
    EXPECT_NEAR(rayCopy.a.y, t.image.y, 1e-9);
    const PathRecord& polyCopy = store.paths[store.entityIndex.at(store.nextEntityId - 6).index];
    ASSERT_EQ(polyCopy.vertices.size(), 2u);
    // A bulge describes the shape of an arc and not its size, so scaling by 3 leaves it at 1 and
    // the mirror alone flips its sign.
    EXPECT_EQ(polyCopy.vertices[0].bulge, t.bulgeSign);
    const PathRecord& curveCopy = last(store.paths);
    ASSERT_TRUE(curveCopy.spline);
    EXPECT_NEAR(curveCopy.spline->controlPoints[0].x, t.image.x, 1e-12);
    const SurfaceRecord& surfaceCopy = last(store.surfaces);
    EXPECT_EQ(surfaceCopy.material.kind, kMaterialPatternHatch);
    ASSERT_EQ(surfaceCopy.material.patternLines.size(), 1u);
    EXPECT_NEAR(surfaceCopy.material.segments[0].first.x, t.image.x, 1e-9);
    EXPECT_NEAR(last(store.pointRecords).position.y, t.image.y, 1e-9);
    EXPECT_EQ(last(store.dimensions).styleName, "Standard");
    EXPECT_EQ(last(store.dimensions).textOverride, "<>");
    EXPECT_EQ(last(store.texts).text, "T");
    EXPECT_TRUE(last(store.texts).sourceFrame.hasHeight);
  }
  // text + 8 is id 16, the rotated copy; the mirrored one is 24. The scale of 3 turns the height 2
  // into 6 and the box width 10 into 30.
  const TextRecord& rotatedText = store.texts[store.entityIndex.at(text + 8).index];
  EXPECT_DOUBLE_EQ(rotatedText.height, 6.0);
  EXPECT_DOUBLE_EQ(rotatedText.boxWidth, 30.0);
  // The rotation is rounded to 12 decimals: pi / 2 is 1570796326794.8966 units of 1e-12 and
  // becomes 1570796326795. The expected value is written as the same product so that an exact
  // comparison holds.
  EXPECT_EQ(rotatedText.rotation, 1570796326795.0 * 1e-12);

  // Erase every original and move every copy of the rotation to new ids.
  for (std::uint64_t original : originals)
    EXPECT_TRUE(store.eraseEntity(original));
  for (std::uint64_t original : originals) {
    const std::uint64_t copy = original + 8;
    const EntityKind kind = store.entityIndex.at(copy).kind;
    EXPECT_TRUE(store.remapEntityId(copy, copy + 1000));
    EXPECT_EQ(store.entityIndex.at(copy + 1000).kind, kind);
    EXPECT_EQ(store.entityStyle(copy + 1000)->color, 0x123456u);
  }
  // The original text and its source entry are gone by now, so this shows that the copy has an
  // entry of its own and that it followed the remap.
  EXPECT_EQ(store.cadSource(text + 8 + 1000)->kind, CadSourceKind::kSpatialMetadata);
  // 24 entities less the 8 erased originals; remapping replaces keys and does not change their
  // number.
  EXPECT_EQ(store.entityIndex.size(), 16u);
  // The highest new id is 16 + 1000 = 1016, so the next one is 1017.
  EXPECT_EQ(store.nextEntityId, text + 8 + 1001);
}

TEST(GeometryStoreDuplicate, DegenerateDirections) {
  GeometryStore store;
  const std::uint64_t ray = addRay(store, {0, 0}, {1, 0});
  const std::uint64_t line = addLine(store, {0, 0}, {1, 0});
  Vec2 p1, p2{1, 0}, p3{0, 1};
  const std::uint64_t rotated = store.addDimension(p1, p2, p3, {}, 0, 0.0, "Standard", "", {});
  const std::uint64_t aligned = store.addDimension(p1, p2, p3, {}, 1, 0.0, "Standard", "", {});
  // Keeps y only: the x direction collapses to length 1e-15.5.
  const Matrix3 collapse = scaleXY(std::sqrt(1e-31), 1);
  const std::uint64_t next = store.nextEntityId;
  // The direction shrinks to about 3.2e-16, which counts as zero. The unchanged next id shows that
  // the refusal comes before an id is spent.
  EXPECT_EQ(store.duplicateTransformed(ray, collapse), 0u);
  EXPECT_EQ(store.nextEntityId, next);
  // An ordinary line has no direction to preserve, so it is copied even with its ends almost on
  // top of each other.
  EXPECT_NE(store.duplicateTransformed(line, collapse), 0u);
  // Flattening x removes the direction at angle 0 that the type 0 dimension measures along, so
  // there is no new angle to compute. The type 1 dimension does not need one and is copied with
  // angle 0.
  const Matrix3 projection = scaleXY(0, 1);
  EXPECT_EQ(store.duplicateTransformed(rotated, projection), 0u);
  const std::uint64_t copy = store.duplicateTransformed(aligned, projection);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(store.dimensions.back().angle, 0.0);
  EXPECT_EQ(store.duplicateTransformed(12345, Matrix3{}), 0u);
}

}  // namespace
}  // namespace kv
