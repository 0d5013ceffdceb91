// The plain XY import of 3DM models built in code: layers, definitions, references, curves,
// proxies and the report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "document/document.h"
#include "exchange/threedm/threedm_import.h"
#include "exchange/threedm/threedm_wires.h"
#include "tests/core/store/same_store.h"
#include "tests/exchange/threedm/threedm_fixtures.h"

namespace kv {
namespace {

using test::object;
using test::threeDmId;

// Gives the first definition of that name, or null. The pointer leads into the document's own
// list, so it must not be kept while definitions are added.
const BlockDefinition* definitionNamed(const Document& document, const std::string& name) {
  for (const BlockDefinition& d : document.blocks.definitions()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Compares whole lines, so a message with an object id at its end must be given with that id.
bool hasMessage(const ThreeDmImportReport& report, const std::string& line) {
  return std::find(report.messages.begin(), report.messages.end(), line) != report.messages.end();
}

ThreeDmLayer layer(std::int32_t index, std::string name, std::uint8_t red, bool visible = true) {
  ThreeDmLayer l;
  l.index = index;
  l.name = std::move(name);
  l.red = red;
  l.visible = visible;
  return l;
}

// Covers a file layer that meets layer 0, one without a name, two that match existing layers by
// name, and one with a negative index. The red byte lands in bits 16 to 23 of the colour: 0x11
// becomes 0x110000.
TEST(ThreeDmImportLayers, MapsNamesColoursAndVisibility) {
  Document document;
  const std::uint32_t walls = *document.layers.ensureLayer("WALLS");
  const std::uint32_t current = *document.layers.ensureLayer("CURRENT");
  ASSERT_TRUE(document.layers.setCurrentLayer(current));
  ThreeDmModel model;
  model.layers = {layer(0, "0", 0x11), layer(5, "", 0x22, false), layer(2, "walls", 0x33, false),
                  layer(3, "current", 0x44, false), layer(-1, "ignored", 0x55)};
  // The map is keyed by the layer's own index and not by its position in the model: index 5 stands
  // second in the list here, yet is looked up as 5.
  const ThreeDmLayerMap map = mergeThreeDmLayers(document, model);

  EXPECT_EQ(map.at(0), 0u);
  EXPECT_EQ(document.layers.findById(0)->color, 0x110000u);
  const auto unnamed = document.layers.findIdByName("3DM_LAYER_5");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(map.at(5), *unnamed);
  EXPECT_FALSE(document.layers.findById(*unnamed)->isOn);
  EXPECT_EQ(map.at(2), walls);  // Names match in upper case: one layer.
  EXPECT_EQ(document.layers.findById(walls)->color, 0x330000u);
  EXPECT_FALSE(document.layers.findById(walls)->isOn);
  // The current layer takes the colour but is never switched off.
  EXPECT_EQ(document.layers.findById(current)->color, 0x440000u);
  EXPECT_TRUE(document.layers.findById(current)->isOn);
  // A negative index gives neither a map entry nor a layer in the document.
  EXPECT_FALSE(map.contains(-1));
  EXPECT_FALSE(document.layers.findIdByName("ignored"));
}

// The first definition with an id wins. The second one here has a name and no members, so taking
// it instead would show in both the block's name and its component count.
TEST(ThreeDmImportDefinitions, UnnamedGetsIdNameAndRepeatedIdMakesOne) {
  Document document;
  ThreeDmModel model;
  model.objects = {object(1, test::polylineCurve({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false))};
  // Marks the polyline as the content of a definition. Without a root object of its own it must
  // add nothing to directEntityCount.
  model.objects[0].attributes.instanceDefinitionObject = true;
  model.definitions = {{threeDmId(10), "", {threeDmId(1)}}, {threeDmId(10), "again", {}}};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, ThreeDmOptions{}, report));
  EXPECT_EQ(report.definitionCount, 1u);
  EXPECT_EQ(document.blocks.definitions().size(), 1u);
  const BlockDefinition* d = definitionNamed(document, "3DM_BLOCK_" + threeDmId(10));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->components.size(), 1u);
  EXPECT_EQ(d->components[0].name, "3DM_OBJECT");
  EXPECT_EQ(report.memberCount, 1u);
  EXPECT_EQ(report.componentEntityCount, 1u);
  // A member exists only through its block.
  EXPECT_EQ(document.store.entityStyle(d->components[0].entityId)->flags & kStyleNotShownAlone,
            kStyleNotShownAlone);
  EXPECT_EQ(report.directEntityCount, 0u);  // The member object is not a root object.
}

// Block B lists three members that cannot be placed: object 2 refers back to B, object 3 has no
// geometry, and object 4 is not in the model. The import still succeeds and accounts for each of
// them in the report.
TEST(ThreeDmImportDefinitions, SelfReferenceAndMissingMembersAreReported) {
  Document document;
  ThreeDmModel model;
  ThreeDmInstanceRef self{threeDmId(10), test::translation(1, 0, 0)};
  model.objects = {object(2, self), object(3, std::monostate{})};
  model.definitions = {{threeDmId(10), "B", {threeDmId(2), threeDmId(3), threeDmId(4)}}};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, ThreeDmOptions{}, report));
  // The edge back to B is counted as a rejected reference and not as unsupported, which leaves
  // objects 3 and 4 to make up the unsupported count of two.
  EXPECT_EQ(report.rejectedReferenceCount, 1u);
  EXPECT_TRUE(hasMessage(
      report, "3DM nested block edge rejected (cycle or invalid definition): " + threeDmId(2)));
  EXPECT_EQ(report.unsupportedCount, 2u);  // No geometry (silent) and missing (reported).
  EXPECT_TRUE(hasMessage(report, "3DM block member missing from object table: " + threeDmId(4)));
  EXPECT_TRUE(
      hasMessage(report,
                 "Some Rhino object types could not be converted; consult the import report before "
                 "editing."));
}

