// MAKE2D of 3DM models: mesh wires and faces, BRep face meshes and edges, sampled surfaces,
// instance references with their limits, and whole files through the bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "document/document.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_import.h"
#include "exchange/threedm/threedm_make2d.h"
#include "tests/exchange/threedm/threedm_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::object;
using test::threeDmId;

// The unit cube as one closed mesh: 8 shared corners, 12 outward triangles.
ThreeDmMesh closedCube() {
  // Triangles share corner indices here, unlike in test::cubeMesh(), so each edge belongs to
  // exactly two triangles. Corners 0 to 3 are the bottom and 4 to 7 lie above them; the quad {0,
  // 3, 2, 1} runs so that its normal points down, out of the cube.
  ThreeDmMesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const std::uint32_t quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                     {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& q : quads) {
    mesh.faces.push_back({q[0], q[1], q[2], q[2]});
    mesh.faces.push_back({q[0], q[2], q[3], q[3]});
  }
  return mesh;
}

// A bilinear patch over [0, 1] x [0, 1] in the plane z = 0.
ThreeDmNurbsSurface flatPatch() {
  // Order 2 with 2 points takes 2 + 2 - 2 = 2 knots in each direction, the same count rule as in
  // circleCurve(). Tests break a copy of this patch one field at a time.
  ThreeDmNurbsSurface s;
  s.orderU = s.orderV = 2;
  s.countU = s.countV = 2;
  s.points = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
  s.weights = {1, 1, 1, 1};
  s.knotsU = {0, 1};
  s.knotsV = {0, 1};
  s.domainU[1] = s.domainV[1] = 1;
  return s;
}

// Members are named by id alone and need not exist in the model, which lets a test leave one out.
ThreeDmInstanceDefinition definition(int id, std::vector<int> members) {
  ThreeDmInstanceDefinition d;
  d.id = threeDmId(id);
  d.name = "D" + std::to_string(id);
  for (const int m : members)
    d.memberIds.push_back(threeDmId(m));
  return d;
}

// An object that belongs to a definition. The flag keeps it from being a root object, so it is
// projected through the references that place it.
ThreeDmObject member(int id, ThreeDmGeometry geometry) {
  ThreeDmObject o = object(id, std::move(geometry));
  o.attributes.instanceDefinitionObject = true;
  return o;
}

// Moves along x only, so copies of the unit cube placed more than 1 apart do not touch.
ThreeDmInstanceRef reference(int definitionId, double dx = 0) {
  return {threeDmId(definitionId), test::translation(dx, 0, 0)};
}

// Uses default 3DM options. The report and the error may be null where a test does not look at
// them.
bool projectModel(Document& document, const ThreeDmModel& model, Make2DReport* report,
                  std::string* error, std::uint32_t view = 0) {
  Make2DOptions options;
  options.view = view;
  return projectThreeDmModelMake2D(document, model, options, ThreeDmOptions{}, report, error);
}

// The 12 triangles have 18 distinct edges. Six of these are diagonals between two triangles in the
// same plane and must give no wire, which leaves the 12 edges of the cube.
TEST(Make2DThreeDmMesh, ClosedCubeGivesItsTwelveEdgesAndNoDiagonal) {
  ThreeDmMake2DCollector collector;
  std::string error;
  ASSERT_TRUE(collectMake2DMesh(collector, closedCube(), 0, 1, &error)) << error;
  EXPECT_EQ(collector.faces.size(), 12u);
  ASSERT_EQ(collector.wires.size(), 12u);
  for (const auto& [a, b] : collector.wires) {
    const Vec3 d = b - a;
    // Cube edges run along one axis; a diagonal would change two coordinates.
    EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1);
  }

  Document document;
  ThreeDmModel model;
  model.objects.push_back(object(1, closedCube()));
  Make2DReport report;
  ASSERT_TRUE(projectModel(document, model, &report, &error)) << error;
  EXPECT_EQ(report.sourceObjects, 1u);
  // Nine and three is what a cube shows from an oblique direction: three faces are in view, and
  // the three edges that meet at the far corner lie behind them.
  EXPECT_EQ(report.visibleEdges, 9u);
  EXPECT_GE(report.hiddenEdges, 3u);
}

