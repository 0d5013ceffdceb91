// STRETCH of every entity kind: partial moves, whole moves, refusals and dry runs.
#include "core/store/geometry_store.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/spatial_source.h"
#include "core/command_geometry/command_shapes.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kPi;

// The stretch window is the box of two corners, boundary included.
std::function<bool(Vec2)> box(Vec2 lo, Vec2 hi) {
  // The corners are captured by value, so the predicate stays usable after the call that made it
  // has returned.
  return [lo, hi](Vec2 p) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; };
}

std::uint64_t addPlainLine(GeometryStore& store, Vec2 a, Vec2 b) {
  return store.addLine(a, b, {});
}

// The carrier's own ends do not matter: after setCadSource the record's a is the ray's base and
// its b the direction.
std::uint64_t addRay(GeometryStore& store, Vec2 base, Vec2 direction) {
  const std::uint64_t id = addPlainLine(store, {0, 0}, {1, 1});
  store.setCadSource(
      id, test::rayPayload(base.x, base.y, direction.x, direction.y).source(CadSourceKind::kRay));
  return id;
}

// An arc path with its curve frame: centre, radius, start and sweep.
std::uint64_t addArc(GeometryStore& store, Vec2 center, Vec2 axisX, Vec2 axisY, double start,
                     double sweep, bool full = false) {
  std::vector<Vec2> points;
  // Nine points cover the sweep with both ends included, so for a full circle the last point falls
  // on the first.
  for (int i = 0; i <= 8; ++i) {
    const double a = start + sweep * i / 8;
    points.push_back(center + axisX * std::cos(a) + axisY * std::sin(a));
  }
  const std::uint64_t id = store.addPath(points, false, EntityKind::kCurve, {});
  // The points alone would be a curve without metadata, which can only be moved whole. The
  // attached frame is what lets stretchEntity treat the path as an arc or a circle.
  store.setCadSource(id, attachCircularCurveMetadata(
                             nullptr, CircularCurveParams{center, axisX, axisY, start, sweep,
                                                          static_cast<std::uint8_t>(full)}));
  return id;
}

TEST(GeometryStoreStretch, ZeroNaNAndUnknownIds) {
  GeometryStore store;
  const std::uint64_t line = addPlainLine(store, {0, 0}, {10, 0});
  const auto all = box({-100, -100}, {100, 100});
  // The result codes in these tests are 0 for nothing to move, 1 for moved, 2 for a shape that
  // cannot be stretched this way and 3 for rejected input. The last argument chooses between a
  // real edit and a dry run.
  EXPECT_EQ(store.stretchEntity(line, all, {0, 0}, true), 0);
  // A NaN offset is rejected before any coordinate is touched, as the check of the line's start
  // below confirms.
  EXPECT_EQ(store.stretchEntity(line, all, {std::numeric_limits<double>::quiet_NaN(), 0}, true), 3);
  EXPECT_EQ(store.stretchEntity(999, all, {1, 0}, true), 3);
  EXPECT_EQ(store.lines[0].a, (Vec2{0, 0}));
}

TEST(GeometryStoreStretch, LineMovesOnlyItsInsideEnd) {
  GeometryStore store;
  const std::uint64_t line = addPlainLine(store, {0, 0}, {10, 0});
  const auto nearEnd = box({9, -1}, {11, 1});
  // A dry run answers like the real one and never moves the revision.
  const std::uint64_t stamp = store.revision;
  EXPECT_EQ(store.stretchEntity(line, nearEnd, {5, 2}, false), 1);
  EXPECT_EQ(store.revision, stamp);
  EXPECT_EQ(store.lines[0].b, (Vec2{10, 0}));
  EXPECT_EQ(store.stretchEntity(line, nearEnd, {5, 2}, true), 1);
  EXPECT_NE(store.revision, stamp);
  EXPECT_EQ(store.lines[0].a, (Vec2{0, 0}));
  EXPECT_EQ(store.lines[0].b, (Vec2{15, 2}));
  // A window that holds neither end is no error: the answer is 0, unlike the 3 for an unknown id.
  EXPECT_EQ(store.stretchEntity(line, box({50, 50}, {60, 60}), {1, 1}, true), 0);
}