// A transform is placed as it is, placed by its XY part with a message, or refused. Rotation about
// X by 0.5 is the middle case: its XY part keeps cos(0.5) as the y scale, while the sine terms
// link y and z and have no place in 2D.
TEST(ThreeDmImportReferences, TransformsArePlacedFlattenedOrRefused) {
  const double c = std::cos(0.5);
  const double s = std::sin(0.5);
  struct Case {
    const char* name;
    Matrix4 xform;
    std::uint64_t instances;
    std::uint64_t flattened;
    std::uint64_t rejected;
    const char* message;
  };
  const Case cases[] = {
      {"rotation about Z and translation",
       {c, -s, 0, 3, s, c, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1},
       1,
       0,
       0,
       nullptr},
      {"rotation about X",
       {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1},
       1,
       1,
       0,
       "3DM root block transform contains 3D terms; current 2D block authority preserves its XY "
       "affine projection: "},
      {"perspective bottom row",
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5, 1},
       0,
       0,
       1,
       "3DM root block reference has a non-affine/invalid transform: "},
      {"not finite",
       {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       0,
       0,
       1,
       "3DM root block reference has a non-affine/invalid transform: "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Document document;
    ThreeDmModel model;
    model.objects = {object(1, test::polylineCurve({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false)),
                     object(2, ThreeDmInstanceRef{threeDmId(10), k.xform})};
    model.objects[0].attributes.instanceDefinitionObject = true;
    model.definitions = {{threeDmId(10), "B", {threeDmId(1)}}};
    ThreeDmImportReport report;
    ASSERT_TRUE(importThreeDmModel(document, model, ThreeDmOptions{}, report));
    EXPECT_EQ(report.instanceCount, k.instances);
    EXPECT_EQ(report.flattenedTransformCount, k.flattened);
    EXPECT_EQ(report.rejectedReferenceCount, k.rejected);
    // Messages end with the id of the reference, object 2, and not with that of the definition. A
    // transform that loses nothing must leave the report without messages.
    if (k.message) {
      EXPECT_TRUE(hasMessage(report, k.message + threeDmId(2)));
    } else {
      EXPECT_TRUE(report.messages.empty());
    }
    if (k.instances == 0) continue;
    const BlockInstance& instance = document.blocks.instances().front();
    // The matrix is row-major, so element 4 is row 1, column 0, which is m10 of the 2D placement.
    // Mixing up rows and columns would flip the sign of the sine in the Z rotation.
    EXPECT_DOUBLE_EQ(instance.placement.m00, k.xform[0]);
    EXPECT_DOUBLE_EQ(instance.placement.m10, k.xform[4]);
    const Matrix4* full = document.blocks.instanceTransform3d(instance.instanceId);
    ASSERT_NE(full, nullptr);
    // Element 6 is row 1, column 2, the share of z in y: -sin(0.5) for the rotation about X, and 0
    // for the one about Z.
    EXPECT_EQ((*full)[6], k.xform[6]);  // The dropped 3D terms are kept beside it.
  }
}

// One object for each way a root can go: the circle has no polyline and becomes a block with one
// instance, three closed points become a polyline, two open points a line, and the point stays a
// point. The last three are the direct entities.
TEST(ThreeDmImportRoots, CurvesBecomeCurveBlocksPathsOrLines) {
  Document document;
  ThreeDmModel model;
  model.objects = {object(1, test::circleCurve(5.0)),
                   object(2, test::polylineCurve({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, true)),
                   object(3, test::polylineCurve({{1, 2, 9}, {5, 6, 9}}, false)),
                   object(4, ThreeDmPoint{{7, 8, 9}})};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, ThreeDmOptions{}, report));
  EXPECT_EQ(report.curveBlockCount, 1u);
  EXPECT_EQ(report.instanceCount, 1u);
  EXPECT_EQ(report.definitionCount, 0u);  // Curve blocks are not counted as definitions.
  EXPECT_EQ(report.directEntityCount, 3u);

  const std::string id = threeDmId(1);
  // The name takes the first 12 characters of the id, here 00000001-000.
  const BlockDefinition* curveBlock = definitionNamed(document, "3DM_CURVE_" + id.substr(0, 12));
  ASSERT_NE(curveBlock, nullptr);
  ASSERT_EQ(curveBlock->components.size(), 1u);
  EXPECT_EQ(curveBlock->components[0].name, "3DM_CURVE_SOURCE");
  const std::uint64_t pathId = curveBlock->components[0].entityId;
  const auto path = document.store.findPath(pathId);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->kind, EntityKind::kCurve);
  EXPECT_TRUE(path->closed);
  const auto points = document.store.pathPoints(pathId);
  // This count belongs to the default ThreeDmOptions that the import was given.
  ASSERT_EQ(points.size(), 65u);
  // Tells samples on the circle from points of the control polygon, whose corners lie at 5 *
  // sqrt(2), about 7.07, from the origin.
  for (Vec2 p : points)
    EXPECT_NEAR(std::hypot(p.x, p.y), 5.0, 1e-5);
  const BlockInstance& instance = document.blocks.instances().front();
  EXPECT_EQ(instance.definitionId, curveBlock->id);
  EXPECT_EQ(instance.placement.tx, 0.0);
  EXPECT_EQ(instance.placement.m00, 1.0);

  // The store also holds the path inside the curve block. Its kind is kCurve, so it does not
  // disturb the count of polylines below.
  const auto& ids = document.store.entityIds();
  std::size_t polylines = 0, lines = 0, pointsMade = 0;
  for (std::uint64_t e : ids) {
    const auto kind = static_cast<EntityKind>(document.store.entityKind(e));
    if (kind == EntityKind::kPolyline) {
      ++polylines;
      EXPECT_TRUE(document.store.findPath(e)->closed);
    }
    if (kind == EntityKind::kLine) {
      ++lines;
      // The end point (5, 6, 9) loses its z and nothing else.
      EXPECT_EQ(document.store.findLine(e)->b, (Vec2{5, 6}));
    }
    pointsMade += kind == EntityKind::kPoint;
  }
  EXPECT_EQ(polylines, 1u);
  EXPECT_EQ(lines, 1u);
  EXPECT_EQ(pointsMade, 1u);
}

