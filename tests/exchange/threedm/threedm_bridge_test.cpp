// The 3DM bridge end to end: exports read back through it, imports of models rhino3dm wrote, and
// the failures of the bridge itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/hatch/hatch_segments.h"
#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "exchange/threedm/threedm_bridge.h"
#include "exchange/threedm/threedm_export.h"
#include "exchange/threedm/threedm_import.h"
#include "tests/exchange/threedm/threedm_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

// Names the bridge program the build supplies and leaves the other settings at their defaults.
// ThreeDmIO::importFile takes no such settings, which is why its test sets an environment variable
// instead.
ThreeDmBridgeSettings bridge() {
  ThreeDmBridgeSettings settings;
  settings.program = KV_3DM_BRIDGE_PROGRAM;
  return settings;
}

EntityStyle onLayer(std::int32_t layer) {
  EntityStyle style;
  style.layerId = layer;
  return style;
}

// Exports the store and reads the file back through the bridge.
ThreeDmModel roundTrip(GeometryStore& store, const test::TempDir& dir) {
  // The fixed name lets a test open the exported file itself afterwards, as the layer-seven test
  // does to check the header.
  const auto target = dir / "out.3dm";
  std::string error;
  EXPECT_TRUE(writeThreeDmFile(
      buildThreeDmWriteRequest(store, ThreeDmOptions{}, kThreeDmWriteTruncationBytes),
      kThreeDmWriteTruncationBytes, target, &error, bridge()))
      << error;
  ThreeDmModel model;
  // ASSERT needs a function returning void, so a failure is only recorded here and the model goes
  // back as it stands. Callers therefore assert the number of layers or objects before they index
  // into them.
  EXPECT_TRUE(readThreeDmFile(target, &model, &error, bridge())) << error;
  return model;
}

std::string fileText(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, so a comparison with the expected
  // content fails instead of throwing.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the direct entries of the folder, subfolders included. The default-constructed iterator
// marks the end.
std::size_t filesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(ThreeDmExport, EntitiesOnLayerSevenGiveEightBlackLayers) {
  test::TempDir dir;
  GeometryStore store;
  Vec2 a{0, 0}, b{3, 4}, p{1, 1};
  // Objects refer to their layer by index, so using layer 7 alone brings in layers 0 to 7, eight
  // in all, although nothing lies on the first seven.
  store.addLine(a, b, onLayer(7));
  store.addPoint(p, onLayer(7));
  const ThreeDmModel model = roundTrip(store, dir);
  // Searching backwards from position 0 can match at the very start and nowhere else, which makes
  // rfind a prefix test.
  EXPECT_EQ(fileText(dir / "out.3dm").rfind("3D Geometry File Format ", 0), 0u);
  EXPECT_EQ(model.applicationName, "Kalvenor Vintorela");
  EXPECT_EQ(model.unitSystem, kThreeDmUnitMillimeters);
  ASSERT_EQ(model.layers.size(), 8u);
  EXPECT_EQ(model.layers[0].name, "Default");
  for (int k = 1; k <= 7; ++k)
    EXPECT_EQ(model.layers[k].name, "Layer_" + std::to_string(k));
  for (const ThreeDmLayer& layer : model.layers) {
    EXPECT_EQ(packRgb24(layer.red, layer.green, layer.blue), 0u);
  }
  ASSERT_EQ(model.objects.size(), 2u);
  for (const ThreeDmObject& object : model.objects) {
    EXPECT_EQ(object.attributes.layerIndex, 7);
    // The colour has to come from the object, because the layers are written black while these
    // objects are white.
    EXPECT_EQ(object.attributes.colorSource, kThreeDmColorFromObject);
    EXPECT_EQ(packRgb24(object.attributes.red, object.attributes.green, object.attributes.blue),
              0xFFFFFFu);
  }
  const auto* line = std::get_if<ThreeDmCurve>(&model.objects[0].geometry);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->polyline.size(), 2u);
  // The store holds plane points; they come back with a z of 0.
  EXPECT_EQ(line->polyline[1], (Vec3{3, 4, 0}));
  const auto* point = std::get_if<ThreeDmPoint>(&model.objects[1].geometry);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->location, (Vec3{1, 1, 0}));
}