TEST(GeometryStoreStretch, UnstorablePointIsRejected) {
  GeometryStore store;
  const std::uint64_t line = addPlainLine(store, {0, 0}, {10, 0});
  // 10 + 1e300 is still a finite double, so a test for NaN or infinity would let it through. The
  // limit is on what the store accepts as a coordinate, and the line keeps its old end.
  EXPECT_EQ(store.stretchEntity(line, box({9, -1}, {11, 1}), {1e300, 0}, true), 3);
  EXPECT_EQ(store.lines[0].b, (Vec2{10, 0}));
}

TEST(GeometryStoreStretch, WholeOrNothingKinds) {
  GeometryStore store;
  Vec2 at{1, 1};
  const std::uint64_t text = store.addText(at, "abc", 1, 0, {}, "", 0, 0, 1);
  const std::uint64_t ray = addRay(store, {2, 2}, {1, 0});
  // The circle lies around (20, 20) with radius 5, well away from the first window, so that window
  // answers 0 for it.
  const std::uint64_t circle = addArc(store, {20, 20}, {5, 0}, {0, 5}, 0, 2 * kPi, true);
  const auto window = box({0, 0}, {3, 3});
  EXPECT_EQ(store.stretchEntity(text, window, {10, 0}, true), 1);
  EXPECT_EQ(store.findText(text)->position, (Vec2{11, 1}));
  EXPECT_EQ(store.stretchEntity(ray, window, {10, 0}, true), 1);
  EXPECT_EQ(store.findLine(ray)->a, (Vec2{12, 2}));
  // The base moves from x = 2 to x = 12, while b is a direction and must not be shifted along.
  EXPECT_EQ(store.findLine(ray)->b, (Vec2{1, 0}));
  EXPECT_EQ(store.stretchEntity(circle, window, {1, 0}, true), 0);
  // The circle's points on its rim are inside this window, but only the centre decides.
  EXPECT_EQ(store.stretchEntity(circle, box({19, 19}, {21, 21}), {1, 0}, true), 1);
  // The rim's first point was (25, 20); it moves with the centre, so the whole circle has shifted
  // by 1.
  EXPECT_EQ(store.pathPoints(circle)[0], (Vec2{26, 20}));
  EXPECT_EQ(store.stretchEntity(text, box({50, 50}, {60, 60}), {1, 0}, true), 0);
}

TEST(GeometryStoreStretch, ArcWithOneEndInsideKeepsItsSweep) {
  GeometryStore store;
  // A quarter arc from (10, 0) to (0, 10) around the origin.
  const std::uint64_t arc = addArc(store, {0, 0}, {10, 0}, {0, 10}, 0, kPi / 2);
  const std::size_t arenaBefore = store.pointArena.size();
  // The source pointer is kept so that the dry run can be checked for identity: neither new points
  // nor a new source object may appear.
  const auto source = store.cadSource(arc);
  EXPECT_EQ(store.stretchEntity(arc, box({-1, 9}, {1, 11}), {-10, 0}, false), 1);
  EXPECT_EQ(store.pointArena.size(), arenaBefore);
  EXPECT_EQ(store.cadSource(arc), source);
  ASSERT_EQ(store.stretchEntity(arc, box({-1, 9}, {1, 11}), {-10, 0}, true), 1);
  const std::optional<CurveFrame> frame = readCurveFrame(store.cadSource(arc).get());
  ASSERT_TRUE(frame);
  EXPECT_NEAR(frame->sweep, kPi / 2, 1e-12);
  const std::span<const Vec2> points = store.pathPoints(arc);
  ASSERT_FALSE(points.empty());
  // The ends are compared exactly, though the radius is not: the fixed end stays put and the other
  // lands exactly on (0, 10) + (-10, 0).
  EXPECT_EQ(points.front(), (Vec2{10, 0}));
  EXPECT_EQ(points.back(), (Vec2{-10, 10}));
  // The chord from (10, 0) to (-10, 10) under a right angle: radius |chord| / sqrt(2).
  EXPECT_NEAR(length(frame->axisX), std::sqrt(500.0) / std::sqrt(2.0), 1e-9);
  // The rebuilt points were appended; the old ones stay until a purge.
  EXPECT_EQ(store.pointArena.size(), arenaBefore + points.size());
  // The path now points at the appended block, which begins where the arena ended before.
  EXPECT_EQ(store.findPath(arc)->pointOffset, arenaBefore);
}