// The cube has separate vertices on each side, so edges must be matched by position: 12 cube edges
// and 6 diagonals make 18, where matching by index would give 6 * 5 = 30. Lines that coincide in
// XY are all kept: 5 from the bottom, 5 from the top and 4 side diagonals make the 14 below.
TEST(ThreeDmImportRoots, MeshBecomesAHiddenXyProxyBlock) {
  Document document;
  ThreeDmModel model;
  model.objects = {object(1, test::cubeMesh())};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, ThreeDmOptions{}, report));
  EXPECT_EQ(report.proxyObjectCount, 1u);
  // 18 topology edges less the 4 vertical ones, which have no XY length.
  EXPECT_EQ(report.proxyEntityCount, 14u);
  const BlockDefinition* proxy = definitionNamed(document, "3DM_OBJECT_" + threeDmId(1));
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->components.size(), 14u);
  for (const BlockComponent& component : proxy->components) {
    EXPECT_EQ(component.name, "3DM_SOURCE_OBJECT");
    EXPECT_EQ(component.handle, threeDmId(1));
    // Compares addresses: the lookup by id must lead to this very component inside the definition,
    // not to an equal one elsewhere.
    EXPECT_EQ(document.blocks.findComponent(component.componentId), &component);
    EXPECT_EQ(document.store.entityKind(component.entityId),
              static_cast<std::uint8_t>(EntityKind::kLine));
    EXPECT_TRUE(document.store.entityStyle(component.entityId)->flags & kStyleNotShownAlone);
  }
  EXPECT_EQ(report.instanceCount, 1u);
  EXPECT_TRUE(hasMessage(report,
                         "3D Rhino geometry imported as grouped XY drafting wires; original "
                         "Z/BRep/mesh surfaces are NOT retained as native 3D entities."));
}