TEST(ThreeDmExport, ClosedPathsGetTheirFirstPointOnlyWhenEndsDiffer) {
  test::TempDir dir;
  GeometryStore store;
  const std::vector<Vec2> open = {{0, 0}, {4, 0}, {4, 3}};
  const std::vector<Vec2> alreadyClosed = {{0, 0}, {4, 0}, {4, 3}, {0, 0}};
  store.addPath(open, true, EntityKind::kPolyline, EntityStyle{});
  store.addPath(alreadyClosed, true, EntityKind::kCurve, EntityStyle{});
  store.addPath(open, false, EntityKind::kPolyline, EntityStyle{});
  const ThreeDmModel model = roundTrip(store, dir);
  ASSERT_EQ(model.objects.size(), 3u);
  // The first path is flagged closed but ends at (4,3), so its start is added and 3 points become
  // 4. The second already ends where it starts and keeps its 4. The third is open and keeps its 3.
  const std::size_t expected[] = {4, 4, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto* curve = std::get_if<ThreeDmCurve>(&model.objects[i].geometry);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->polyline.size(), expected[i]);
    EXPECT_EQ(curve->polyline.front(), (Vec3{0, 0, 0}));
  }
}

TEST(ThreeDmExport, SurfacesWriteLoopsHatchSegmentsAndHiddenWipeouts) {
  test::TempDir dir;
  GeometryStore store;
  const std::vector<std::vector<Vec2>> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  // Horizontal lines start at y = 0.5 and step by 1, so they cross the square of height 10 at 0.5,
  // 1.5 and so on up to 9.5, which makes ten segments.
  hatch.patternLines = {HatchLineFamily{0.0, {0, 0.5}, {0, 1}, {}}};
  store.addSurface(square, EntityStyle{}, hatch);
  SurfaceMaterial wipeout;
  wipeout.kind = kMaterialHiddenWipeout;
  store.addSurface(square, EntityStyle{}, wipeout);
  Vec2 at{1, 1};
  // The text is there to show that the export skips it: the object count below has no place for
  // it.
  store.addText(at, "left out", 2.5, 0.0, EntityStyle{}, "txt.shx", 0, 0.0, 1.0);
  // The expected object count comes from the hatch generator itself. Pinning it at ten keeps an
  // empty hatch from passing unnoticed.
  const std::size_t segments = hatchPatternSegments(square, hatch, nullptr, 250000).size();
  ASSERT_EQ(segments, 10u);
  const ThreeDmModel model = roundTrip(store, dir);
  // The hatch's outline and its segments, then the wipeout's outline; no text.
  ASSERT_EQ(model.objects.size(), 1 + segments + 1);
  const auto* outline = std::get_if<ThreeDmCurve>(&model.objects[0].geometry);
  ASSERT_NE(outline, nullptr);
  // Four corners plus the first one repeated to close the loop.
  EXPECT_EQ(outline->polyline.size(), 5u);
  for (std::size_t i = 1; i <= segments; ++i) {
    const auto* line = std::get_if<ThreeDmCurve>(&model.objects[i].geometry);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->polyline.size(), 2u);
    EXPECT_EQ(model.objects[i].attributes.mode, kThreeDmModeNormal);
  }
  // A wipeout is still written, but in hidden mode, so its outline is not lost from the file.
  EXPECT_EQ(model.objects.back().attributes.mode, kThreeDmModeHidden);
}

TEST(ThreeDmExport, PatternSegmentsAreCappedPerSurface) {
  GeometryStore store;
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  // Two families of 150,000 lines each: more segments than one surface may write.
  hatch.patternLines = {HatchLineFamily{0.0, {0, 0.5e-4}, {0, 1e-4}, {}},
                        HatchLineFamily{0.0, {0, 0.25e-4}, {0, 1e-4}, {}}};
  store.addSurface({{{0, 0}, {1, 0}, {1, 15}, {0, 15}}}, EntityStyle{}, hatch);
  // The request is inspected as bytes, so this test runs no bridge and writes no file.
  const std::string request = buildThreeDmWriteRequest(store, ThreeDmOptions{}, 1000);
  // Magic, version, limit, archive version, both application texts, the layer count and
  // "Default" come before the object count.
  const std::size_t at = 8 + 4 + 8 + 4 + (4 + 18) + (4 + 35) + 4 + (4 + 7);
  ASSERT_GT(request.size(), at + 4);
  std::uint32_t objects = 0;
  // The count is stored with its lowest byte first, so the loop starts at the highest. The cast to
  // an unsigned byte stops values from 0x80 up from being sign-extended into the bits above.
  for (int i = 3; i >= 0; --i)
    objects = (objects << 8) | static_cast<std::uint8_t>(request[at + i]);
  // One object is the outline; the cap covers the whole surface, so the two families share it.
  EXPECT_EQ(objects, 1 + kMaxExportedHatchSegments);
}

