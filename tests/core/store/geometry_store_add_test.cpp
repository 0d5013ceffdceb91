// The adders of the geometry store: validation, quantisation, ids, stamps, copies and moves.
#include "core/store/geometry_store.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using test::expectErrorMessage;

using kv::test::kNaN;

// The defaults form a valid text, so a test passes only the value it is about. The result is the
// new entity's id.
std::uint64_t addText(GeometryStore& store, std::string text, double height = 2.0,
                      double lineSpacing = 1.0, double boxWidth = 0.0, EntityStyle style = {}) {
  Vec2 position{1, 2};
  return store.addText(position, std::move(text), height, 0.0, style, "txt.shx", 0, boxWidth,
                       lineSpacing);
}

// Revisions are stamps that differ between stores, and a store created later has the larger one.
// Code can therefore compare stamps to tell two states apart, which a counter kept separately in
// each store would not allow.
TEST(GeometryStoreIds, IdsStartAtOneAndStampsDiffer) {
  GeometryStore first;
  GeometryStore second;
  EXPECT_NE(first.revision, second.revision);
  EXPECT_LT(first.revision, second.revision);
  Vec2 a{0, 0}, b{1, 1};
  EXPECT_EQ(first.addLine(a, b, {}), 1u);
  const std::uint64_t stamp = first.revision;
  EXPECT_EQ(first.addLine(a, b, {}), 2u);
  EXPECT_NE(first.revision, stamp);
  EXPECT_EQ(first.changeCount, 3u);
  // Ids start at 1 but slots in the record vectors start at 0, so the second line has id 2 and
  // index 1.
  EXPECT_EQ(first.entityIndex.at(2), (EntityRef{EntityKind::kLine, 1}));
}

// The largest value is never handed out: max - 1 is the last usable id, and taking it leaves the
// counter at max, which the next call refuses. A counter of 0, as after a wrap, is refused too, so
// 0 is never a valid entity id.
TEST(GeometryStoreIds, IdSpaceEndsBeforeTheLastValue) {
  GeometryStore store;
  store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 1;
  EXPECT_EQ(store.allocateEntityId(), std::numeric_limits<std::uint64_t>::max() - 1);
  expectErrorMessage<std::overflow_error>([&] { store.allocateEntityId(); },
                                          "entity id space exhausted");
  store.nextEntityId = 0;
  expectErrorMessage<std::overflow_error>([&] { store.allocateEntityId(); },
                                          "entity id space exhausted");
}

TEST(GeometryStoreIds, CopyKeepsStampAndNextIdMoveEmptiesTheSource) {
  GeometryStore source;
  Vec2 a{0, 0}, b{1, 1};
  source.addLine(a, b, {});
  source.setEntityHandle(1, 77);
  GeometryStore copy = source;
  // Equal stamps mean equal contents, so an untouched copy keeps the stamp. Both stores then add
  // the same line and get the same id, yet their stamps part, because each change takes a fresh
  // one.
  EXPECT_EQ(copy.revision, source.revision);
  EXPECT_EQ(copy.nextEntityId, source.nextEntityId);
  EXPECT_EQ(copy.addLine(a, b, {}), source.addLine(a, b, {}));
  EXPECT_NE(copy.revision, source.revision);

  const std::uint64_t stamp = source.revision;
  const std::uint64_t next = source.nextEntityId;
  GeometryStore moved(std::move(source));
  EXPECT_EQ(moved.revision, stamp);
  EXPECT_EQ(moved.nextEntityId, next);
  EXPECT_EQ(moved.lines.size(), 2u);
  EXPECT_EQ(moved.entityHandle(1), 77u);
  // The source is a valid, empty store that keeps its counters.
  EXPECT_TRUE(source.lines.empty());
  EXPECT_TRUE(source.entityIndex.empty());
  EXPECT_TRUE(source.handles.empty());
  EXPECT_EQ(source.nextEntityId, next);
  // Keeping the counter means the emptied source carries on with id 3 and does not hand out ids 1
  // and 2 again.
  EXPECT_EQ(source.addLine(a, b, {}), next);
}