TEST(GeometryStoreStretch, EllipticArcWithOneEndInsideIsNotStretchable) {
  GeometryStore store;
  const std::uint64_t arc = addArc(store, {0, 0}, {10, 0}, {0, 5}, 0, kPi / 2);
  const std::uint64_t stamp = store.revision;
  // The end (0, 5) is inside and (10, 0) is not. With axes of 10 and 5 there is no single radius
  // to solve for, so the answer is 2 and nothing changes.
  EXPECT_EQ(store.stretchEntity(arc, box({-1, 4}, {1, 6}), {-10, 0}, true), 2);
  EXPECT_EQ(store.revision, stamp);
}

TEST(GeometryStoreStretch, CurvePathWithoutMetadataMovesOnlyWhole) {
  GeometryStore store;
  const std::vector<Vec2> points = {{0, 0}, {1, 1}, {2, 0}};
  const std::uint64_t curve = store.addPath(points, false, EntityKind::kCurve, {});
  // This window holds (0, 0) and (1, 1) but not (2, 0). A curve without metadata cannot be bent to
  // follow, so a partial hit is refused.
  EXPECT_EQ(store.stretchEntity(curve, box({-1, -1}, {1.5, 2}), {1, 0}, true), 2);
  // Even with no point inside, the answer for this kind is 2 and not 0: anything short of all
  // points counts as not stretchable.
  EXPECT_EQ(store.stretchEntity(curve, box({50, 50}, {60, 60}), {1, 0}, true), 2);
  EXPECT_EQ(store.stretchEntity(curve, box({-1, -1}, {3, 3}), {1, 0}, true), 1);
  EXPECT_EQ(store.copyPathPoints(curve), (std::vector<Vec2>{{1, 0}, {2, 1}, {3, 0}}));
}

TEST(GeometryStoreStretch, PlainPolylineMovesItsPointsInPlace) {
  GeometryStore store;
  const std::vector<Vec2> points = {{0, 0}, {5, 0}, {5, 5}};
  const std::uint64_t path = store.addPath(points, false, EntityKind::kPolyline, {});
  const std::size_t arena = store.pointArena.size();
  // The window holds (5, 0) alone. Without bulges the number of points stays the same, so they are
  // overwritten where they are and the arena does not grow.
  EXPECT_EQ(store.stretchEntity(path, box({4, -1}, {6, 1}), {1, 0}, true), 1);
  EXPECT_EQ(store.copyPathPoints(path), (std::vector<Vec2>{{0, 0}, {6, 0}, {5, 5}}));
  EXPECT_EQ(store.pointArena.size(), arena);
}