// What the document holds before the import: a line and an erased point, so that the next id
// is not the live count plus one.
void addEarlierEntities(GeometryStore& store) {
  Vec2 a{-1, -1}, b{-2, -3};
  store.addLine(a, b, EntityStyle{});
  store.eraseEntity(store.addPoint(a, EntityStyle{}));
}

// Works on its own copy of the mesh. The faces hold indices, so they stay valid when the vertices
// move.
ThreeDmMesh movedMesh(ThreeDmMesh mesh, Vec3 by) {
  for (Vec3& vertex : mesh.vertices)
    vertex = vertex + by;
  return mesh;
}

// The lines of a mesh are made ahead of the import in a store of their own: the document must
// hold what adding each object's entities in place, in object order, gives, and each proxy must
// name its own mesh's lines.
TEST(ThreeDmImportRoots, MeshLinesTakeTheIdsAddingThemInPlaceGives) {
  ThreeDmModel model;
  model.layers = {layer(3, "mesh", 0x40)};
  ThreeDmMesh outOfRange;
  outOfRange.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Index 7 is past the three vertices, so this mesh gives no lines. It stands between the two
  // good meshes, where a wrongly reserved id would shift all later ones.
  outOfRange.faces = {{0, 1, 7, 7}};
  // Meshes alternate with curves and a point, so lines made ahead must be slotted in between
  // entities that are added in place. The two cubes differ in position, layer and colour, so a
  // swap between them would show.
  model.objects = {object(1, test::circleCurve(2.0)),
                   object(2, test::polylineCurve({{0, 0, 0}, {4, 0, 0}}, false)),
                   object(3, test::cubeMesh(), 3),
                   object(4, outOfRange),
                   object(5, test::polylineCurve({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, true)),
                   object(6, movedMesh(test::cubeMesh(), {10, 20, 0})),
                   object(7, ThreeDmPoint{{7, 8, 9}})};
  model.objects[2].attributes.colorSource = kThreeDmColorFromObject;
  model.objects[2].attributes.green = 0x99;
  const ThreeDmOptions options;

  Document document;
  addEarlierEntities(document.store);
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, options, report));

  // The same entities added in place, one object after the other.
  Document layersOnly;
  // Both documents start empty and merge the same layers, so the layer ids in this map are the
  // ones the import used. The styles compared below depend on that.
  const ThreeDmLayerMap layers = mergeThreeDmLayers(layersOnly, model);
  GeometryStore added;
  // The seed must equal the document's, since ids continue from it: a different start would shift
  // every id and make the comparison fail.
  addEarlierEntities(added);
  std::unordered_map<std::string, std::vector<std::uint64_t>> meshLines;
  for (const ThreeDmObject& o : model.objects) {
    EntityStyle style = threeDmEntityStyle(&o.attributes, options, layers);
    // A curve without polyline points, here the circle, goes into a curve block. Its path is
    // therefore sampled and flagged as not shown alone, unlike the polylines, which are root
    // entities.
    if (const auto* curve = std::get_if<ThreeDmCurve>(&o.geometry);
        curve && !threeDmPolylinePoints(*curve)) {
      style.flags |= kStyleNotShownAlone;
      addThreeDmCurveSamples(added, sampleThreeDmCurve(*curve, options), curve->closed, style);
      continue;
    }
    // Lines of a mesh belong to a proxy block and carry the same flag.
    if (std::holds_alternative<ThreeDmMesh>(o.geometry)) style.flags |= kStyleNotShownAlone;
    // Keeps the ids in the order they were added, under the object's id, for the check of the
    // proxies below.
    meshLines[o.id] = addThreeDmGeometry(added, o.geometry, style, options);
  }
  test::expectSameStores(document.store, added);

  // Two cubes give 2 * 14 = 28 lines. The mesh with the bad index counts as unsupported and not as
  // a proxy.
  EXPECT_EQ(report.proxyObjectCount, 2u);
  EXPECT_EQ(report.proxyEntityCount, 28u);
  EXPECT_EQ(report.unsupportedCount, 1u);
  EXPECT_TRUE(hasMessage(
      report, "3DM model object cannot be represented in the 2D CAD store: " + threeDmId(4)));
  EXPECT_EQ(definitionNamed(document, "3DM_OBJECT_" + threeDmId(4)), nullptr);
  for (const int id : {3, 6}) {
    SCOPED_TRACE(id);
    const BlockDefinition* proxy = definitionNamed(document, "3DM_OBJECT_" + threeDmId(id));
    ASSERT_NE(proxy, nullptr);
    std::vector<std::uint64_t> named;
    for (const BlockComponent& component : proxy->components) {
      EXPECT_EQ(component.name, "3DM_SOURCE_OBJECT");
      EXPECT_EQ(component.handle, threeDmId(id));
      EXPECT_EQ(document.blocks.findComponent(component.componentId), &component);
      named.push_back(component.entityId);
    }
    // The comparison covers the order as well: component k must name line k of its own mesh.
    EXPECT_EQ(named, meshLines.at(threeDmId(id)));
    EXPECT_EQ(named.size(), 14u);
  }
}