// The fourth argument selects the wires. Border wires would double the edge curves that a BRep
// brings itself, so its face meshes are collected in mode 2.
TEST(Make2DThreeDmMesh, BrepFaceMeshesGiveSilhouettesOnly) {
  // One flat face: no border wires in mode 2, all border wires in mode 1.
  ThreeDmMesh square;
  square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Four different indices make a quad, which is split into two triangles. The split adds no wire:
  // mode 1 gives the 4 sides and not 5 lines.
  square.faces = {{0, 1, 2, 3}};
  ThreeDmMake2DCollector brepFace;
  ASSERT_TRUE(collectMake2DMesh(brepFace, square, 0, 2, nullptr));
  EXPECT_TRUE(brepFace.wires.empty());
  EXPECT_EQ(brepFace.faces.size(), 2u);
  ThreeDmMake2DCollector meshObject;
  ASSERT_TRUE(collectMake2DMesh(meshObject, square, 0, 1, nullptr));
  EXPECT_EQ(meshObject.wires.size(), 4u);
}

TEST(Make2DThreeDmMesh, RefusesBrokenMeshes) {
  ThreeDmMesh tooFew;
  tooFew.vertices = {{0, 0, 0}, {1, 0, 0}};
  tooFew.faces = {{0, 1, 1, 1}};
  ThreeDmMesh index = closedCube();
  // The cube has 8 vertices, so 8 is the first index out of range.
  index.faces[3][1] = 8;
  ThreeDmMesh nonFinite = closedCube();
  nonFinite.vertices[2].z = NAN;
  ThreeDmMesh flat = closedCube();
  // Corners 0 and 1 now coincide. All indices stay valid, but triangles that use both corners have
  // no area.
  flat.vertices[1] = flat.vertices[0];
  ThreeDmMesh fin = closedCube();
  fin.faces.push_back({0, 1, 6, 6});  // a third face on edge 0-1
  struct Case {
    const char* name;
    ThreeDmMesh mesh;
    const char* message;
  };
  const Case cases[] = {
      {"two vertices", tooFew, "MAKE2D 3DM: empty mesh."},
      {"index", index, "MAKE2D 3DM: invalid mesh face index."},
      {"vertex", nonFinite, "MAKE2D 3DM: nonfinite mesh vertex."},
      {"triangle", flat, "MAKE2D 3DM: degenerate mesh triangle."},
      {"non-manifold", fin, "MAKE2D 3DM: non-manifold mesh edge; visibility not reliable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeDmMake2DCollector collector;
    std::string error;
    EXPECT_FALSE(collectMake2DMesh(collector, c.mesh, 0, 1, &error));
    EXPECT_EQ(error, c.message);
    // A refused mesh must leave no triangles behind. The bad index sits in the fourth face, so the
    // three good faces before it would show here if they were handed over as they were read.
    EXPECT_TRUE(collector.faces.empty());
  }
}

// Each direction gets n steps and the patch 2 * n * n triangles, with n held between 4 and 64. 10
// samples give n = 5 and 50 triangles; 4 give 2, raised to 4, and 32; 200 give 100, lowered to 64,
// and 8192.
TEST(Make2DThreeDmSurface, SamplesHalfTheCurveSamplesClamped) {
  struct Case {
    std::int32_t curveSamples;
    std::size_t triangles;
  };
  for (const Case& c : {Case{10, 50}, Case{4, 32}, Case{200, 8192}}) {
    SCOPED_TRACE(c.curveSamples);
    ThreeDmMake2DCollector collector;
    ASSERT_TRUE(collectMake2DSurface(collector, flatPatch(), c.curveSamples / 2, 1, nullptr));
    EXPECT_EQ(collector.faces.size(), c.triangles);
  }
  // The flat patch seen from the top has no silhouette: the border alone, 4 n segments.
  ThreeDmMake2DCollector collector;
  ASSERT_TRUE(collectMake2DSurface(collector, flatPatch(), 5, 1, nullptr));
  EXPECT_EQ(collector.wires.size(), 20u);
}

TEST(Make2DThreeDmSurface, RefusesBadDomainsAndSamples) {
  ThreeDmNurbsSurface domain = flatPatch();
  // Start and end of the u domain are now equal, so there is no interval to sample.
  domain.domainU[1] = 0;
  ThreeDmNurbsSurface broken = flatPatch();
  broken.knotsU = {0};  // inconsistent: evaluation fails
  ThreeDmNurbsSurface collapsed = flatPatch();
  // The points coincide in pairs, so the patch shrinks to a line. Its samples are finite, but its
  // triangles have no area.
  collapsed.points = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  struct Case {
    const char* name;
    ThreeDmNurbsSurface surface;
    const char* message;
  };
  const Case cases[] = {
      {"domain", domain, "MAKE2D 3DM: invalid NURBS domain."},
      {"evaluation", broken, "MAKE2D 3DM: nonfinite NURBS sample."},
      {"singular", collapsed,
       "MAKE2D 3DM: degenerate/singular surface sample; refine or supply mesh."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeDmMake2DCollector collector;
    std::string error;
    EXPECT_FALSE(collectMake2DSurface(collector, c.surface, 8, 0, &error));
    EXPECT_EQ(error, c.message);
  }
}

// In the second model a good mesh comes before the curve. The curve still refuses the whole model,
// and the document must be left without entities and without the output layer.
TEST(Make2DThreeDmModel, UnsupportedObjectsFailWithoutPartialOutput) {
  ThreeDmModel curves;
  curves.objects.push_back(object(1, test::circleCurve(2)));
  ThreeDmModel meshAndCurve;
  meshAndCurve.objects.push_back(object(1, closedCube()));
  meshAndCurve.objects.push_back(object(2, test::circleCurve(2)));
  for (const ThreeDmModel* model : {&curves, &meshAndCurve}) {
    Document document;
    std::string error;
    EXPECT_FALSE(projectModel(document, *model, nullptr, &error));
    EXPECT_EQ(error,
              "MAKE2D 3DM: unsupported object (including curves/instances); avoid partial "
              "output.");
    EXPECT_TRUE(document.store.entityIds().empty());
    EXPECT_FALSE(document.layers.findIdByName("MAKE2D_VISIBLE"));
  }
}

// The second placement lies 5 along x, clear of the first unit cube, so neither hides the other
// and all counts double exactly. The source count follows the placements, not the single mesh
// object behind them.
TEST(Make2DThreeDmModel, DefinitionPlacedTwiceIsProjectedTwice) {
  ThreeDmModel once;
  once.definitions.push_back(definition(10, {1}));
  once.objects.push_back(member(1, closedCube()));
  once.objects.push_back(object(2, reference(10)));
  ThreeDmModel twice = once;
  twice.objects.push_back(object(3, reference(10, 5)));
  Make2DReport one;
  Make2DReport two;
  Document a;
  Document b;
  std::string error;
  ASSERT_TRUE(projectModel(a, once, &one, &error)) << error;
  ASSERT_TRUE(projectModel(b, twice, &two, &error)) << error;
  EXPECT_EQ(one.sourceObjects, 1u);
  EXPECT_EQ(two.sourceObjects, 2u);
  EXPECT_EQ(two.visibleEdges, 2 * one.visibleEdges);
  EXPECT_EQ(two.hiddenEdges, 2 * one.hiddenEdges);
}

// A chain of definitions: definition k holds a reference to definition k + 1, the last holds
// the mesh; the model places the first once.
ThreeDmModel nestedReferences(int depth) {
  // With depth 2, definition 1000 holds object 2000, which refers to definition 1001, and that
  // holds object 2001, the cube. Depth must stay at or below 1000, or definition ids would run
  // into the member ids.
  ThreeDmModel model;
  for (int k = 0; k < depth; ++k) {
    model.definitions.push_back(definition(1000 + k, {2000 + k}));
    if (k + 1 < depth) {
      model.objects.push_back(member(2000 + k, reference(1000 + k + 1)));
    } else {
      model.objects.push_back(member(2000 + k, closedCube()));
    }
  }
  model.objects.push_back(object(1, reference(1000)));
  return model;
}

TEST(Make2DThreeDmModel, InstanceDefinitionsAreCheckedAndBounded) {
  ThreeDmModel cyclic;
  // Definition 10 holds object 1, which is a reference to definition 10 again.
  cyclic.definitions.push_back(definition(10, {1}));
  cyclic.objects.push_back(member(1, reference(10)));
  cyclic.objects.push_back(object(2, reference(10)));
  ThreeDmModel missing;
  missing.objects.push_back(object(2, reference(11)));
  ThreeDmModel empty;
  empty.definitions.push_back(definition(10, {}));
  empty.objects.push_back(object(2, reference(10)));
  ThreeDmModel lostMember;
  // The definition exists but its member 7 does not, which has a message of its own, apart from
  // that of a missing definition.
  lostMember.definitions.push_back(definition(10, {7}));
  lostMember.objects.push_back(object(2, reference(10)));
  ThreeDmModel invalidId;
  invalidId.objects.push_back(object(2, ThreeDmInstanceRef{"", test::translation(0, 0, 0)}));
  struct Case {
    const char* name;
    ThreeDmModel model;
    const char* message;
  };
  const Case cases[] = {
      {"self-containing", cyclic, "MAKE2D 3DM: cyclic or invalid instance definition."},
      {"unreadable id", invalidId, "MAKE2D 3DM: cyclic or invalid instance definition."},
      {"missing", missing, "MAKE2D 3DM: missing instance definition."},
      {"empty", empty, "MAKE2D 3DM: empty instance definition."},
      {"missing member", lostMember, "MAKE2D 3DM: missing instance geometry."},
      {"65 deep", nestedReferences(65), "MAKE2D 3DM: nested instance safety limit exceeded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    std::string error;
    EXPECT_FALSE(projectModel(document, c.model, nullptr, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(document.store.entityIds().empty());
  }
  // 64 nested definitions are the most that is accepted; the case of 65 above fails. The two
  // together pin the limit on both sides.
  Document document;
  std::string error;
  EXPECT_TRUE(projectModel(document, nestedReferences(64), nullptr, &error)) << error;
}

TEST(Make2DThreeDmModel, VisitLimitEndsWideInstanceGraphs) {
  // 2,000 placements of a chain 50 references deep: 102,000 visits, each chain within depth.
  ThreeDmModel model = nestedReferences(50);
  // The first placement comes from nestedReferences(), so 1999 more make 2000. Each one visits 50
  // references and the mesh, 51 in all.
  for (int k = 1; k < 2000; ++k)
    model.objects.push_back(object(5000 + k, reference(1000, k * 2.0)));
  ThreeDmMake2DCollector collector;
  std::string error;
  EXPECT_FALSE(collectMake2DModel(model, {}, {}, collector, &error));
  EXPECT_EQ(error, "MAKE2D 3DM: nested instance safety limit exceeded.");
  // One placement fewer than the limit allows is collected whole.
  model.objects.resize(model.objects.size() - 40);
  // The last 40 objects were all placements, so 1960 chains remain: 1960 * 51 = 99,960 visits,
  // which pass where 102,000 did not.
  ThreeDmMake2DCollector within;
  EXPECT_TRUE(collectMake2DModel(model, {}, {}, within, &error)) << error;
}

TEST(Make2DThreeDmModel, BrepNeedsItsFaceMeshes) {
  ThreeDmBrep bare;
  ThreeDmCurve edge = test::polylineCurve({{0, 0, 0}, {1, 0, 0}}, false);
  bare.edges = {edge};
  // One face whose mesh is empty. The BRep has an edge to draw, but without the face nothing could
  // tell what it hides, so it is refused.
  bare.faceMeshes.resize(1);
  ThreeDmModel model;
  model.objects.push_back(object(1, bare));
  Document document;
  std::string error;
  EXPECT_FALSE(projectModel(document, model, nullptr, &error));
  EXPECT_EQ(error,
            "MAKE2D 3DM: trimmed BRep face lacks cached mesh; do not project its untrimmed UV "
            "rectangle.");

  // An edge alone does not make a BRep usable: without any face it counts as empty.
  ThreeDmBrep faceless;
  faceless.edges = {edge};
  model.objects = {object(1, faceless)};
  EXPECT_FALSE(projectModel(document, model, nullptr, &error));
  EXPECT_EQ(error, "MAKE2D 3DM: empty BRep.");

  ThreeDmBrep meshed = bare;
  ThreeDmMesh square;
  square.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  square.faces = {{0, 1, 2, 3}};
  meshed.faceMeshes[0] = square;
  model.objects = {object(1, meshed)};
  Make2DReport report;
  ASSERT_TRUE(projectModel(document, model, &report, &error)) << error;
  EXPECT_EQ(report.sourceObjects, 1u);
  // The one visible line is the edge curve. The square's four sides are not drawn, since face
  // meshes give silhouettes only.
  EXPECT_EQ(report.visibleEdges, 1u);
}

TEST(Make2DThreeDmModel, NothingLeftForTheViewAndEditContexts) {
  // A flat patch seen edge-on from the front: every wire and face collapses.
  ThreeDmModel model;
  model.objects.push_back(object(1, flatPatch()));
  Document document;
  std::string error;
  EXPECT_FALSE(projectModel(document, model, nullptr, &error, 2));
  EXPECT_EQ(error, "MAKE2D 3DM: no projected lines or faces for this view.");

  ThreeDmMake2DCollector collector;
  // Collecting does not depend on the view, so the same model that gave nothing from the front
  // succeeds here and supplies a usable collector for the checks below.
  ASSERT_TRUE(collectMake2DModel(model, {}, {}, collector, &error));
  Document editing;
  editing.editScopeRoot = 5;
  EXPECT_FALSE(make2dFromThreeDmGeometry(editing, collector, {}, nullptr, &error));
  EXPECT_EQ(error, "MAKE2D 3DM: exit BLOCKEDIT/XREFEDIT before projecting.");
  // Both grounds for refusal hold in this call, and the message is the one about missing geometry:
  // that check comes before the one for an open edit.
  EXPECT_FALSE(make2dFromThreeDmGeometry(editing, ThreeDmMake2DCollector{}, {}, nullptr, &error));
  EXPECT_EQ(error,
            "MAKE2D 3DM: requires feature wires and occluding triangles; no incomplete result "
            "emitted.");
}

// Runs the whole path for a file: node writes a model into the temporary folder, and the bridge
// program reads it back for the projection. Each test has its own folder and document, but calls
// within one test share them.
class Make2DThreeDmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override is how the program is pointed at its bridge.
    ASSERT_EQ(setenv(kThreeDmBridgeVariable, KV_3DM_BRIDGE_PROGRAM, 1), 0);
  }

  // False can mean that the projection was refused or that the model was never written. The second
  // case also records a failure, so a test that expects a refusal cannot pass on a file that does
  // not exist.
  bool projectFile(const std::string& name, Make2DReport* report, std::string* error) {
    if (!test::writeModelWithRhino3dm(dir_.path(), name)) {
      ADD_FAILURE() << "rhino3dm could not write " << name;
      return false;
    }
    return ThreeDmIO::projectMake2D(document_, dir_ / (name + ".3dm"), Make2DOptions{},
                                    ThreeDmOptions{}, report, error);
  }

  test::TempDir dir_;
  Document document_;
};

TEST_F(Make2DThreeDmFile, ClosedCubeMeshAndMeshedBrep) {
  Make2DReport report;
  std::string error;
  ASSERT_TRUE(projectFile("closed_cube_mesh", &report, &error)) << error;
  EXPECT_EQ(report.visibleEdges, 9u);
  EXPECT_GE(report.hiddenEdges, 3u);

  // The next projection must start from an empty document, not from one that holds the lines of
  // the mesh cube.
  Document brepDocument;
  document_ = brepDocument;
  ASSERT_TRUE(projectFile("cube_brep", &report, &error)) << error;
  EXPECT_EQ(report.sourceObjects, 1u);
  EXPECT_EQ(report.visibleEdges, 9u);
  EXPECT_GE(report.hiddenEdges, 3u);
}

TEST_F(Make2DThreeDmFile, BrepWithoutMeshesAndUnreadableFiles) {
  std::string error;
  EXPECT_FALSE(projectFile("cube_brep_without_meshes", nullptr, &error));
  EXPECT_EQ(error,
            "MAKE2D 3DM: trimmed BRep face lacks cached mesh; do not project its untrimmed UV "
            "rectangle.");
  // The stream below is a temporary, so the text is flushed and the file closed before the bridge
  // opens it.
  const auto text = dir_ / "notes.3dm";
  { std::ofstream(text) << "just some text\n"; }
  // A file with other content, an absent file and an empty path must all end in the same message,
  // so callers cannot tell them apart by the text.
  for (const std::filesystem::path& path : {text, dir_ / "absent.3dm", std::filesystem::path()}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(ThreeDmIO::projectMake2D(document_, path, {}, {}, nullptr, &error));
    EXPECT_EQ(error, "MAKE2D 3DM: openNURBS could not read the file.");
  }
  // Holds after all four refused projections, as they share this document.
  EXPECT_TRUE(document_.store.entityIds().empty());
}

}  // namespace
}  // namespace kv
