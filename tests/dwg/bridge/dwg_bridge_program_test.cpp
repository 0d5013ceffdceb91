// The DWG bridge program end to end: drawings written at test time by the tests' own DWG writer
// go through the supervised bridge run into staging files that the staging reader reads back;
// the kinds the writer lacks are staged by the bridge's mapping from objects built in code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/curve/fit_point_spline.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/exact_ellipse.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "platform/process/restricted_process.h"
#include "tests/dwg/bridge/test_dwg_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

struct BridgeResult {
  bool ok = false;
  std::string error;
  DwgStagingDocument document;
  std::string readError;
};

BridgeResult runBridge(const std::filesystem::path& dwg, const std::filesystem::path& staging,
                       std::uint64_t requestId, std::uint32_t workers) {
  BridgeResult result;
  result.ok = bridgeToStaging(KV_DWG_BRIDGE_PROGRAM, dwg, staging, requestId, workers, false, 0, 0,
                              nullptr, &result.error);
  if (result.ok) {
    EXPECT_TRUE(readDwgStagingFile(staging, result.document, &result.readError));
  }
  return result;
}

std::vector<const DwgStagedEntity*> ofType(const DwgStagingDocument& document, std::uint8_t type) {
  std::vector<const DwgStagedEntity*> found;
  for (const DwgStagedEntity& e : document.entities)
    if (e.type == type) found.push_back(&e);
  return found;
}

std::vector<double> fieldValues(const DwgStagedEntity& e, const std::string& name) {
  if (!e.source || e.source->kind != CadSourceKind::kSpatialMetadata) return {};
  for (const SpatialSourceField& field : decodeCadSourceFields(e.source.get()))
    if (field.name == name) return field.values;
  return {};
}

class DwgBridgeProgram : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::TempDir firstRequest;
  test::TempDir secondRequest;
};