// The lines move into the document only whole: ids that run out refuse them all, with the
// store's message, and leave what came before.
TEST(ThreeDmImportRoots, MeshLinesBeyondTheIdSpaceFailTheImportWhole) {
  Document document;
  // The point takes the first id and moves the next one to the maximum less 9. From there at most
  // 10 ids are left, too few for the cube's 14 lines.
  document.store.nextEntityId = std::numeric_limits<std::uint64_t>::max() - 10;
  ThreeDmModel model;
  model.objects = {object(1, ThreeDmPoint{{7, 8, 9}}), object(2, test::cubeMesh())};
  ThreeDmImportReport report;
  std::string error;
  EXPECT_FALSE(importThreeDmModel(document, model, ThreeDmOptions{}, report, &error));
  EXPECT_EQ(error, "entity id space exhausted");
  // The point added before the failure stays, and the next id has moved by exactly one. A partial
  // move of the lines would have advanced it further.
  EXPECT_EQ(document.store.entityIndex.size(), 1u);
  EXPECT_TRUE(document.store.lines.empty());
  EXPECT_EQ(document.store.nextEntityId, std::numeric_limits<std::uint64_t>::max() - 9);
}

TEST(ThreeDmImportRoots, ObjectColourIsKeptWhenItsSourceIsTheObject) {
  ThreeDmAttributes attributes;
  attributes.colorSource = kThreeDmColorFromObject;
  attributes.red = 0x12;
  attributes.green = 0x34;
  attributes.blue = 0x56;
  attributes.layerIndex = 4;
  // Index 4 in the file stands for layer 9 of the document; the style must carry the document's
  // id.
  const ThreeDmLayerMap layers{{4, 9}};
  const EntityStyle style = threeDmEntityStyle(&attributes, ThreeDmOptions{}, layers);
  EXPECT_EQ(style.color, 0x123456u);
  EXPECT_EQ(style.flags & kStyleColorByLayer, 0);
  EXPECT_EQ(style.layerId, 9);
  ThreeDmOptions noColours;
  // With object colours turned off the result is white, although the attributes still name the
  // object as the source. The empty layer map in these calls also shows that an index without an
  // entry falls back to layer 0.
  noColours.importObjectColors = false;
  EXPECT_EQ(threeDmEntityStyle(&attributes, noColours, {}).color, 0xFFFFFFu);
  EXPECT_EQ(threeDmEntityStyle(&attributes, noColours, {}).layerId, 0);
}