// Coordinates land on a grid of 0.000001, and addLine writes the rounded values back into the
// caller's points. The expected values fit rounding halves to even: 123456.5 steps become 123456,
// and 1.5 steps become 2. A NaN passes through unchanged.
TEST(GeometryStoreAdd, CoordinatesAreQuantisedAndCallersSeeThem) {
  GeometryStore store;
  Vec2 start{0.1234565, -7.0000004};
  Vec2 end{1e-7, kNaN};
  store.addLine(start, end, {});
  EXPECT_EQ(start.x, 0.123456);
  EXPECT_EQ(start.y, -7.0);
  EXPECT_EQ(end.x, 0.0);
  EXPECT_TRUE(std::isnan(end.y));
  EXPECT_EQ(store.lines[0].a, start);
  EXPECT_EQ(store.lines[0].isRay, 0);

  const std::vector<Vec2> points = {{1.0000004, 0.0000015}};
  // addPath gets constant points, so only the copy in the arena is rounded and the caller's vector
  // keeps its values.
  store.addPath(points, false, EntityKind::kCurve, {});
  EXPECT_EQ(store.pointArena[0], (Vec2{1.0, 0.000002}));
  EXPECT_EQ(points[0].x, 1.0000004);
}

// Arguments are checked before an id is taken, so the first accepted path still gets id 1 after
// two refusals. A single point is enough, even for a closed path.
TEST(GeometryStoreAdd, PathValidationConsumesNoId) {
  GeometryStore store;
  const std::vector<Vec2> one = {{0, 0}};
  expectErrorMessage<std::invalid_argument>(
      [&] { store.addPath({}, false, EntityKind::kPolyline, {}); },
      "path requires at least one point");
  expectErrorMessage<std::invalid_argument>(
      [&] { store.addPath(one, false, EntityKind::kSurface, {}); },
      "addPath requires Polyline or Curve");
  EXPECT_EQ(store.nextEntityId, 1u);
  EXPECT_EQ(store.addPath(one, true, EntityKind::kPolyline, {}), 1u);
  EXPECT_EQ(store.paths[0].closed, 1);
  EXPECT_EQ(store.paths[0].pointCount, 1u);
}