TEST_F(DwgBridgeProgram, StagesTheGeneratedDrawingThatTheReaderReadsBack) {
  const auto dwg = test::writeTestDwg(dir, "end-to-end");
  const auto staging = firstRequest / "document.kvdwg";
  const BridgeResult run = runBridge(dwg, staging, 9000000000000000001ull, 0);
  ASSERT_TRUE(run.ok) << run.error;
  ASSERT_TRUE(run.readError.empty()) << run.readError;
  const DwgStagingDocument& doc = run.document;
  EXPECT_EQ(doc.requestId, 9000000000000000001ull);
  EXPECT_NE(doc.sourceHash, 0u);
  EXPECT_EQ(doc.linetypeScale, 2.5);
  EXPECT_EQ(doc.entityLinetypeScale, 0.5);
  EXPECT_EQ(test::readFileBytes(firstRequest / "document.kvdwg.coverage"), "9 9\n");
  struct stat info {};
  ASSERT_EQ(::stat(staging.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_EQ(doc.layers[1].name, "Walls");
  EXPECT_EQ(doc.layers[1].colour, 0xFF0000u);
  const auto lines = ofType(doc, 1);
  ASSERT_EQ(lines.size(), 2u);
  const auto walls = std::find_if(lines.begin(), lines.end(),
                                  [](const DwgStagedEntity* e) { return e->layerIndex == 1; });
  ASSERT_NE(walls, lines.end());
  EXPECT_FALSE((*walls)->colourByLayer);
  EXPECT_EQ((*walls)->colour, 0x00FF00u);

  const auto texts = ofType(doc, 6);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text,
            "\xE2\x8C\x80"
            "25");
  EXPECT_DOUBLE_EQ(texts[0]->height, 2.5);
  EXPECT_DOUBLE_EQ(texts[0]->rotation, 0.5);

  // Polylines: the LWPOLYLINE with its bulge and widths, the old POLYLINE with all three
  // vertices, the ellipse as a spline.
  const DwgStagedEntity* lightweight = nullptr;
  const DwgStagedEntity* old = nullptr;
  const DwgStagedEntity* ellipse = nullptr;
  for (const DwgStagedEntity* e : ofType(doc, 5)) {
    if (e->spline)
      ellipse = e;
    else if (e->source)
      lightweight = e;
    else
      old = e;
  }
  ASSERT_TRUE(lightweight && old && ellipse);
  EXPECT_EQ(lightweight->vertices.size(), 3u);
  EXPECT_EQ(lightweight->bulges, (std::vector<double>{0.5, 0.0, 0.0}));
  EXPECT_EQ(fieldValues(*lightweight, "Polyline.StartWidths"), (std::vector<double>{1, 0, 0.5}));
  EXPECT_EQ(fieldValues(*lightweight, "Polyline.EndWidths"), (std::vector<double>{2, 0, 0.5}));
  ASSERT_EQ(old->vertices.size(), 3u);
  EXPECT_EQ(old->vertices[2].x, 5.0);
  EXPECT_EQ(old->vertices[2].y, 5.0);

  ExactNurbsResult expected;
  ellipseToExactNurbs(expected, EllipseDefinition{3, 4, 2, 1, 0.5, 0.3, 5.0, 1.0});
  ASSERT_TRUE(expected.ok);
  const NurbsCurveData& staged = *ellipse->spline;
  EXPECT_EQ(staged.degree, expected.nurbs.degree);
  EXPECT_EQ(staged.flags, expected.nurbs.flags);
  ASSERT_EQ(staged.controlPoints.size(), expected.nurbs.controlPoints.size());
  for (std::size_t i = 0; i < staged.controlPoints.size(); ++i) {
    EXPECT_NEAR(staged.controlPoints[i].x, expected.nurbs.controlPoints[i].x, 1e-12);
    EXPECT_NEAR(staged.controlPoints[i].y, expected.nurbs.controlPoints[i].y, 1e-12);
    EXPECT_NEAR(staged.weights[i], expected.nurbs.weights[i], 1e-12);
  }
  ASSERT_EQ(staged.knots.size(), expected.nurbs.knots.size());
  for (std::size_t i = 0; i < staged.knots.size(); ++i)
    EXPECT_NEAR(staged.knots[i], expected.nurbs.knots[i], 1e-12);

  // The block, both INSERTs of it (one mirrored), and paper space as a definition.
  const auto door = std::find_if(doc.blocks.begin(), doc.blocks.end(),
                                 [](const DwgStagedBlock& b) { return b.name == "DOOR"; });
  ASSERT_NE(door, doc.blocks.end());
  EXPECT_EQ(door->basePoint.x, 1.0);
  EXPECT_EQ(door->basePoint.y, 2.0);
  const auto doorIndex = static_cast<std::int32_t>(door - doc.blocks.begin());
  const auto inserts = ofType(doc, 8);
  ASSERT_EQ(inserts.size(), 2u);
  EXPECT_EQ(inserts[0]->definitionIndex, doorIndex);
  EXPECT_EQ(inserts[1]->definitionIndex, doorIndex);
  EXPECT_EQ(inserts[0]->scaleX, 1.0);
  EXPECT_EQ(inserts[1]->scaleX, -1.0);
  EXPECT_EQ(inserts[1]->scaleY, 1.0);
  EXPECT_DOUBLE_EQ(inserts[1]->rotation, 0.25);
  EXPECT_EQ(std::count_if(doc.entities.begin(), doc.entities.end(),
                          [&](const DwgStagedEntity& e) { return e.ownerDefinition == doorIndex; }),
            1);
  const auto paper = std::find_if(doc.blocks.begin(), doc.blocks.end(),
                                  [](const DwgStagedBlock& b) { return b.name == "*Paper_Space"; });
  ASSERT_NE(paper, doc.blocks.end());
  const auto circles = ofType(doc, 3);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0]->ownerDefinition, static_cast<std::int32_t>(paper - doc.blocks.begin()));

  // The same drawing staged again gives the same hash, and with the same request id, the same
  // bytes.
  const auto again = secondRequest / "document.kvdwg";
  const BridgeResult second = runBridge(dwg, again, 9000000000000000001ull, 1);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.document.sourceHash, doc.sourceHash);
  EXPECT_EQ(test::readFileBytes(again), test::readFileBytes(staging));
}

