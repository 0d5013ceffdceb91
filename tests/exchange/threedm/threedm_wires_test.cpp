// NURBS evaluation, mesh topology and the 3D wires the projections collect.
#include <gtest/gtest.h>

#include <cmath>

#include "exchange/threedm/threedm_mesh_topology.h"
#include "exchange/threedm/threedm_nurbs.h"
#include "exchange/threedm/threedm_wires.h"
#include "tests/exchange/threedm/threedm_fixtures.h"

namespace kv {
namespace {

// Checks curve and surface evaluation, the merging of mesh corners into shared vertices and edges,
// and the wires drawn from meshes, curves and breps. Inputs come from the fixtures or are small
// shapes typed in place, so the expected numbers can be worked out by hand. The mesh tests build
// on one another: topology numbers the edges and records the faces at each, and the crease wires
// are chosen from those edges by face count and angle. Each test builds its own data, so they can
// run in any order.
double length(Vec3 v) {
  return std::sqrt(dot(v, v));
}

TEST(ThreeDmNurbs, RationalCircleSamplesLieOnTheCircle) {
  const ThreeDmCurve circle = test::circleCurve(5.0);
  const auto samples = sampleThreeDmCurve(circle, ThreeDmOptions{});
  // 65 points bound 64 equal steps, both ends included, so index 16 below lies at 16/64 of the
  // domain.
  ASSERT_EQ(samples.size(), 65u);
  for (Vec3 p : samples)
    EXPECT_NEAR(length(p), 5.0, 1e-9);
  EXPECT_NEAR(samples.front().x, 5.0, 1e-12);
  EXPECT_NEAR(samples[16].y, 5.0, 1e-12);  // A quarter of the way: the top of the circle.
}

TEST(ThreeDmNurbs, FewerThanEightSamplesCountAsEight) {
  ThreeDmOptions options;
  options.curveSamples = 3;
  EXPECT_EQ(sampleThreeDmCurve(test::circleCurve(1.0), options).size(), 9u);
}

TEST(ThreeDmNurbs, InconsistentDataEvaluatesToNothing) {
  struct Case {
    const char* name;
    void (*spoil)(ThreeDmNurbsCurve&);
  };
  const Case cases[] = {
      {"knot missing", [](ThreeDmNurbsCurve& c) { c.knots.pop_back(); }},
      {"weight missing", [](ThreeDmNurbsCurve& c) { c.weights.pop_back(); }},
      {"zero weight", [](ThreeDmNurbsCurve& c) { c.weights.assign(c.weights.size(), 0.0); }},
      {"order above the points", [](ThreeDmNurbsCurve& c) { c.order = 12; }},
      {"empty domain", [](ThreeDmNurbsCurve& c) { c.knots.assign(c.knots.size(), 1.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh curve for every case keeps one case's damage out of the next.
    ThreeDmCurve curve = test::circleCurve(1.0);
    c.spoil(curve.nurbs);
    EXPECT_FALSE(evaluateThreeDmCurve(curve.nurbs, 0.5));
  }
  // The curve is intact here and only the parameter is bad. Comparisons with NaN are false, so a
  // plain range check can let it through.
  EXPECT_FALSE(evaluateThreeDmCurve(test::circleCurve(1.0).nurbs, NAN));
}

TEST(ThreeDmNurbs, IsoCurvesOfABilinearPatchAreExactPolylines) {
  ThreeDmNurbsSurface patch;
  patch.orderU = patch.orderV = 2;
  patch.countU = patch.countV = 2;
  // V runs fastest: the first two points share u = 0 and differ in y, the last two share u = 1.
  patch.points = {{0, 0, 0}, {0, 2, 0}, {4, 0, 1}, {4, 2, 1}};
  patch.weights = {1, 1, 1, 1};
  // Each direction has order + count - 2 = 2 knots, without the extra end knot at either side that
  // some textbooks add.
  patch.knotsU = {0, 1};
  patch.knotsV = {0, 1};
  patch.domainU[1] = patch.domainV[1] = 1.0;
  // Direction 0 runs along u with v held at 0.5, so y is halfway between 0 and 2, and the two ends
  // keep x and z of their rows.
  const ThreeDmCurve alongU = threeDmIsoCurve(patch, 0, 0.5);
  ASSERT_EQ(alongU.polyline.size(), 2u);
  EXPECT_EQ(alongU.polyline[0], (Vec3{0, 1, 0}));
  EXPECT_EQ(alongU.polyline[1], (Vec3{4, 1, 1}));
  // At u = 0.25 x is a quarter of 4 and z a quarter of 1; v = 0.5 gives y = 1.
  const auto mid = evaluateThreeDmSurface(patch, 0.25, 0.5);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(mid->x, 1.0, 1e-12);
  EXPECT_NEAR(mid->y, 1.0, 1e-12);
  EXPECT_NEAR(mid->z, 0.25, 1e-12);
}

TEST(ThreeDmMeshTopology, MergesIdenticalVerticesAndOrdersEdgesByFirstUse) {
  const ThreeDmMeshTopology topology = buildThreeDmMeshTopology(test::cubeMesh());
  ASSERT_TRUE(topology.valid);
  EXPECT_EQ(topology.vertices.size(), 8u);
  EXPECT_EQ(topology.edges.size(), 18u);  // 12 cube edges and one diagonal per side.
  // The cube is closed: 12 triangles have 36 sides, which pair up on 18 edges.
  for (const auto& edge : topology.edges)
    EXPECT_EQ(edge.faces.size(), 2u);
  // The first triangle's sides come first, in its vertex order.
  EXPECT_EQ(topology.vertices[topology.edges[0].from], (Vec3{0, 0, 0}));
  EXPECT_EQ(topology.vertices[topology.edges[0].to], (Vec3{0, 1, 0}));
}

// Three coplanar triangles on one edge: the edge counts all three and keeps the first two, and
// as it does not join exactly two faces it is a wire although no crease is there.
TEST(ThreeDmMeshTopology, EdgeOfThreeFacesCountsThemAndIsAWire) {
  ThreeDmMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, -1, 0}};
  // A triangle repeats its third index as the fourth. The last face runs from 1 to 0, so the
  // shared edge must match in either direction; all three normals point along +z.
  mesh.faces = {{0, 1, 2, 2}, {0, 1, 3, 3}, {1, 0, 4, 4}};
  const ThreeDmMeshTopology topology = buildThreeDmMeshTopology(mesh);
  ASSERT_TRUE(topology.valid);
  const auto& shared = topology.edges[0];
  EXPECT_EQ(shared.faces.size(), 3u);
  EXPECT_EQ(shared.faces[0], 0u);
  EXPECT_EQ(shared.faces[1], 1u);
  std::vector<ThreeDmWire> wires;
  appendMeshCreaseWires(wires, mesh, 30.0);
  ASSERT_FALSE(wires.empty());
  EXPECT_EQ(wires[0].points, (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}));
}

// Three quads over five vertices use all ten pairs of them, more edges than vertices and faces
// together: the edge lookup outgrows the room it started with and keeps every edge's number.
TEST(ThreeDmMeshTopology, DenseQuadsKeepEveryEdgeInFirstUseOrder) {
  ThreeDmMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 1}};
  // The quads have 12 sides, but the pair 1-2 occurs in all three, once as 1-2 and twice as 2-1,
  // which leaves 10 edges against 5 + 3 = 8 vertices and faces.
  mesh.faces = {{0, 1, 2, 3}, {0, 2, 1, 4}, {1, 3, 4, 2}};
  const ThreeDmMeshTopology topology = buildThreeDmMeshTopology(mesh);
  ASSERT_TRUE(topology.valid);
  struct Expected {
    // The lower vertex index comes first, so side 3-0 is listed as 0, 3. Where faces is 1,
    // secondFace is a filler that is not compared.
    std::uint32_t from, to, faces, firstFace, secondFace;
  };
  const Expected expected[] = {{0, 1, 1, 0, 0}, {1, 2, 3, 0, 1}, {2, 3, 1, 0, 0}, {0, 3, 1, 0, 0},
                               {0, 2, 1, 1, 0}, {1, 4, 1, 1, 0}, {0, 4, 1, 1, 0}, {1, 3, 1, 2, 0},
                               {3, 4, 1, 2, 0}, {2, 4, 1, 2, 0}};
  ASSERT_EQ(topology.edges.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& edge = topology.edges[i];
    EXPECT_EQ(edge.from, expected[i].from);
    EXPECT_EQ(edge.to, expected[i].to);
    ASSERT_EQ(edge.faces.size(), expected[i].faces);
    EXPECT_EQ(edge.faces[0], expected[i].firstFace);
    if (expected[i].faces > 1) {
      EXPECT_EQ(edge.faces[1], expected[i].secondFace);
    }
  }
}