TEST(GeometryStoreAdd, PolylineVertexValidation) {
  struct Case {
    const char* name;
    std::vector<PolylineVertex> vertices;
    bool closed;
    const char* message;  // null: accepted
  };
  // The range limit on bulges applies only where a segment really uses the bulge. The last vertex
  // of an open polyline starts no segment, so 2,000,000 is accepted there; closing the polyline
  // makes that vertex start the segment back to the first, and the same value is refused. A
  // segment of zero length has no arc to expand. Infinite bulges fail whether or not they are
  // large for their segment.
  const Case cases[] = {
      {"no vertices", {}, false, "polyline has no vertices or reconstructible anchor"},
      {"third vertex width -1",
       {{{0, 0}}, {{1, 0}}, {{2, 0}, 0, -1}},
       false,
       "invalid polyline vertex index=2 field=startWidth (invalid)"},
      {"NaN point",
       {{{0, 0}}, {{kNaN, 0}}},
       false,
       "invalid polyline vertex index=1 field=point (not finite)"},
      {"infinite bulge",
       {{{0, 0}, std::numeric_limits<double>::infinity()}, {{1, 0}}},
       false,
       "invalid polyline vertex index=0 field=bulge (not finite)"},
      {"NaN end width",
       {{{0, 0}, 0, 0, kNaN}, {{1, 0}}},
       false,
       "invalid polyline vertex index=0 field=endWidth (invalid)"},
      {"open, huge bulge on the last vertex", {{{0, 0}}, {{1, 0}, 2000000}}, false, nullptr},
      {"closed, huge bulge on the last vertex",
       {{{0, 0}}, {{1, 0}, 2000000}},
       true,
       "invalid polyline vertex index=1 field=bulge (active segment exceeds supported range)"},
      {"huge bulge on a zero-length segment",
       {{{0, 0}, 5000000}, {{0, 0}}, {{1, 0}}},
       false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore store;
    if (c.message) {
      expectErrorMessage<std::invalid_argument>(
          [&] { store.addPolyline(c.vertices, c.closed, {}); }, c.message);
      EXPECT_EQ(store.nextEntityId, 1u);
      // A refused polyline must leave no points behind in the shared arena, where no record would
      // refer to them.
      EXPECT_TRUE(store.pointArena.empty());
    } else {
      const std::uint64_t id = store.addPolyline(c.vertices, c.closed, {});
      // The vertices are kept as given, including a bulge that no segment uses.
      EXPECT_EQ(store.paths[store.entityIndex.at(id).index].vertices, c.vertices);
    }
  }
}

TEST(GeometryStoreAdd, PolylineExpandsArcsAndKeepsVertices) {
  GeometryStore store;
  const std::vector<PolylineVertex> half = {{{0, 0}, 1.0, 0.5, 0.5}, {{2, 0}}};
  const std::uint64_t id = store.addPolyline(half, false, {});
  const PathRecord& path = store.paths[store.entityIndex.at(id).index];
  EXPECT_EQ(path.kind, EntityKind::kPolyline);
  // A bulge is the tangent of a quarter of the arc's angle, so 1.0 means a half circle. Its 145
  // points bound 144 chords, 1.25 degrees each when evenly spaced.
  EXPECT_EQ(path.pointCount, 145u);
  EXPECT_EQ(path.vertices, half);
  EXPECT_EQ(store.entityIndex.at(id).kind, EntityKind::kPolyline);
}

TEST(GeometryStoreAdd, NativeSpline) {
  GeometryStore store;
  NurbsCurveData spline;
  spline.degree = 3;
  spline.flags = 1;
  spline.controlPoints = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  // A spline needs control points + degree + 1 knots, here 4 + 3 + 1 = 8.
  spline.knots = {0, 0, 0, 0, 1, 1, 1, 1};
  spline.weights = {1, 1, 1, 1};
  const std::uint64_t id = store.addNativeSpline(spline, {});
  const PathRecord& path = store.paths[store.entityIndex.at(id).index];
  EXPECT_EQ(path.kind, EntityKind::kCurve);
  EXPECT_EQ(path.pointCount, 49u);
  // The closed mark follows bit 1 of the flags, not the shape: this curve runs from (0, 0) to (4,
  // 0).
  EXPECT_EQ(path.closed, 1);
  ASSERT_TRUE(path.spline);
  EXPECT_EQ(*path.spline, spline);
  // A single zero weight makes the whole spline invalid, and the refusal takes no id, so the
  // counter stays at 2.
  spline.weights[0] = 0;
  expectErrorMessage<std::invalid_argument>([&] { store.addNativeSpline(spline, {}); },
                                            "invalid native SPLINE data");
  EXPECT_EQ(store.nextEntityId, 2u);
}

TEST(GeometryStoreAdd, TextNormalisationAndLimits) {
  GeometryStore store;
  const std::uint64_t diameter = addText(store, "%%c25");
  EXPECT_EQ(store.texts.back().text,
            "\u2300"
            "25");
  EXPECT_EQ(store.entityIndex.at(diameter).kind, EntityKind::kText);

  struct Spacing {
    double given;
    double stored;
  };
  // Line spacing is limited to 0.5 to 4.0 rather than refused, and NaN ends up at the upper limit.
  // A box width that is negative or NaN becomes 0 in the same forgiving way.
  for (const Spacing& s :
       {Spacing{10, 4.0}, Spacing{0.1, 0.5}, Spacing{kNaN, 4.0}, Spacing{1.2, 1.2}}) {
    SCOPED_TRACE(s.given);
    addText(store, "a", 2.0, s.given);
    EXPECT_EQ(store.texts.back().lineSpacing, s.stored);
  }
  for (double width : {-5.0, kNaN}) {
    addText(store, "a", 2.0, 1.0, width);
    EXPECT_EQ(store.texts.back().boxWidth, 0.0);
  }

  const std::uint64_t next = store.nextEntityId;
  expectErrorMessage<std::invalid_argument>([&] { addText(store, ""); },
                                            "text entity requires non-empty text");
  expectErrorMessage<std::invalid_argument>([&] { addText(store, "a", 0.0); },
                                            "text height must be positive");
  expectErrorMessage<std::invalid_argument>([&] { addText(store, "a", kNaN); },
                                            "text height must be positive");
  EXPECT_EQ(store.nextEntityId, next);
  // Empty text is refused for ordinary entities, but the kStyleNotShownAlone flag lifts that rule.
  EntityStyle hidden;
  hidden.flags |= kStyleNotShownAlone;
  addText(store, "", 2.0, 1.0, 0.0, hidden);
  EXPECT_EQ(store.texts.back().text, "");
}

TEST(GeometryStoreAdd, TextRotationIsRoundedToPico) {
  GeometryStore store;
  Vec2 position;
  store.addText(position, "a", 1.0, 0.1234567890123456, {}, "", 0, 0, 1);
  // The angle is 123456789012.3456 steps of 1e-12 and keeps the whole steps. The expected value is
  // written as the same product because the comparison is exact to the last bit.
  EXPECT_EQ(store.texts.back().rotation, 123456789012.0 * 1e-12);
}

TEST(GeometryStoreAdd, DimensionValidation) {
  struct Case {
    const char* name;
    std::uint8_t type;
    double angle;
    std::string styleName;
    std::string override;
    DimensionMetadata metadata;
  };
  DimensionMetadata badPrecision;
  badPrecision.precision = 17;
  DimensionMetadata badScale;
  badScale.linearScale = 0.0;
  DimensionMetadata longPrefix;
  longPrefix.textPrefix.assign(4097, 'p');
  DimensionMetadata badSuppress;
  badSuppress.suppressFlags = 16;
  // Each case breaks a single field and leaves the others valid, so an error can be traced to that
  // field. The text lengths lie one byte beyond what is allowed; the accepted call after the loop
  // uses 255 and 16,384 bytes.
  const Case cases[] = {
      {"type 5", 5, 0, "Standard", "", {}},
      {"NaN angle", 0, kNaN, "Standard", "", {}},
      {"empty style name", 0, 0, "", "", {}},
      {"style name of 256 bytes", 0, 0, std::string(256, 's'), "", {}},
      {"override of 16,385 bytes", 0, 0, "Standard", std::string(16385, 'o'), {}},
      {"precision 17", 0, 0, "Standard", "", badPrecision},
      {"linear scale 0", 0, 0, "Standard", "", badScale},
      {"prefix of 4,097 bytes", 0, 0, "Standard", "", longPrefix},
      {"suppress flags 16", 0, 0, "Standard", "", badSuppress},
  };
  GeometryStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec2 p1, p2{1, 0}, p3{0, 1};
    expectErrorMessage<std::invalid_argument>(
        [&] {
          store.addDimension(p1, p2, p3, {}, c.type, c.angle, c.styleName, c.override, c.metadata);
        },
        "invalid DIMENSION metadata");
  }
  // None of the nine refusals took an id.
  EXPECT_EQ(store.nextEntityId, 1u);
  Vec2 p1{0.0000004, 0}, p2{1, 0}, p3{0, 1};
  store.addDimension(p1, p2, p3, {}, 4, 1.0, std::string(255, 's'), std::string(16384, 'o'), {});
  EXPECT_EQ(p1.x, 0.0);
  EXPECT_EQ(store.dimensions[0].hasSourcePoints, 0);
  EXPECT_EQ(store.dimensions[0].dimensionType, 4);
}