TEST(ThreeDmExport, EmptyStoreWritesTheDefaultLayerAlone) {
  test::TempDir dir;
  GeometryStore store;
  const ThreeDmModel model = roundTrip(store, dir);
  // Layer 0 is written even though no entity refers to it.
  ASSERT_EQ(model.layers.size(), 1u);
  EXPECT_EQ(model.layers[0].name, "Default");
  EXPECT_TRUE(model.objects.empty());
}

TEST(ThreeDmExport, FailuresLeaveTheOldTargetAndNoStagedFile) {
  test::TempDir dir;
  GeometryStore store;
  Vec2 a{0, 0}, b{1, 1};
  store.addLine(a, b, EntityStyle{});
  // The old content and the count of one file are the evidence: a failed write must neither change
  // the target nor leave another file beside it.
  const auto target = dir / "kept.3dm";
  { std::ofstream(target) << "old"; }
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::uint64_t limit;
  };
  // The first row has nowhere to write. The second has a valid target, but its 1024 bytes are too
  // few for even this one-line model. Both causes give the same message.
  const Case cases[] = {{"empty path", {}, kThreeDmWriteTruncationBytes},
                        {"output over the limit", target, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(writeThreeDmFile(buildThreeDmWriteRequest(store, ThreeDmOptions{}, c.limit),
                                  c.limit, c.path, &error, bridge()));
    EXPECT_EQ(error, "openNURBS failed to write 3DM");
    EXPECT_EQ(fileText(target), "old");
    EXPECT_EQ(filesIn(dir.path()), 1u);
  }
  std::string error;
  // The export entry point that builds its own request must report an empty path in the same
  // words.
  EXPECT_FALSE(exportThreeDmFile(store, {}, ThreeDmOptions{}, &error));
  EXPECT_EQ(error, "openNURBS failed to write 3DM");
}

// Holds the document and report that importModel fills. GoogleTest builds a new fixture for each
// test, so nothing carries over between tests, but two imports within one test add to the same
// document.
class ThreeDmBridgeImport : public ::testing::Test {
 protected:
  // Writes the named model with rhino3dm and imports it.
  bool importModel(const std::string& name, std::string* error = nullptr) {
    if (!test::writeModelWithRhino3dm(dir_.path(), name)) {
      // Recorded as a test failure and not just returned as false; otherwise a test that expects
      // the import to be refused would pass when its model was not even written.
      ADD_FAILURE() << "rhino3dm could not write " << name;
      return false;
    }
    ThreeDmModel model;
    // A failed read returns before the document is touched. The error pointer is handed on as
    // given and is null by default.
    if (!readThreeDmFile(dir_ / (name + ".3dm"), &model, error, bridge())) return false;
    return importThreeDmModel(document_, model, ThreeDmOptions{}, report_, error);
  }

  test::TempDir dir_;
  Document document_;
  ThreeDmImportReport report_;
};

TEST_F(ThreeDmBridgeImport, CircleBecomesACurveBlock) {
  ASSERT_TRUE(importModel("circle"));
  EXPECT_EQ(report_.curveBlockCount, 1u);
  EXPECT_EQ(report_.instanceCount, 1u);
  ASSERT_EQ(document_.blocks.definitions().size(), 1u);
  const BlockDefinition& definition = document_.blocks.definitions().front();
  // The block name is a prefix of 10 characters followed by the first 12 characters of the
  // definition's own handle.
  EXPECT_EQ(definition.name.rfind("3DM_CURVE_", 0), 0u);
  EXPECT_EQ(definition.name.size(), 10u + 12u);
  EXPECT_EQ(definition.name.substr(10), definition.handle.substr(0, 12));
  // The definition does not hold the curve itself: its component carries an id that is looked up
  // in the document's store.
  const std::uint64_t path = definition.components.front().entityId;
  EXPECT_EQ(document_.store.findPath(path)->kind, EntityKind::kCurve);
  EXPECT_TRUE(document_.store.findPath(path)->closed);
  const auto points = document_.store.pathPoints(path);
  // The circle is kept as 65 sampled points and not as a circle entity; the loop checks that they
  // lie on radius 5 around the origin.
  ASSERT_EQ(points.size(), 65u);
  for (Vec2 p : points)
    EXPECT_NEAR(std::hypot(p.x, p.y), 5.0, 1e-5);
}