TEST(ThreeDmMeshTopology, FaceNamingAMissingVertexMakesTopologyInvalid) {
  ThreeDmMesh mesh = test::cubeMesh();
  mesh.faces.back()[1] = 999;
  EXPECT_FALSE(buildThreeDmMeshTopology(mesh).valid);
  std::vector<ThreeDmWire> wires;
  EXPECT_EQ(appendMeshCreaseWires(wires, mesh, 30.0), 0u);
}

TEST(ThreeDmWires, CubeCreasesAtThirtyDegreesAreItsTwelveEdges) {
  std::vector<ThreeDmWire> wires;
  // Cube sides meet at 90 degrees, above the limit of 30, while the two triangles beside a
  // diagonal are coplanar and give no wire.
  EXPECT_EQ(appendMeshCreaseWires(wires, test::cubeMesh(), 30.0), 12u);
  ASSERT_EQ(wires.size(), 12u);
  for (const ThreeDmWire& wire : wires) {
    ASSERT_EQ(wire.points.size(), 2u);
    EXPECT_FALSE(wire.closed);
    // Cube edges are axis-aligned with length 1; a diagonal would be longer.
    EXPECT_DOUBLE_EQ(length(wire.points[1] - wire.points[0]), 1.0);
  }
}

TEST(ThreeDmWires, OpenMeshGivesItsBoundaryEdges) {
  ThreeDmMesh square;
  square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  square.faces = {{0, 1, 2, 2}, {0, 2, 3, 3}};
  std::vector<ThreeDmWire> wires;
  // Of the five edges, the diagonal 0-2 joins two coplanar faces and is left out; the other four
  // have one face each and count whatever the angle.
  EXPECT_EQ(appendMeshCreaseWires(wires, square, 30.0), 4u);
}