TEST(ThreeDmImportRoots, AnnotationsOnlyFailWithTheNothingFoundMessage) {
  Document document;
  ThreeDmModel model;
  model.layers = {layer(1, "notes", 0x10)};
  // Neither object gives anything to draw: the hatch has no loops. Both are counted as
  // unsupported, and the import fails because nothing is left, not because of either object alone.
  model.objects = {object(1, ThreeDmOtherGeometry{}), object(2, ThreeDmHatch{})};
  ThreeDmImportReport report;
  std::string error;
  EXPECT_FALSE(importThreeDmModel(document, model, ThreeDmOptions{}, report, &error));
  EXPECT_EQ(error,
            "3DM was read, but no supported root geometry or instance definitions were found");
  EXPECT_EQ(report.unsupportedCount, 2u);
  EXPECT_TRUE(document.layers.findIdByName("notes"));  // Layers made before stay.
}

TEST(ThreeDmImportRoots, HatchLoopsBecomeOneSurface) {
  Document document;
  ThreeDmModel model;
  // The first loop repeats its start as a fifth point. The store must hold the four distinct
  // corners, since a surface loop closes by itself.
  ThreeDmHatch hatch;
  hatch.loops = {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}},
                 {{1, 1, 0}, {2, 1, 0}},  // Too short: left out.
                 {}};                     // Not a polyline: left out.
  model.objects = {object(1, hatch)};
  ThreeDmImportReport report;
  ASSERT_TRUE(importThreeDmModel(document, model, ThreeDmOptions{}, report));
  const std::uint64_t id = document.store.entityIds().front();
  ASSERT_EQ(document.store.surfaceLoopCount(id), 1u);
  EXPECT_EQ(document.store.surfaceLoopPoints(id, 0).size(), 4u);  // Closing point dropped.
}

TEST(ThreeDmImportReport, KeepsAtMost128Messages) {
  ThreeDmImportReport report;
  for (int i = 0; i < 130; ++i)
    report.addMessage("line " + std::to_string(i));
  ASSERT_EQ(report.messages.size(), 128u);
  EXPECT_EQ(report.messages.back(), "line 127");
}

TEST(ThreeDmTransforms, ClassifiesAffineAndPlanar) {
  // Starts as true so that the false expected below must come from the call. The second call then
  // has to turn it back to true.
  bool planar = true;
  Matrix4 full{};
  const auto placement = xformToAffine2d(test::translation(3, 4, 5), &planar, &full);
  ASSERT_TRUE(placement);
  EXPECT_FALSE(planar);  // A z translation is a 3D term.
  EXPECT_EQ(placement->tx, 3.0);
  EXPECT_EQ(placement->ty, 4.0);
  // Element 11 is row 2, column 3, the z translation. It has no place in the 2D placement but
  // survives in the full matrix.
  EXPECT_EQ(full[11], 5.0);
  ASSERT_TRUE(xformToAffine2d(test::translation(3, 4, 0), &planar));
  EXPECT_TRUE(planar);
  // The last element may differ from 1 by a small tolerance: 1e-13 still passes and 1e-11 does
  // not, so the limit lies between them.
  Matrix4 nearlyAffine = test::translation(0, 0, 0);
  nearlyAffine[15] = 1.0 + 1e-13;
  EXPECT_TRUE(xformToAffine2d(nearlyAffine));
  nearlyAffine[15] = 1.0 + 1e-11;
  EXPECT_FALSE(xformToAffine2d(nearlyAffine));
}

}  // namespace
}  // namespace kv