TEST_F(DwgBridgeProgram, AGarbageDrawingFailsWithTheErrorLogLineAndNoStagingFile) {
  const auto dwg = test::writeTestDwg(dir, "garbage");
  const auto staging = firstRequest / "document.kvdwg";
  const BridgeResult run = runBridge(dwg, staging, 5, 1);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.error.rfind("DWG bridge failed (exit 1); last_phase=", 0), 0u) << run.error;
  EXPECT_NE(run.error.find("; DWG decode failed: LibreDWG error "), std::string::npos) << run.error;
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(std::filesystem::exists(firstRequest / "document.kvdwg.bridge-trace.jsonl"));
  EXPECT_FALSE(std::filesystem::exists(firstRequest / "document.kvdwg.bridge-error.txt"));
  EXPECT_FALSE(std::filesystem::exists(firstRequest / "document.kvdwg.heartbeat"));
}

// The kinds the test DWG writer cannot produce, staged by the bridge's own mapping and encoders
// from decoded objects built in code, must pass the staging reader.
TEST_F(DwgBridgeProgram, EntityKindsBuiltInCodeReadBackThroughTheStagingReader) {
  const auto staging = dir / "kinds.kvdwg";
  platform::RestrictedProcess process;
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process,
      {KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/tests/dwg/bridge/write_test_staging.mjs",
       staging.string()},
      dir.path()));
  ASSERT_EQ(process.wait(std::chrono::seconds(60)), 0);
  DwgStagingDocument doc;
  std::string error;
  ASSERT_TRUE(readDwgStagingFile(staging, doc, &error)) << error;
  std::vector<int> types;
  for (const DwgStagedEntity& e : doc.entities)
    types.push_back(e.type);
  // The leader and the multileader come as what they draw, and the attribute no definition takes
  // as its text, at the end.
  EXPECT_EQ(types, (std::vector<int>{6,  13, 15, 15, 15, 15, 12, 12, 7, 5,  10, 10, 8,
                                     11, 9,  5,  5,  13, 7,  5,  13, 5, 13, 5,  10, 6}));
  ASSERT_EQ(types.size(), 26u);
  const auto& e = doc.entities;
  EXPECT_TRUE(e[0].attributeDefinition);
  EXPECT_EQ(e[0].attributeTag, "No");
  EXPECT_EQ(e[1].paths.at(0).size(), 4u);
  EXPECT_EQ(e[1].paths[0][2].x, 1.0);
  EXPECT_EQ(e[1].paths[0][2].y, 1.0);
  ASSERT_TRUE(e[2].source);
  EXPECT_EQ(e[2].source->kind, CadSourceKind::kRay);
  EXPECT_EQ(e[2].source->payload->size(), kRaySourceBytes);
  EXPECT_EQ(e[4].secondPoint.x, -1.0);
  ASSERT_TRUE(e[5].source);
  EXPECT_EQ(e[5].source->kind, CadSourceKind::kFace3d);
  EXPECT_EQ(e[5].source->payload->size(), kFace3dSourceBytes);
  EXPECT_EQ(e[6].dimensionKind, 0);
  EXPECT_EQ(e[7].dimensionKind, 4);
  EXPECT_EQ(e[7].textOverride, "R<>");
  ASSERT_TRUE(e[7].source);
  EXPECT_EQ(e[7].source->payload->size(), kDimensionSourceBytes);
  EXPECT_EQ(e[8].text, "Line \xC2\xB0");
  // Hung from its top-left corner: half its 40-unit box left, half its 3-unit line up.
  EXPECT_EQ(e[8].firstPoint.x, -19.0);
  EXPECT_EQ(e[8].firstPoint.y, 2.5);
  ASSERT_TRUE(e[9].spline);
  EXPECT_EQ(e[9].spline->controlPoints.size(), 4u);
  EXPECT_TRUE(e[10].solid);
  EXPECT_EQ(e[10].paths.size(), 1u);
  EXPECT_FALSE(e[11].solid);
  EXPECT_EQ(e[11].patternName, "ANSI31");
  ASSERT_EQ(e[11].patternLines.size(), 1u);
  EXPECT_EQ(e[11].patternLines[0].dashLengths, (std::vector<double>{0.5, -0.25}));
  // "NO" takes the definition's "No"; "LOOSE" no definition takes.
  ASSERT_EQ(e[12].attributes.size(), 1u);
  EXPECT_EQ(e[12].attributes[0].tag, "No");
  EXPECT_EQ(e[12].attributes[0].value,
            "\xC2\xB1"
            "5");
  EXPECT_EQ(e[12].attributes[0].widthFactor, 1.5);
  EXPECT_FALSE(e[12].attributes[0].text);
  EXPECT_EQ(e[13].firstPoint.x, 100.0);
  EXPECT_EQ(e[13].width, 200.0);
  EXPECT_EQ(e[13].height, 100.0);
  EXPECT_EQ(e[13].viewportStatusFlags, 0x20000 | 32);
  EXPECT_EQ(e[13].renderMode, 2);
  EXPECT_EQ(e[13].viewportTrailer, "monochrome.ctb");
  ASSERT_EQ(e[14].paths.size(), 2u);
  EXPECT_EQ(e[14].paths[1].size(), 3u);
  EXPECT_EQ(e[14].paths[1][2].y, -1.0);

  // The fit points become the curve the DXF import makes of them.
  const std::vector<Vec2> fit = {{0, 0}, {10, 20}, {30, 30}};
  const std::optional<NurbsCurveData> curve = interpolateFitPoints(fit, Vec2{1, 0}, std::nullopt);
  ASSERT_TRUE(curve && e[15].spline);
  EXPECT_EQ(e[15].spline->controlPoints, curve->controlPoints);
  EXPECT_EQ(e[15].spline->knots, curve->knots);
  // The leader: its hook line of Standard's arrow size 2 times 1.5 before its last vertex, and
  // its arrowhead at the first.
  EXPECT_EQ(e[16].vertices, (std::vector<Vec2>{{0, 0}, {5, 5}, {7, 5}, {10, 5}}));
  ASSERT_EQ(e[17].paths.size(), 1u);
  ASSERT_EQ(e[17].paths[0].size(), 3u);
  EXPECT_EQ(e[17].paths[0][0], (Vec2{0, 0}));
  EXPECT_NEAR(distance(e[17].paths[0][0], (e[17].paths[0][1] + e[17].paths[0][2]) * 0.5), 3.0,
              1e-12);
  // The multileader: its text placed by the top-left of its first line, its box the context's
  // scale times the width; each line to the leader's last point with an arrowhead; the landing.
  EXPECT_EQ(e[18].text, "Door");
  EXPECT_EQ(e[18].firstPoint, (Vec2{20, 10}));
  EXPECT_EQ(e[18].width, 16.0);
  EXPECT_EQ(e[19].vertices, (std::vector<Vec2>{{0, 0}, {18, 9}}));
  EXPECT_EQ(e[21].vertices, (std::vector<Vec2>{{0, 5}, {5, 6}, {18, 9}}));
  EXPECT_EQ(e[23].vertices, (std::vector<Vec2>{{18, 9}, {20, 9}}));
  for (const std::size_t piece : {16, 17, 18, 19, 20, 21, 22, 23}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(e[piece].handle, "2F");
  }
  // The half circle's spline edge is sampled 24 times per control point; the closing line adds
  // no point of its own.
  ASSERT_EQ(e[24].paths.size(), 1u);
  ASSERT_EQ(e[24].paths[0].size(), 121u);
  for (const Vec2& point : e[24].paths[0]) {
    EXPECT_NEAR(std::hypot(point.x, point.y), 1.0, 1e-12);
    EXPECT_GE(point.y, -1e-12);
  }
  // The attribute no definition takes is the text it draws, as a text of the INSERT's owner.
  EXPECT_EQ(e[25].text, "Free");
  EXPECT_EQ(e[25].handle, "77");
  EXPECT_EQ(e[25].firstPoint, (Vec2{9, 9}));
  EXPECT_FALSE(e[25].attributeDefinition);
  EXPECT_TRUE(doc.omitted.empty());
  EXPECT_EQ(doc.dimStyles.size(), 1u);
}