TEST(ThreeDmWires, FaceNormal) {
  ThreeDmMesh mesh;
  mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {4, 0, 0}};
  mesh.faces = {{0, 1, 2, 2}, {0, 1, 3, 3}};
  // The cross product of (2, 0, 0) and (0, 3, 0) is (0, 0, 6), so the result is scaled to unit
  // length.
  EXPECT_EQ(meshFaceNormal(mesh, 0), (Vec3{0, 0, 1}));
  EXPECT_EQ(meshFaceNormal(mesh, 1), (Vec3{}));  // Degenerate: all three on one line.
  EXPECT_EQ(meshFaceNormal(mesh, 2), (Vec3{}));  // Out of range.
}

TEST(ThreeDmWires, CurveWiresKeepFinitePolylinePointsOrSamples) {
  std::vector<ThreeDmWire> wires;
  ThreeDmOptions options;
  EXPECT_TRUE(appendCurveWire(
      wires, test::polylineCurve({{0, 0, 0}, {NAN, 0, 0}, {1, 1, 1}}, false), options));
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(wires[0].points.size(), 2u);
  // Dropping the NaN point leaves a single point, too few for a wire. Nothing is appended, which
  // is why the circle below lands at index 1.
  EXPECT_FALSE(
      appendCurveWire(wires, test::polylineCurve({{0, 0, 0}, {NAN, 0, 0}}, false), options));
  ThreeDmBrep brep;
  // The default-made third edge has no geometry: it is skipped without stopping the others, hence
  // a count of 2.
  brep.edges = {test::circleCurve(1.0), test::polylineCurve({{0, 0, 0}, {1, 0, 0}}, false),
                ThreeDmCurve{}};
  EXPECT_EQ(appendBrepEdgeWires(wires, brep, options), 2u);
  EXPECT_TRUE(wires[1].closed);
  EXPECT_EQ(wires[1].points.size(), 65u);
}

}  // namespace
}  // namespace kv