TEST_F(ThreeDmBridgeImport, PolylinesBecomeDirectPathsAndLines) {
  ASSERT_TRUE(importModel("closed_polyline"));
  ASSERT_TRUE(importModel("two_point_polyline"));
  const auto ids = document_.store.entityIds();
  // Both models went into one document, so the first id belongs to the closed polyline and the
  // second to the two-point one, which is stored as a line and not as a path.
  ASSERT_EQ(ids.size(), 2u);
  const auto path = document_.store.findPath(ids[0]);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->kind, EntityKind::kPolyline);
  EXPECT_TRUE(path->closed);
  const auto line = document_.store.findLine(ids[1]);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->a, (Vec2{1, 2}));
  EXPECT_EQ(line->b, (Vec2{5, 6}));
}

TEST_F(ThreeDmBridgeImport, CubeMeshBecomesAProxyOfFourteenLines) {
  ASSERT_TRUE(importModel("cube_mesh"));
  EXPECT_EQ(report_.proxyObjectCount, 1u);
  EXPECT_EQ(report_.proxyEntityCount, 14u);
  // The 14 lines are grouped under a single definition, so the mesh stays one object in the
  // drawing.
  ASSERT_EQ(document_.blocks.definitions().size(), 1u);
  EXPECT_EQ(document_.blocks.definitions().front().name.rfind("3DM_OBJECT_", 0), 0u);
  EXPECT_EQ(report_.messages.front(),
            "3D Rhino geometry imported as grouped XY drafting wires; original Z/BRep/mesh "
            "surfaces are NOT retained as native 3D entities.");
}

// Four indices a face in the file's face order, a triangle repeating its third, whether every
// face is a triangle or some are quads.
TEST_F(ThreeDmBridgeImport, MeshFacesArriveInFileOrder) {
  using Face = std::array<std::uint32_t, 4>;
  std::vector<Face> cube;
  // The cube has four vertices of its own per side, 24 in all, and each side is split into two
  // triangles. A base of 4 gives {4, 5, 6, 6} and {4, 6, 7, 7}, so six sides make twelve faces.
  for (std::uint32_t base = 0; base < 24; base += 4) {
    cube.push_back({base, base + 1, base + 2, base + 2});
    cube.push_back({base, base + 2, base + 3, base + 3});
  }
  struct Case {
    const char* model;
    std::vector<Face> faces;
  };
  // The second mesh has its triangle between two quads, so a reader that grouped faces by kind
  // would return them in the wrong order.
  const Case cases[] = {{"cube_mesh", cube},
                        {"quads_and_triangle_mesh", {{0, 1, 4, 3}, {1, 2, 5, 5}, {3, 4, 7, 6}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ASSERT_TRUE(test::writeModelWithRhino3dm(dir_.path(), c.model));
    ThreeDmModel model;
    std::string error;
    // Reads the model without importing it, because the import turns meshes into wires and the
    // face indices would be gone.
    ASSERT_TRUE(readThreeDmFile(dir_ / (std::string(c.model) + ".3dm"), &model, &error, bridge()))
        << error;
    ASSERT_EQ(model.objects.size(), 1u);
    const auto* mesh = std::get_if<ThreeDmMesh>(&model.objects[0].geometry);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->faces, c.faces);
  }
}

TEST_F(ThreeDmBridgeImport, AnnotationsOnlyFindNothing) {
  std::string error;
  // The bridge can read this file; the refusal comes from the import step, which finds nothing it
  // can place.
  EXPECT_FALSE(importModel("annotations_only", &error));
  EXPECT_EQ(error,
            "3DM was read, but no supported root geometry or instance definitions were found");
}

TEST_F(ThreeDmBridgeImport, TextFileNamedThreeDmIsRefusedAndTheReportKept) {
  const auto path = dir_ / "notes.3dm";
  { std::ofstream(path) << "just some text\n"; }
  // The override is how the program is pointed at its bridge.
  ASSERT_EQ(setenv(kThreeDmBridgeVariable, KV_3DM_BRIDGE_PROGRAM, 1), 0);
  ThreeDmImportReport report;
  // An arbitrary value that would be lost if the failed import reset or overwrote the caller's
  // report.
  report.instanceCount = 42;
  std::string error;
  EXPECT_FALSE(ThreeDmIO::importFile(document_, path, ThreeDmOptions{}, &report, &error));
  EXPECT_EQ(error, "openNURBS failed to read 3DM");
  EXPECT_EQ(report.instanceCount, 42u);
}

// Processes whose command line holds marker: a bridge left behind would show up here.
bool processWithArgument(const std::string& marker) {
  // Linux lists its processes under /proc. An entry without a cmdline file does not open, reads as
  // empty and so cannot match.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    try {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      // Arguments are separated by zero bytes, so the file is read whole into a string and not as
      // C text. The marker has to lie within a single argument to be found.
      std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (line.find(marker) != std::string::npos) return true;
    } catch (const std::ios_base::failure&) {
      // The process ended while its command line was read: it was not left behind.
    }
  }
  return false;
}

