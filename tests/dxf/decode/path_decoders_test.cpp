// Polylines, multilines, circles, arcs, ellipses and splines, and their non-finite faults.
#include "dxf/decode/dxf_path_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/cad_source/curve_frame.h"
#include "core/cad_source/spatial_source.h"
#include "core/curve/nurbs_curve.h"
#include "tests/dxf/decode/decode_test_records.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using test::decodeOne;
using test::dxfRecord;
using test::geometryOf;

using kv::test::kPi;

// For results that went through trigonometry or a change of units. Where coordinates should come
// through unchanged, the tests compare with EXPECT_EQ instead.
void expectNear(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// The exact curve is kept as the drawing shows it, with the plane its source places it in, unless
// that plane is seen edge-on.
TEST(DecodeDxfCircle, FlattensAndKeepsTheFrameWithItsPlane) {
  const DecodedDxfEntity circle = decodeOne(dxfRecord("CIRCLE", {{10, "1"}, {20, "2"}, {40, "3"}}));
  const DxfPathGeometry& path = geometryOf<DxfPathGeometry>(circle);
  // 144 samples are one every 2.5 degrees, and the start is not repeated at the end; closed says
  // that the last point joins the first. Sample 36 is therefore at 90 degrees: (1, 2 + 3) = (1,
  // 5).
  ASSERT_EQ(path.points.size(), 144u);
  EXPECT_EQ(path.closed, 1);
  EXPECT_EQ(path.kind, 3);
  expectNear(path.points[0], {4, 2});
  expectNear(path.points[36], {1, 5});
  ASSERT_NE(path.source, nullptr);
  const std::optional<CurveFrame> frame = readCurveFrame(path.source.get());
  ASSERT_TRUE(frame.has_value());
  expectNear(frame->center, {1, 2});
  // The axis carries the radius as its length, so centre, axes and sweep are enough to give the
  // exact circle back.
  expectNear(frame->axisX, {3, 0});
  EXPECT_NEAR(frame->sweep, 2 * kPi, 1e-12);

  // Picks out the fields that describe the plane. Comparing the whole list afterwards also shows
  // what is not stored: the raised circle has no Normal, because it has the ordinary one, and the
  // mirrored circle has no Elevation or Thickness.
  const auto planeFields = [](const DxfPathGeometry& curve) {
    std::vector<SpatialSourceField> fields;
    for (SpatialSourceField& field : decodeCadSourceFields(curve.source.get())) {
      if (field.name == "Normal" || field.name == "Elevation" || field.name == "Thickness")
        fields.push_back(std::move(field));
    }
    return fields;
  };
  const DecodedDxfEntity raised =
      decodeOne(dxfRecord("CIRCLE", {{10, "1"}, {20, "2"}, {30, "5"}, {39, "0.5"}, {40, "3"}}));
  const DxfPathGeometry& lifted = geometryOf<DxfPathGeometry>(raised);
  ASSERT_NE(lifted.source, nullptr);
  // The height of 5 leaves the flat frame alone and appears in the Elevation field only.
  expectNear(readCurveFrame(lifted.source.get())->center, {1, 2});
  EXPECT_EQ(planeFields(lifted),
            (std::vector<SpatialSourceField>{{"Elevation", 1, {5.0}}, {"Thickness", 1, {0.5}}}));

  const DecodedDxfEntity mirrored =
      decodeOne(dxfRecord("CIRCLE", {{10, "1"}, {20, "2"}, {40, "3"}, {230, "-1"}}));
  const DxfPathGeometry& flipped = geometryOf<DxfPathGeometry>(mirrored);
  // An extrusion of (0, 0, -1) turns the x axis round and leaves y as it is. The centre (1, 2)
  // moves to (-1, 2) and the first sample from (4, 2) to (-4, 2). The frame below has to turn the
  // same way, or curve and points would part.
  expectNear(flipped.points.at(0), {-4, 2});
  ASSERT_NE(flipped.source, nullptr);
  const std::optional<CurveFrame> seen = readCurveFrame(flipped.source.get());
  expectNear(seen->center, {-1, 2});
  expectNear(seen->axisX, {-3, 0});
  expectNear(seen->axisY, {0, 3});
  EXPECT_EQ(planeFields(flipped), (std::vector<SpatialSourceField>{{"Normal", 3, {0, 0, -1}}}));

  const DecodedDxfEntity edgeOn =
      decodeOne(dxfRecord("CIRCLE", {{10, "1"}, {20, "2"}, {40, "3"}, {210, "1"}, {230, "0"}}));
  // Seen along its plane the circle is a line, which has no circular frame to store. The entity
  // still decodes to a path; only the source is absent.
  EXPECT_EQ(geometryOf<DxfPathGeometry>(edgeOn).source, nullptr);
}

// Circles share their sample angles; each one's points are still exactly the centre plus the
// radius along each angle, mirrored ones too.
TEST(DecodeDxfCircle, SamplesEveryCircleExactlyAtTheSameAngles) {
  struct Case {
    const char* name;
    const char* x;
    const char* y;
    const char* radius;
    const char* normalZ;
    Vec2 centre;
    double radiusValue;
    bool mirrored;
  };
  // The far centre makes the sum round coarsely and the tiny radius makes the added part small.
  // Both would show a decoder that scaled or shifted ready-made points in a different order of
  // operations.
  const Case cases[] = {{"plain", "1", "2", "3", "1", {1, 2}, 3, false},
                        {"far", "-1000000", "0.125", "7.3", "1", {-1000000, 0.125}, 7.3, false},
                        {"tiny", "5", "-5", "0.0001", "1", {5, -5}, 0.0001, false},
                        {"mirrored", "1", "2", "3", "-1", {1, 2}, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity circle =
        decodeOne(dxfRecord("CIRCLE", {{10, c.x}, {20, c.y}, {40, c.radius}, {230, c.normalZ}}));
    const DxfPathGeometry& path = geometryOf<DxfPathGeometry>(circle);
    ASSERT_EQ(path.points.size(), 144u);
    for (std::size_t i = 0; i < path.points.size(); ++i) {
      // The comparison below is exact to the last bit, so the order of these operations matters.
      // Writing the angle as i times a ready-made step could round differently and fail the test
      // without any change in the decoder.
      const double a = static_cast<double>(i) * (2.0 * kPi) / 144.0 + 0.0;
      const double ocsX = c.centre.x + c.radiusValue * std::cos(a);
      // Negating a double is exact, so a mirrored circle can be held to the same strict
      // comparison. The sign is applied to the finished sum of centre and offset.
      EXPECT_EQ(path.points[i].x, c.mirrored ? -ocsX : ocsX) << i;
      EXPECT_EQ(path.points[i].y, c.centre.y + c.radiusValue * std::sin(a)) << i;
    }
  }
}

TEST(DecodeDxfArc, SweepsCounterClockwiseThroughZero) {
  const DecodedDxfEntity arc = decodeOne(dxfRecord("ARC", {{40, "1"}, {50, "350"}, {51, "10"}}));
  const DxfPathGeometry& path = geometryOf<DxfPathGeometry>(arc);
  // The end angle is below the start, so the sweep goes on through zero: 10 - 350 + 360 = 20
  // degrees. At 2.5 degrees a step that would be 8 segments, but the arc gets 24, hence 25 points
  // with both ends included.
  ASSERT_EQ(path.points.size(), 25u);
  EXPECT_EQ(path.closed, 0);
  // 350 degrees is the same direction as -10 degrees, which is -pi/18.
  expectNear(path.points.front(), {std::cos(-kPi / 18), std::sin(-kPi / 18)});
  expectNear(path.points.back(), {std::cos(kPi / 18), std::sin(kPi / 18)});
}

TEST(DecodeDxfLwpolyline, FlattensBulgesAndKeepsWorldVertices) {
  const DecodedDxfEntity bulged = decodeOne(dxfRecord(
      "LWPOLYLINE",
      {{43, "0.5"}, {10, "0"}, {20, "0"}, {42, "0.5"}, {40, "-1"}, {10, "10"}, {20, "0"}}));
  const DxfPathGeometry& arc = geometryOf<DxfPathGeometry>(bulged);
  EXPECT_EQ(arc.kind, 2);
  // A bulge is the tangent of a quarter of the arc's angle, so 0.5 means 4 x atan(0.5), about
  // 106.3 degrees. Steps of 2.5 degrees need 43 segments and so 44 points.
  ASSERT_EQ(arc.points.size(), 44u);
  expectNear(arc.points.front(), {0, 0});
  expectNear(arc.points.back(), {10, 0});
  ASSERT_EQ(arc.vertices.size(), 2u);
  EXPECT_EQ(arc.vertices[0].bulge, 0.5);
  // The vertex gives its start width as -1, which is kept as 1. It gives no end width, so the 0.5
  // of group 43 for the whole polyline is used there.
  EXPECT_EQ(arc.vertices[0].startWidth, 1.0);
  EXPECT_EQ(arc.vertices[0].endWidth, 0.5);
  EXPECT_EQ(arc.vertices[1].point, (Vec2{10, 0}));

  const DecodedDxfEntity square = decodeOne(dxfRecord("LWPOLYLINE", {{70, "1"},
                                                                     {10, "0"},
                                                                     {20, "0"},
                                                                     {10, "1"},
                                                                     {20, "0"},
                                                                     {10, "1"},
                                                                     {20, "1"},
                                                                     {10, "0"},
                                                                     {20, "1"}}));
  const DxfPathGeometry& closed = geometryOf<DxfPathGeometry>(square);
  EXPECT_EQ(closed.closed, 1);
  // A closed polyline repeats its first point at the end and sets closed as well. Circles do not
  // repeat it, so code that walks the points must not assume one form for both.
  EXPECT_EQ(closed.points, (std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));

  const DecodedDxfEntity single = decodeOne(dxfRecord("LWPOLYLINE", {{10, "3"}, {20, "4"}}));
  // A single vertex is still accepted and gives a path of one point.
  EXPECT_EQ(geometryOf<DxfPathGeometry>(single).points, (std::vector<Vec2>{{3, 4}}));

  const DecodedDxfEntity mirrored =
      decodeOne(dxfRecord("LWPOLYLINE", {{230, "-1"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"}}));
  const DxfPathGeometry& flipped = geometryOf<DxfPathGeometry>(mirrored);
  EXPECT_EQ(flipped.points, (std::vector<Vec2>{{-1, 2}, {-3, 4}}));
  // The mirrored polyline has its points turned over but keeps no vertex list, so anything that
  // needs bulges or widths must cope with an empty one.
  EXPECT_TRUE(flipped.vertices.empty());

  // A vertex begins at its group 10. The 20 before it belongs to no vertex, and the 10 that
  // follows has no 20 of its own, so no usable vertex remains.
  const DecodedDxfEntity empty = decodeOne(dxfRecord("LWPOLYLINE", {{20, "1"}, {10, "1"}}));
  EXPECT_EQ(empty.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(empty.message, "Invalid LWPOLYLINE geometry");
}

TEST(DecodeDxfPolyline, ReadsTheWholeRun) {
  // Builds one run that differs only in the flags of its header. The vertices are records of their
  // own up to SEQEND, so the whole run goes through decodeModelSpace and comes back as the first
  // entity.
  const auto polyline = [](const char* flags) {
    return std::vector<DxfRecord>{
        dxfRecord("POLYLINE", {{70, flags}}), dxfRecord("VERTEX", {{10, "0"}, {20, "0"}}),
        dxfRecord("VERTEX", {{10, "4"}, {20, "0"}, {42, "1"}}),
        dxfRecord("VERTEX", {{10, "4"}, {20, "4"}}), dxfRecord("SEQEND", {})};
  };
  const DecodedDxfEntity flat = test::decodeModelSpace(polyline("0")).at(0);
  const DxfPathGeometry& path = geometryOf<DxfPathGeometry>(flat);
  EXPECT_EQ(path.kind, 2);
  EXPECT_TRUE(path.vertices.empty());
  // A half circle between the second and third vertex.
  EXPECT_GT(path.points.size(), 3u);
  // A bulge of 1 is 4 x atan(1) = 180 degrees. The flattened arc from (4, 0) still has to end at
  // the vertex (4, 4).
  expectNear(path.points.back(), {4, 4});

  const DecodedDxfEntity spatial = test::decodeModelSpace(polyline("8")).at(0);
  // Flag 8 makes it a 3D polyline. The bulge on its second vertex is then ignored and the three
  // vertices are joined by straight lines.
  EXPECT_EQ(geometryOf<DxfPathGeometry>(spatial).points,
            (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 4}}));

  // Meshes have decoders of their own, which refuse these vertices as no mesh.
  EXPECT_EQ(test::decodeModelSpace(polyline("16")).at(0).message,
            "POLYLINE polygon mesh of 0 x 0 vertices holds 3");
  EXPECT_EQ(test::decodeModelSpace(polyline("64")).at(0).message,
            "POLYLINE polyface mesh has no face");
  const DecodedDxfEntity bare =
      test::decodeModelSpace({dxfRecord("POLYLINE", {}), dxfRecord("SEQEND", {})}).at(0);
  // A header followed at once by SEQEND has no vertex at all and is refused with a message instead
  // of giving an empty path.
  EXPECT_EQ(bare.message, "POLYLINE contains no usable path");
}

TEST(DecodeDxfMline, OffsetsEachElementAlongTheMiter) {
  // Group 74 says how many 41 values follow for an element. The first is its offset along the
  // miter in 13 and 23, and the rest must be stepped over: the 9 belongs to the first element and
  // must not become the offset of the second.
  const DecodedDxfEntity mline = decodeOne(dxfRecord("MLINE", {{71, "2"},
                                                               {11, "0"},
                                                               {21, "0"},
                                                               {13, "0"},
                                                               {23, "1"},
                                                               {74, "2"},
                                                               {41, "0.5"},
                                                               {41, "9"},
                                                               {74, "1"},
                                                               {41, "-0.5"},
                                                               {11, "10"},
                                                               {21, "0"},
                                                               {13, "0"},
                                                               {23, "1"},
                                                               {74, "1"},
                                                               {41, "0.5"},
                                                               {74, "1"},
                                                               {41, "-0.5"}}));
  const DxfMultilineGeometry& multiline = geometryOf<DxfMultilineGeometry>(mline);
  // The closed flag comes from the 2 in group 71. The element paths do not repeat their first
  // point.
  EXPECT_EQ(multiline.closed, 1);
  EXPECT_EQ(multiline.kind, 2);
  // Each point is the vertex plus the miter times the offset: (10, 0) + 0.5 x (0, 1) = (10, 0.5).
  // The inner lists are one per element, not one per vertex.
  EXPECT_EQ(multiline.paths,
            (std::vector<std::vector<Vec2>>{{{0, 0.5}, {10, 0.5}}, {{0, -0.5}, {10, -0.5}}}));

  // One vertex gives each element a single point, which is no line to draw.
  const DecodedDxfEntity lone = decodeOne(dxfRecord("MLINE", {{11, "0"}, {74, "1"}, {41, "1"}}));
  EXPECT_EQ(lone.message, "MLINE has no recoverable element paths");
}

TEST(DecodeDxfEllipse, ConvertsToExactNurbsOrRefuses) {
  const DecodedDxfEntity full =
      decodeOne(dxfRecord("ELLIPSE", {{10, "1"}, {20, "1"}, {11, "2"}, {21, "0"}, {40, "0.5"}}));
  const DxfPathGeometry& path = geometryOf<DxfPathGeometry>(full);
  EXPECT_EQ(full.status, DecodedDxfStatus::kGeometry);
  EXPECT_EQ(path.closed, 1);
  ASSERT_TRUE(path.nurbs.has_value());
  EXPECT_EQ(path.nurbs->degree, 2u);
  // With no start or end parameter the ellipse is complete and begins at the end of its major
  // axis: (1 + 2, 1). The minor axis has half that length and stands at a right angle to it, which
  // gives the (0, 1) checked below.
  expectNear(path.points.front(), {3, 1});
  const std::optional<CurveFrame> frame = readCurveFrame(path.source.get());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->isEllipse, 1);
  expectNear(frame->axisY, {0, 1});

  // Out of the drawing's plane the drawing shows the ellipse from above: centre and major axis as
  // they are, the minor axis turned about the extrusion and foreshortened.
  const DecodedDxfEntity tilted = decodeOne(dxfRecord("ELLIPSE", {{10, "1"},
                                                                  {20, "2"},
                                                                  {30, "3"},
                                                                  {11, "2"},
                                                                  {21, "0"},
                                                                  {31, "0"},
                                                                  {40, "0.5"},
                                                                  {220, "-1"},
                                                                  {230, "1"}}));
  ASSERT_EQ(tilted.status, DecodedDxfStatus::kGeometry) << tilted.message;
  const DxfPathGeometry& seen = geometryOf<DxfPathGeometry>(tilted);
  ASSERT_TRUE(seen.nurbs.has_value());
  // The unit normal is (0, -1, 1) / sqrt(2). Its cross product with half the major axis, (1, 0,
  // 0), is (0, 1, 1) / sqrt(2), and from above only its y of sqrt(0.5) is seen. Parameter 0.25 is
  // a quarter turn, so the curve is at the centre plus that minor axis.
  expectNear(evaluateNurbs(*seen.nurbs, 0.25), {1, 2 + std::sqrt(0.5)});
  const std::optional<CurveFrame> tiltedFrame = readCurveFrame(seen.source.get());
  ASSERT_TRUE(tiltedFrame.has_value());
  expectNear(tiltedFrame->center, {1, 2});
  expectNear(tiltedFrame->axisX, {2, 0});
  expectNear(tiltedFrame->axisY, {0, std::sqrt(0.5)});
  std::vector<SpatialSourceField> plane;
  for (SpatialSourceField& field : decodeCadSourceFields(seen.source.get())) {
    if (field.name == "Normal" || field.name == "Elevation") plane.push_back(std::move(field));
  }
  ASSERT_EQ(plane.size(), 2u);
  // The normal is stored as the file gives it, not brought to unit length. The elevation below is
  // measured along the unit normal, so the two cannot simply be multiplied to find the plane.
  EXPECT_EQ(plane[0], (SpatialSourceField{"Normal", 3, {0, -1, 1}}));
  // The elevation is the centre (1, 2, 3) projected on the unit normal: (-2 + 3) / sqrt(2), about
  // 0.707. It is not the centre's z of 3.
  EXPECT_NEAR(plane[1].values.at(0), (-2 + 3) * std::sqrt(0.5), 1e-12);

  struct Case {
    const char* name;
    std::vector<std::pair<std::int32_t, std::string>> groups;
    const char* message;
  };
  const Case refusals[] = {
      {"ratio above 1",
       {{40, "1.5"}},
       "ELLIPSE exact NURBS conversion failed: invalid_ellipse_axis_or_ratio"},
      {"edge-on",
       {{210, "1"}, {230, "0"}},
       "ELLIPSE not representable in the planar native SPLINE domain"},
      {"nan centre",
       {{10, "nan"}},
       "ELLIPSE exact NURBS conversion failed: nonfinite_ellipse_field"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    DxfRecord record = dxfRecord("ELLIPSE", {{11, "2"}, {21, "0"}});
    // Inserting at the front reverses the groups of a case. That does no harm here because no code
    // occurs twice within a record.
    for (const auto& [code, value] : c.groups)
      record.groups.insert(record.groups.begin(), {code, value});
    const DecodedDxfEntity result = decodeOne(record);
    EXPECT_EQ(result.status, DecodedDxfStatus::kUnsupported);
    // A centre that is not a number is refused by the ellipse conversion itself, with its own
    // reason. The status is therefore kUnsupported and not the kQuarantined that other curves get
    // in the test further down.
    EXPECT_EQ(result.message, c.message);
  }
}

TEST(DecodeDxfSpline, KeepsExactDataOrSamplesOrGoesThroughTheFitPoints) {
  const DecodedDxfEntity exact = decodeOne(dxfRecord("SPLINE", {{71, "1"},
                                                                {40, "0"},
                                                                {40, "0"},
                                                                {40, "1"},
                                                                {40, "1"},
                                                                {10, "0"},
                                                                {20, "0"},
                                                                {10, "2"},
                                                                {20, "2"}}));
  const DxfPathGeometry& line = geometryOf<DxfPathGeometry>(exact);
  // Degree 1 with two control points needs 2 + 1 + 1 = 4 knots, and four are given, so the data is
  // kept exactly. The file gives no weights, and each control point gets a weight of 1.
  ASSERT_TRUE(line.nurbs.has_value());
  EXPECT_EQ(line.nurbs->weights, (std::vector<double>{1, 1}));
  expectNear(line.points.back(), {2, 2});

  // Four control points want eight knots; without them the net is sampled.
  const DecodedDxfEntity sampled = decodeOne(dxfRecord("SPLINE", {{70, "1"},
                                                                  {10, "0"},
                                                                  {20, "0"},
                                                                  {10, "1"},
                                                                  {20, "1"},
                                                                  {10, "2"},
                                                                  {20, "1"},
                                                                  {10, "3"},
                                                                  {20, "0"}}));
  const DxfPathGeometry& curve = geometryOf<DxfPathGeometry>(sampled);
  EXPECT_FALSE(curve.nurbs.has_value());
  // Without a degree the spline counts as cubic, hence 4 + 3 + 1 = 8 knots. The sampled curve has
  // 96 segments, so 97 points, and reaches the first and the last control point.
  EXPECT_EQ(curve.points.size(), 97u);
  // The flag in group 70 alone sets this: the curve's ends at (0, 0) and (3, 0) do not meet.
  EXPECT_EQ(curve.closed, 1);
  EXPECT_FALSE(sampled.approximated);
  EXPECT_TRUE(sampled.message.empty());
  expectNear(curve.points.front(), {0, 0});
  expectNear(curve.points.back(), {3, 0});

  // Too short a control net leaves the fit points, which give the curve through them: exact
  // data in millimetres, tangents as directions.
  const DecodedDxfEntity fitted = decodeOne(dxfRecord("SPLINE", {{10, "0"},
                                                                 {20, "0"},
                                                                 {10, "1"},
                                                                 {20, "1"},
                                                                 {12, "0"},
                                                                 {22, "3"},
                                                                 {11, "0"},
                                                                 {21, "0"},
                                                                 {11, "5"},
                                                                 {21, "5"},
                                                                 {11, "9"},
                                                                 {21, "0"}}),
                                            10.0);
  EXPECT_EQ(fitted.status, DecodedDxfStatus::kGeometry);
  EXPECT_FALSE(fitted.approximated);
  EXPECT_TRUE(fitted.message.empty());
  const DxfPathGeometry& through = geometryOf<DxfPathGeometry>(fitted);
  ASSERT_TRUE(through.nurbs.has_value());
  EXPECT_EQ(through.nurbs->degree, 3u);  // three points and the start tangent
  // It leaves straight up, as the tangent says: along its first leg of control points.
  const Vec2 leg = through.nurbs->controlPoints[1] - through.nurbs->controlPoints[0];
  // The tangent (0, 3) gives a direction only. The factor of 10 applies to the fit points, so the
  // last one, (9, 0), is found at (90, 0).
  EXPECT_NEAR(leg.x, 0.0, 1e-9);
  EXPECT_GT(leg.y, 0.0);
  expectNear(through.points.front(), {0, 0});
  expectNear(through.points.back(), {90, 0});
  // The samples need not fall on the fit point itself, so one within 1 mm is enough to show that
  // the curve passes there.
  const auto passesNear = [&](Vec2 p) {
    return std::any_of(through.points.begin(), through.points.end(),
                       [&](Vec2 q) { return std::hypot(q.x - p.x, q.y - p.y) < 1.0; });
  };
  EXPECT_TRUE(passesNear({50, 50}));

  // Only where no curve goes through them do the fit points stay a polyline.
  const DecodedDxfEntity point =
      decodeOne(dxfRecord("SPLINE", {{11, "3"}, {21, "3"}, {11, "3"}, {21, "3"}}));
  EXPECT_EQ(point.status, DecodedDxfStatus::kGeometry);
  // This is the only result in the test that is marked as approximated. Two equal fit points give
  // no direction for a curve, so they are kept as they are, both of them.
  EXPECT_TRUE(point.approximated);
  EXPECT_EQ(point.message, "SPLINE lacked a complete control net; fit-point approximation used");
  EXPECT_EQ(geometryOf<DxfPathGeometry>(point).points, (std::vector<Vec2>{{3, 3}, {3, 3}}));
  EXPECT_FALSE(geometryOf<DxfPathGeometry>(point).nurbs.has_value());

  // One fit point is too few even for a polyline, so nothing is left to fall back on.
  const DecodedDxfEntity nothing = decodeOne(dxfRecord("SPLINE", {{11, "1"}, {21, "1"}}));
  EXPECT_EQ(nothing.status, DecodedDxfStatus::kUnsupported);
  EXPECT_EQ(nothing.message, "SPLINE has no usable control/fit geometry");
}

// Non-finite numbers never reach a loop or the store: the run is quarantined instead.
TEST(DecodeDxfPaths, QuarantinesNonFiniteNumbers) {
  struct Case {
    const char* name;
    DxfRecord record;
    const char* message;
  };
  // The scaled radius is finite in the file and overflows only when it is multiplied by the 10
  // passed to decodeOne below. The check must therefore look at the value after scaling. The
  // message still names the group the number came from.
  const Case cases[] = {
      {"circle radius", dxfRecord("CIRCLE", {{40, "nan"}}), "non-finite number in DXF group 40"},
      {"arc end", dxfRecord("ARC", {{40, "1"}, {51, "-inf"}}), "non-finite number in DXF group 51"},
      {"bulge", dxfRecord("LWPOLYLINE", {{10, "0"}, {20, "0"}, {42, "inf"}, {10, "1"}, {20, "0"}}),
       "non-finite number in DXF group 42"},
      {"scaled radius", dxfRecord("CIRCLE", {{40, "1e308"}}), "non-finite number in DXF group 40"},
      {"multiline offset", dxfRecord("MLINE", {{11, "0"}, {74, "1"}, {41, "nan"}}),
       "non-finite number in DXF group 41"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedDxfEntity result = decodeOne(c.record, 10.0);
    EXPECT_EQ(result.status, DecodedDxfStatus::kQuarantined);
    EXPECT_EQ(result.message, c.message);
  }
}

// Sweeps and degrees from the file bound the work of one run.
TEST(DecodeDxfPaths, BoundsTheWorkOfHugeSweepsAndDegrees) {
  const DecodedDxfEntity longArc = decodeOne(dxfRecord("ARC", {{40, "1"}, {51, "1e12"}}));
  // At 2.5 degrees a step the sweep of 1e12 degrees would need 4e11 segments. It is cut off at
  // 65536, which makes 65537 points.
  EXPECT_EQ(geometryOf<DxfPathGeometry>(longArc).points.size(), 65537u);

  // The end angle of 0 lies below the start, so whole turns have to be added. Adding 360 to a
  // number near 1e300 changes nothing, and a loop doing so would not end. The sweep must be
  // reduced by a remainder instead, which leaves at most one turn: between 24 and 144 segments.
  const DecodedDxfEntity backwards = decodeOne(dxfRecord("ARC", {{40, "1"}, {50, "1e300"}}));
  const DxfPathGeometry& reduced = geometryOf<DxfPathGeometry>(backwards);
  EXPECT_GE(reduced.points.size(), 25u);
  EXPECT_LE(reduced.points.size(), 145u);

  // De Boor costs the degree squared per sample: a net this steep counts as none at all.
  DxfRecord steep = dxfRecord("SPLINE", {{71, "1000"}});
  // 1001 control points are just enough for degree 1000, so it is the degree that causes the
  // refusal and not a lack of points. There are no fit points either, so no other way to draw the
  // curve is left.
  for (int i = 0; i <= 1000; ++i) {
    steep.groups.push_back({10, std::to_string(i)});
    steep.groups.push_back({20, std::to_string(i % 2)});
  }
  EXPECT_EQ(decodeOne(steep).message, "SPLINE has no usable control/fit geometry");
  // The first group is the degree given above. At 100000 the same net is also far too short for
  // its degree, and the result is the same message.
  steep.groups[0].value = "100000";
  EXPECT_EQ(decodeOne(steep).message, "SPLINE has no usable control/fit geometry");
}

}  // namespace
}  // namespace kv