TEST(GeometryStoreAdd, SurfaceValidationAndArenas) {
  GeometryStore store;
  const std::vector<Vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<Vec2> hole = {{1, 1}, {2, 1}, {2, 2}};
  expectErrorMessage<std::invalid_argument>([&] { store.addSurface({}, {}, {}); },
                                            "surface requires an outer loop with >=3 points");
  // The first loop is the outer one and has its own message; a short loop after it is reported by
  // the general one.
  expectErrorMessage<std::invalid_argument>(
      [&] {
        store.addSurface({{{0, 0}, {1, 1}}}, {}, {});
      },
      "surface requires an outer loop with >=3 points");
  expectErrorMessage<std::invalid_argument>(
      [&] {
        store.addSurface({square, {{0, 0}, {1, 1}}}, {}, {});
      },
      "surface loop requires >=3 points");
  EXPECT_EQ(store.nextEntityId, 1u);
  // In the last refusal the square was valid and only the second loop was too short. Empty arenas
  // show that the loops are checked before any of their points are stored.
  EXPECT_TRUE(store.loopArena.empty());
  EXPECT_TRUE(store.pointArena.empty());

  SurfaceMaterial material;
  material.kind = kMaterialPatternHatch;
  material.patternName = "ANSI31";
  const std::uint64_t id = store.addSurface({square, hole}, {}, material);
  const SurfaceRecord& surface = store.surfaces.at(store.entityIndex.at(id).index);
  EXPECT_EQ(surface.loopCount, 2u);
  EXPECT_EQ(surface.material.patternName, "ANSI31");
  // Loops share one point arena and are stored in the order given. The square fills slots 0 to 3,
  // so the hole starts at 4 with 3 points, 7 in all.
  EXPECT_EQ(store.loopArena[1].pointOffset, 4u);
  EXPECT_EQ(store.loopArena[1].pointCount, 3u);
  EXPECT_EQ(store.pointArena.size(), 7u);
}