TEST(ThreeDmBridgeFailures, EachFailureIsOneLineNamingTheBridge) {
  test::TempDir dir;
  const auto model = dir / "any.3dm";
  { std::ofstream(model) << "3D Geometry File Format "; }
  struct Case {
    const char* name;
    const char* script;  // Empty: no bridge at all.
    const char* error;
  };
  // The scripts stand in for the bridge and receive the path of the stream to write as their third
  // argument. In the crash row an inner shell dies of SIGSEGV, signal 11, and the outer one passes
  // on 128 + 11 = 139. The last row writes exactly eight bytes, so the bad magic is reported at
  // byte 8. The odd sleep time doubles as the marker searched for at the end.
  const Case cases[] = {
      {"missing", "", "3DM bridge kalvenor-3dm-bridge is missing: "},
      {"timed out", "exec sleep 31.4159\n",
       "3DM bridge kalvenor-3dm-bridge timed out after 300 ms"},
      // The script is the first process of its PID namespace, which ignores its own signals.
      {"crashed", "exec 2>/dev/null\n/bin/sh -c 'kill -SEGV $$'\nexit $?\n",
       "3DM bridge kalvenor-3dm-bridge failed with exit code 139"},
      {"no stream", "exit 0\n", "3DM bridge kalvenor-3dm-bridge wrote no stream"},
      // Refused without waiting for a writer that never comes.
      {"stream is a pipe", "mkfifo \"$3\"\n", "3DM bridge kalvenor-3dm-bridge wrote no stream"},
      {"malformed stream", "printf 'KV3DMMOX' > \"$3\"\n",
       "3DM bridge kalvenor-3dm-bridge returned a malformed stream: 3DM bridge stream is "
       "malformed: bad magic at byte 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeDmBridgeSettings settings;
    settings.program = dir / (std::string(c.name) + ".sh");
    // Far shorter than the 31 seconds of sleep, and it holds for the other rows too: the pipe row
    // must report a missing stream and not a timeout.
    settings.timeLimit = std::chrono::milliseconds(300);
    // An empty script creates no file, so the settings name a program that does not exist.
    if (*c.script) {
      // The temporary stream is closed at the end of this statement. That matters because Linux
      // refuses to run a file that is still open for writing.
      std::ofstream(settings.program) << "#!/bin/sh\n" << c.script;
      // A newly created file has no execute permission, so without this the script could not be
      // started.
      ASSERT_EQ(chmod(settings.program.c_str(), 0700), 0);
    }
    ThreeDmModel read;
    std::string error;
    EXPECT_FALSE(readThreeDmFile(model, &read, &error, settings));
    // The expected text is compared as a prefix, since the row for a missing bridge leaves open
    // what follows its colon.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // Runs after the whole table: the sleeping process of the timed-out row must have been ended
  // along with its bridge.
  EXPECT_FALSE(processWithArgument("31.4159"));
}

}  // namespace
}  // namespace kv