TEST(GeometryStoreStretch, BulgedPolylineRebuildsOrRefuses) {
  GeometryStore store;
  const std::vector<PolylineVertex> vertices = {{{0, 0}, 0.5}, {{10, 0}}, {{10, 10}}, {{0, 10}}};
  const std::uint64_t closed = store.addPolyline(vertices, true, {});
  // Record and points are copied before the refused call, so that the comparison below does not
  // read the store's own, possibly changed data.
  const PathRecord before = *store.findPath(closed);
  const std::vector<Vec2> pointsBefore = store.copyPathPoints(closed);
  const std::uint64_t stamp = store.revision;
  // (10, 0) lands on its neighbour (10, 10).
  EXPECT_EQ(store.stretchEntity(closed, box({9, -1}, {11, 1}), {0, 10}, true), 3);
  // The refusal must come before anything is written: revision, vertices and sampled points are
  // all as they were.
  EXPECT_EQ(store.revision, stamp);
  EXPECT_EQ(store.findPath(closed)->vertices, before.vertices);
  EXPECT_EQ(store.copyPathPoints(closed), pointsBefore);

  const std::size_t arena = store.pointArena.size();
  ASSERT_EQ(store.stretchEntity(closed, box({9, -1}, {11, 1}), {5, 0}, true), 1);
  const PathRecord after = *store.findPath(closed);
  EXPECT_EQ(after.vertices[1].point, (Vec2{15, 0}));
  EXPECT_EQ(after.vertices[0].bulge, 0.5);
  // The first edge is an arc that ends at the moved vertex, so its sampled points have to be
  // worked out anew. They are appended, and the path's offset moves to the arena's former end; the
  // bulge itself keeps its value.
  EXPECT_EQ(after.pointOffset, arena);
  EXPECT_GT(store.pointArena.size(), arena);
}

TEST(GeometryStoreStretch, SplineControlPointsMove) {
  GeometryStore store;
  NurbsCurveData spline;
  spline.degree = 2;
  spline.controlPoints = {{0, 0}, {5, 10}, {10, 0}};
  spline.knots = {0, 0, 0, 1, 1, 1};
  spline.weights = {1, 1, 1};
  const std::uint64_t id = store.addNativeSpline(spline, {});
  const std::size_t arena = store.pointArena.size();
  ASSERT_EQ(store.stretchEntity(id, box({9, -1}, {11, 1}), {2, 0}, true), 1);
  // The record is fetched after the stretch, so that it shows the new offset and control points.
  const PathRecord* path = store.pathRecord(id);
  ASSERT_TRUE(path && path->spline);
  EXPECT_EQ(path->spline->controlPoints[2], (Vec2{12, 0}));
  // The knots repeat at both ends, so the curve ends exactly on its last control point. The
  // resampled path therefore has to finish at (12, 0).
  EXPECT_EQ(store.pathPoints(id).back(), (Vec2{12, 0}));
  EXPECT_EQ(path->pointOffset, arena);
}

TEST(GeometryStoreStretch, EllipseIsDecidedByItsCentre) {
  GeometryStore store;
  NurbsCurveData spline;
  spline.degree = 2;
  spline.controlPoints = {{0, 0}, {5, 10}, {10, 0}};
  spline.knots = {0, 0, 0, 1, 1, 1};
  spline.weights = {1, 1, 1};
  const std::uint64_t ellipse = store.addNativeSpline(spline, {});
  const std::uint64_t noCenter = store.addNativeSpline(spline, {});
  const SpatialSourceField marker{"Kalvenor.Ellipse", 1, {1.0}};
  auto source = makeSpatialSource(nullptr, {marker, SpatialSourceField{"Center", 3, {1, 2, 0}}});
  source->placement = AffineFunction2D::translation({100, 0});
  store.setCadSource(ellipse, source);
  // This one carries the ellipse marker but no centre, so there is nothing for the window to
  // decide on and the answer is 0.
  store.setCadSource(noCenter, makeSpatialSource(nullptr, {marker}));
  // A control point inside the window does not matter; the placed centre (101, 2) does.
  EXPECT_EQ(store.stretchEntity(ellipse, box({-1, -1}, {1, 1}), {1, 0}, true), 0);
  EXPECT_EQ(store.stretchEntity(noCenter, box({-1, -1}, {1, 1}), {1, 0}, true), 0);
  EXPECT_EQ(store.stretchEntity(ellipse, box({100, 1}, {102, 3}), {1, 0}, true), 1);
  // When the centre is hit the whole ellipse moves, so the first control point shifts too,
  // although it lies outside that window.
  EXPECT_EQ(store.findPath(ellipse)->spline->controlPoints[0], (Vec2{1, 0}));
}