// With no index built there is nothing to correct, so a change sets the stale flag and its id is
// not recorded. The flag is cleared by hand first because a new store starts out stale.
TEST(GeometryStoreChanges, NotingWithoutAnIndexMarksItStale) {
  GeometryStore store;
  EXPECT_TRUE(store.spatialStale);
  store.spatialStale = 0;
  Vec2 p;
  store.addPoint(p, {});
  EXPECT_TRUE(store.spatialStale);
  EXPECT_TRUE(store.changedIds.empty());
}

TEST(GeometryStoreChanges, AnIndexAbsorbsUpTo511DistinctChanges) {
  GeometryStore store;
  // The batch is never read by change noting; any non-null pointer stands for a built index.
  static int anchor = 0;
  // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing, so no
  // deleter ever runs on the static int. The pointer must not be dereferenced, so this store can't
  // be used for a spatial query.
  store.spatialBatch = std::shared_ptr<const GeometryStore::SpatialIndexBatch16>(
      std::shared_ptr<int>(), reinterpret_cast<const GeometryStore::SpatialIndexBatch16*>(&anchor));
  store.spatialStale = 0;
  for (std::uint64_t id = 1; id <= 511; ++id)
    store.noteEntityChanged(id);
  // A repeated id and the id 0 leave the list at 511 entries, so neither uses up the allowance.
  store.noteEntityChanged(7);
  store.noteEntityChanged(0);
  EXPECT_FALSE(store.spatialStale);
  EXPECT_EQ(store.changedIds.size(), 511u);
  // The 512th distinct id is one too many: the store gives up on corrections, marks the index
  // stale and drops the list.
  store.noteEntityChanged(512);
  EXPECT_TRUE(store.spatialStale);
  EXPECT_TRUE(store.changedIds.empty());
}

}  // namespace
}  // namespace kv