// Export mode is the program's own conversion: a DXF file becomes an R2000 DWG file; what it
// cannot read or carry fails with exit 3 and the reason in the error log, writing no DWG.
TEST_F(DwgBridgeProgram, ExportConvertsDxfOrFailsWithItsErrorLogLine) {
  struct Case {
    const char* name;
    const char* dxf;  // nullptr: no input file
    int exitCode;
    const char* log;
  };
  const Case cases[] = {
      {"a line",
       "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n0\nEOF\n", 0,
       ""},
      {"an OLE frame", "0\nSECTION\n2\nENTITIES\n0\nOLE2FRAME\n8\n0\n0\nENDSEC\n0\nEOF\n", 3,
       "DWG export cannot carry OLE2FRAME entities\n"},
      {"no input", nullptr, 3, "cannot open canonical DXF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = dir / "in.dxf";
    const auto output = dir / "out.dwg";
    const auto log = dir / "export.error.txt";
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    std::filesystem::remove(log);
    if (c.dxf) test::writeFileBytes(input, c.dxf);
    platform::RestrictedProcess process;
    ASSERT_TRUE(platform::launchRestrictedProcess(
        process,
        {KV_DWG_BRIDGE_PROGRAM, "--convert-dxf", "--input", input.string(), "--output",
         output.string(), "--error-log", log.string()},
        dir.path()));
    EXPECT_EQ(process.wait(std::chrono::seconds(60)), c.exitCode);
    if (c.exitCode == 0) {
      EXPECT_EQ(test::readFileBytes(output).substr(0, 6), "AC1015");
      EXPECT_FALSE(std::filesystem::exists(log));
    } else {
      EXPECT_EQ(test::readFileBytes(log), c.log);
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// The program runs the decoder the build copied beside it, and the source tree's only where
// there is none: a bin/ folder moved elsewhere keeps reading DWG.
TEST_F(DwgBridgeProgram, RunsTheDecoderBesideItBeforeTheSourceTrees) {
  const std::filesystem::path built = KV_DWG_BRIDGE_PROGRAM;
  EXPECT_TRUE(std::filesystem::is_regular_file(built.parent_path() / "dwg-bridge" /
                                               "kalvenor_dwg_bridge.mjs"));
  EXPECT_TRUE(std::filesystem::is_regular_file(built.parent_path() / "dwg-bridge" / "node_modules" /
                                               "@mlightcad" / "libredwg-web" / "package.json"));

  const auto bin = dir / "moved-bin";
  std::filesystem::create_directories(bin / "dwg-bridge");
  std::filesystem::copy_file(built, bin / "kalvenor-dwg-bridge");
  // A decoder that only tells where it ran.
  test::writeFileBytes(bin / "dwg-bridge" / "kalvenor_dwg_bridge.mjs", "process.exit(42);\n");
  const auto log = dir / "decode.error.txt";
  const auto run = [&] {
    platform::RestrictedProcess process;
    EXPECT_TRUE(platform::launchRestrictedProcess(
        process, {(bin / "kalvenor-dwg-bridge").string(), "--bogus", "--error-log", log.string()},
        dir.path()));
    return process.wait(std::chrono::seconds(60));
  };
  EXPECT_EQ(run(), 42);
  std::filesystem::remove_all(bin / "dwg-bridge");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(test::readFileBytes(log), "unknown argument: --bogus\n");
}

TEST_F(DwgBridgeProgram, AMalformedExportCommandLineExitsWithTwo) {
  platform::RestrictedProcess process;
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process, {KV_DWG_BRIDGE_PROGRAM, "--convert-dxf", "--input", "a.dxf", "--bogus"},
      dir.path()));
  EXPECT_EQ(process.wait(std::chrono::seconds(60)), 2);
}

}  // namespace
}  // namespace kv