TEST(GeometryStoreStretch, SurfacesByMaterial) {
  GeometryStore store;
  const std::vector<std::vector<Vec2>> square = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  SurfaceMaterial imported;
  imported.kind = kMaterialSolidShape;
  const std::uint64_t plain = store.addSurface(square, {}, {});
  const std::uint64_t editable = store.addSurface(square, {}, imported);
  const auto corner = box({3, 3}, {5, 5});
  // With the default material a surface moves whole or not at all, so one corner inside gives 2.
  // The same window moves just that corner on the surface made with kMaterialSolidShape.
  EXPECT_EQ(store.stretchEntity(plain, corner, {1, 1}, true), 2);
  EXPECT_EQ(store.stretchEntity(plain, box({-1, -1}, {5, 5}), {1, 1}, true), 1);
  EXPECT_EQ(store.surfaceLoops(plain)[0][0], (Vec2{1, 1}));
  EXPECT_EQ(store.stretchEntity(editable, corner, {1, 1}, true), 1);
  EXPECT_EQ(store.surfaceLoops(editable)[0], (std::vector<Vec2>{{0, 0}, {4, 0}, {5, 5}, {0, 4}}));
  // For this material a window without any corner is simply nothing to do, not a refusal.
  EXPECT_EQ(store.stretchEntity(editable, box({50, 50}, {60, 60}), {1, 1}, true), 0);
}

TEST(GeometryStoreStretch, DimensionPointsInsideMove) {
  GeometryStore store;
  Vec2 p1{0, 0}, p2{10, 0}, p3{5, 5};
  const std::uint64_t dim = store.addDimension(p1, p2, p3, {}, 1, 0.0, "Standard", "", {});
  // Only p2 lies in the window. The points of a dimension move one by one, so p1 and p3 stay and
  // the dimension is stretched instead of shifted.
  ASSERT_EQ(store.stretchEntity(dim, box({9, -1}, {11, 1}), {5, 0}, true), 1);
  const DimensionRecord record = *store.findDimension(dim);
  EXPECT_EQ(record.p1, (Vec2{0, 0}));
  EXPECT_EQ(record.p2, (Vec2{15, 0}));
  EXPECT_EQ(record.p3, (Vec2{5, 5}));
}

TEST(GeometryStoreStretch, DimensionSourceIsRewrittenWithItsPoints) {
  GeometryStore store;
  // The points are left at their defaults, because attaching the source replaces them with its
  // own.
  Vec2 p1, p2, p3;
  const std::uint64_t dim = store.addDimension(p1, p2, p3, {}, 1, 0.0, "Standard", "", {});
  // Groups 10, 13, 14, 15, 16, 11 at (10 + i, 20 + i): p1 = (11, 21), p2 = (12, 22).
  const auto source = test::dimensionPayload(1).source(CadSourceKind::kDimension);
  store.setCadSource(dim, source);
  ASSERT_EQ(store.findDimension(dim)->p2, (Vec2{12, 22}));
  // The window is half a unit wide on either side of (12, 22), so the neighbours at (11, 21) and
  // (13, 23) stay out.
  const auto window = box({11.5, 21.5}, {12.5, 22.5});
  const std::uint64_t stamp = store.revision;
  EXPECT_EQ(store.stretchEntity(dim, window, {10, 0}, false), 1);
  EXPECT_EQ(store.revision, stamp);
  EXPECT_EQ(store.cadSource(dim), source);
  ASSERT_EQ(store.stretchEntity(dim, window, {10, 0}, true), 1);
  // The real edit gives the dimension a new source object instead of changing the shared one,
  // which the test still holds.
  EXPECT_NE(store.cadSource(dim), source);
  const DimensionRecord record = *store.findDimension(dim);
  EXPECT_EQ(record.p1, (Vec2{11, 21}));
  EXPECT_EQ(record.p2, (Vec2{22, 22}));
  // This source point at (15, 25) lies outside the window, so the rewritten source has to carry it
  // over unchanged.
  EXPECT_EQ(record.sourcePoints[3], (Vec2{15, 25}));
}

}  // namespace
}  // namespace kv
