// The DWG import driver on stand-in bridges (shell programs that copy a staging file built in
// code, echoing the request id they are given), stand-in dwgread programs and a stand-in DXF
// import, and once on the real bridge.
#include "dwg/import/dwg_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <fstream>
#include <optional>
#include <thread>

#include "compute/dwg_gpu_scene_cache.h"
#include "document/document.h"
#include "dwg/convert/dwg_bridge_run.h"
#include "dwg/convert/fallback_converters.h"
#include "dwg/dwg_import_options.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/import/dwg_import_seam.h"
#include "dwg/validation/dwg_validation_report.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/text_store/text_kalv_db.h"
#include "kalvgit/source_link.h"
#include "platform/process/restricted_process.h"
#include "tests/dwg/support/fake_dwg_bridge.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/dwg/support/staging_file_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/missing_peer.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::StagingFileBuilder;

struct Line {
  Vec2 from;
  Vec2 to;
};

// A version-27 staging file: layer "0", no definitions, the lines and, when asked, one TEXT.
StagingFileBuilder stagingFile(const std::vector<Line>& lines, bool withText,
                               std::uint64_t sourceHash) {
  // The counts in the header must agree with the records appended below: one for each line and one
  // more for the TEXT.
  StagingFileBuilder b;
  b.version = 27;
  b.sourceHash = sourceHash;
  b.layerCount = 1;
  b.entityCount = lines.size() + (withText ? 1 : 0);
  b.scales().layer("0").u32(0);
  // The handle starts at 16 and std::to_string writes it in decimal, so the lines carry the texts
  // "16", "17", "18" and so on.
  int handle = 0x10;
  for (const Line& line : lines) {
    b.prefix(1, 0, -1, std::to_string(handle++)).pt(line.from.x, line.from.y);
    b.pt(line.to.x, line.to.y).noSource();
  }
  if (withText) {
    b.prefix(6, 0, -1, "3C").pt(0, 0).f64(2.5).f64(0).f64(0).str("Title");
    b.u8(0).str("").str("romans").noSource();
  }
  return b;
}

std::vector<Line> threeLines() {
  return {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{0, 0}, {5, 8}}};
}

void addLine(Document& document, Vec2 from, Vec2 to) {
  document.store.addLine(from, to, EntityStyle{});
}

// A copy of one progress call, kept so that a test can check the whole sequence after the import
// has returned.
struct Progress {
  std::uint8_t phase;
  double fraction;
  std::string message;
};

class DwgImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DwgImportSeam& seam = dwgImportSeam();
    // Reads the member at the time of the call, so a test can still change backend after SetUp.
    seam.selectBackend = [this] { return backend; };
    seam.importCanonicalDxf = [this](Document& document, const std::filesystem::path& dxf,
                                     const DwgImportOptions&, const std::filesystem::path& base,
                                     DwgValidationReport* report, std::string* error) {
      // Recorded before the check below, so a refused DXF import is listed too.
      dxfImports.push_back({dxf, base});
      if (!std::filesystem::is_regular_file(dxf) || !dxfImportSucceeds) {
        if (error) *error = "DXF parsed but no supported model-space geometry";
        return false;
      }
      if (report) report->canonicalDxf = dxf;
      // This single line is how a test recognizes the DXF road: the store then holds one line
      // more, while the native road adds none.
      addLine(document, {0, 0}, {1, 1});
      return true;
    };
    // The mixed-case extension makes the tests that use this source also cover the
    // case-insensitive extension check.
    source = dir / "plan.DwG";
    test::writeProbeableDwg(source);
    options.reportJsonPath = dir / "plan.DwG.kalvenor.validation.json";
    options.progress = [this](const DwgImportProgress& p) {
      progress.push_back({p.phase, p.fraction, p.message});
    };
  }
  void TearDown() override { dwgImportSeam() = defaultDwgImportSeam(); }

  std::filesystem::path stagingBridge(const StagingFileBuilder& builder,
                                      bool keepRequestId = false) {
    return test::stagingBridge(programs.path(), builder, keepRequestId);
  }
  std::filesystem::path failingBridge() { return test::failingBridge(programs.path()); }
  std::filesystem::path fakeDwgread(bool succeeds) {
    return writeProgram("dwgread", succeeds ? "printf '0\\nEOF\\n' > \"$4\"" : "exit 1");
  }
  std::filesystem::path writeProgram(const std::string& name, const std::string& body) {
    return test::writeProgram(programs.path(), name, body);
  }
  void useBridge(const std::filesystem::path& program) {
    // emplace destroys the variable held before and then sets the new one, so a test can switch
    // bridges between imports or inside a loop.
    bridgeVariable.emplace("KALVENOR_DWG_BRIDGE", program.c_str());
  }
  void useDwgread(const char* value) { dwgreadVariable.emplace("KALVENOR_DWGREAD", value); }

  bool import(Document& target) {
    // The report starts empty for each run, and error starts with a known text. A test can so tell
    // an error left untouched, as on the native road, from one that was cleared, as after a
    // dwgread import.
    report = {};
    error = "caller's text";
    return DwgImport::importFile(target, source, options, &report, &error);
  }
  std::string reportJson() const { return test::readFileBytes(options.reportJsonPath); }
  std::vector<std::string> folders() const {
    std::vector<std::string> lines;
    std::istringstream in(test::readFileBytes(programs / "folders"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  // rfind with position 0 can match at the start of the text and nowhere else, so a prefix further
  // inside a warning does not count.
  std::vector<std::string> warningsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& w : report.warnings)
      if (w.rfind(prefix, 0) == 0) found.push_back(w);
    return found;
  }

  // Members are destroyed in reverse order, so the environment variables declared last go before
  // the directories that their paths point into.
  test::TempDir dir;
  test::TempDir programs;
  std::filesystem::path source;
  DwgImportOptions options;
  std::uint8_t backend = kDwgBackendBridge;
  bool dxfImportSucceeds = true;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> dxfImports;
  std::vector<Progress> progress;
  DwgValidationReport report;
  std::string error;
  std::optional<test::ScopedVariable> bridgeVariable;
  // Unlike bridgeVariable this one is held from construction on, so a value from the machine's own
  // environment does not decide which decoder a test finds. useDwgread replaces it.
  std::optional<test::ScopedVariable> dwgreadVariable{std::in_place, "KALVENOR_DWGREAD", ""};
};

// The document's native image as bytes. Comparing it before and after a failed import shows
// whether the target was changed, without checking its parts one by one.
std::vector<std::uint8_t> nativeImage(const Document& document) {
  std::vector<std::uint8_t> image;
  EXPECT_TRUE(document.captureNativeImage(image));
  return image;
}

TEST_F(DwgImportTest, OnlyADwgExtensionInAnyCaseIsImported) {
  for (const char* name : {"x.dxf", "noextension"}) {
    SCOPED_TRACE(name);
    source = dir / name;
    Document target;
    EXPECT_FALSE(import(target));
    EXPECT_EQ(error, "DwgImport::importFile requires a .dwg source");
    // The backend is filled in even though the source is refused for its extension.
    EXPECT_EQ(report.backendCode, kDwgBackendBridge);
    EXPECT_EQ(report.backend, "Kalvenor Native DWG Pipeline (LibreDWG decoder fallback)");
  }
  // Without a backend this import must fail as well, but for another reason, which shows that
  // "plan.DwG" got past the extension check.
  backend = kDwgBackendNone;
  source = dir / "plan.DwG";
  Document target;
  EXPECT_FALSE(import(target));
  EXPECT_NE(error, "DwgImport::importFile requires a .dwg source");
}

TEST_F(DwgImportTest, WithoutBridgeOrDwgreadTheReportFileIsDeletedNotRewritten) {
  backend = kDwgBackendNone;
  // Puts a PASS report from an earlier run in place. If it survived the failed import, it would be
  // taken for the result of this one.
  std::ofstream(options.reportJsonPath) << "{\"status\": \"PASS\"}";
  Document target;
  EXPECT_FALSE(import(target));
  EXPECT_EQ(error,
            "Native DWG pipeline bridge unavailable (set KALVENOR_DWG_BRIDGE or install the "
            "Node.js kalvenor-dwg-bridge)");
  EXPECT_EQ(report.backend, "None");
  EXPECT_FALSE(std::filesystem::exists(options.reportJsonPath));
}

TEST_F(DwgImportTest, NativeRoadIndexesTheStagedDrawing) {
  const std::uint64_t hash = test::uniqueSourceHash();
  useBridge(stagingBridge(stagingFile(threeLines(), true, hash)));
  Document target;
  DraftingSettings settings;
  // Values the import must carry over. They are compared at the end of the test with the three
  // switches it turns off.
  settings.objectSnapModes = 5;
  settings.ortho = 1;
  settings.polar = 1;
  settings.polarIncrement = 30.0;
  settings.gridSnapSpacing = 25.0;
  target.setDraftingSettings(settings);
  ASSERT_TRUE(import(target)) << error;
  // Success on the native road does not touch the caller's error text.
  EXPECT_EQ(error, "caller's text");

  EXPECT_NE(reportJson().find("\"status\": \"PASS\""), std::string::npos);
  // The drawing stays in the semantic store: the geometry store gets no lines, while the three
  // lines and the TEXT make four entities there.
  EXPECT_EQ(target.store.lines.size(), 0u);
  EXPECT_TRUE(target.blocks.definitions().empty());
  ASSERT_TRUE(target.semanticStore);
  EXPECT_EQ(target.semanticStore->entityCount(), 4u);
  ASSERT_TRUE(target.textStore);
  // Persistence waits for the viewer; run it here and wait a bounded while for the build.
  target.textStore->launchWorker();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!target.textStore->summary().ready && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // The database's file name is made of the source hash and the entity count, here 4. This is why
  // the tests stage their drawings under a unique hash.
  EXPECT_EQ(target.textStore->path(), WorkspaceSandbox::instance().path() /
                                          ("dwg_text_" + std::to_string(hash) + "_4.kalvdb"));
  // The bridge ran once, and its working folder was removed even though the import succeeded.
  ASSERT_EQ(folders().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folders()[0]));
  ASSERT_TRUE(target.sourcePath);
  EXPECT_EQ(*target.sourcePath, source);
  ASSERT_TRUE(target.sourceLink);
  EXPECT_EQ(target.sourceLink->relativePath, "plan.DwG");

  std::vector<std::string> checks;
  // The input manifest line is taken out first, so that the eight others can be compared by
  // position whether it is there or not.
  for (const std::string& check : report.checks)
    if (check.rfind("PASS: KalvDB native input manifest", 0) != 0) checks.push_back(check);
  ASSERT_EQ(checks.size(), 8u);
  EXPECT_EQ(checks[0].rfind("PASS: native DWG envelope/scheduler authority AC1032 / 2054 bytes", 0),
            0u);
  EXPECT_EQ(checks[1],
            "PASS: text KalvDB column capture scheduled; persistence deferred beyond first canvas");
  EXPECT_EQ(checks[2], "PASS: SemanticDB preserved every staged INSERT and XCLIP metadata row");
  EXPECT_EQ(checks[3], "PASS: LibreDWG bridge direct-read staging validated");
  EXPECT_EQ(checks[4],
            "PASS: DWG semantic store indexed without full GeometryStore materialization");
  EXPECT_EQ(checks[5], "PASS: BLOCK/INSERT/HATCH records remain grouped; viewport cache is lazy");
  EXPECT_EQ(
      checks[6].rfind("PASS: semantic leaves receive one disjoint CPU/GPU work-lane owner", 0), 0u);
  EXPECT_EQ(checks[7].rfind("PASS: large-DWG fast-open deferred full GPU scene compilation", 0),
            0u);
  // The leaf limit is left at its default here, and no scene is compiled during the import.
  EXPECT_EQ(report.gpuSceneMode, "cpu_resident");
  EXPECT_EQ(report.gpuSceneBackend, "CPU semantic/vector");
  EXPECT_EQ(report.boundsInflationRatio, 1.0);
  // Telemetry is for the report, never a warning.
  EXPECT_EQ(
      std::count_if(report.diagnostics.begin(), report.diagnostics.end(),
                    [](const std::string& d) { return d.starts_with("import_phase_ms bridge="); }),
      1);
  for (const char* telemetry :
       {"import_phase_ms", "semantic_root_index", "direct_dwg_full_materialize"})
    EXPECT_TRUE(warningsStartingWith(telemetry).empty()) << telemetry;
  EXPECT_NE(reportJson().find("\"diagnostics\": ["), std::string::npos);

  // Five fixed steps at the head and two at the tail are the least that can arrive. The number of
  // semantic steps between them is left open.
  ASSERT_GE(progress.size(), 7u);
  const std::vector<std::pair<std::uint8_t, double>> head = {
      {0, 0.01}, {0, 0.04}, {1, 0.32}, {1, 0.52}, {4, 0.66}};
  for (std::size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(progress[i].phase, head[i].first);
    EXPECT_DOUBLE_EQ(progress[i].fraction, head[i].second);
  }
  EXPECT_EQ(progress[3].message,
            "Resolving nested native-pipeline XREF graph (0 defs / 0 inserts)");
  // Writing i + 2 < size() instead of subtracting from the unsigned size avoids a wrap-around, and
  // it leaves the last two steps to the checks after the loop.
  for (std::size_t i = head.size(); i + 2 < progress.size(); ++i) {
    EXPECT_EQ(progress[i].phase, 4);
    EXPECT_EQ(progress[i].message.rfind("C++ DWG semantic: ", 0), 0u);
    EXPECT_GE(progress[i].fraction, 0.66);
    // The small margin allows for rounding when the fraction is computed up to its upper end.
    EXPECT_LE(progress[i].fraction, 0.87 + 1e-12);
  }
  EXPECT_EQ(progress[progress.size() - 2].phase, 4);
  EXPECT_DOUBLE_EQ(progress[progress.size() - 2].fraction, 0.96);
  EXPECT_EQ(progress.back().phase, 7);
  EXPECT_DOUBLE_EQ(progress.back().fraction, 1.0);

  // The import switches off the snap master, grid snap and object snap. The chosen snap modes,
  // ortho, polar and the spacings stay as the user set them.
  const DraftingSettings after = target.draftingSettings();
  EXPECT_EQ(after.snapMaster, 0);
  EXPECT_EQ(after.gridSnap, 0);
  EXPECT_EQ(after.objectSnap, 0);
  EXPECT_EQ(after.objectSnapModes, 5u);
  EXPECT_EQ(after.ortho, 1);
  EXPECT_EQ(after.polar, 1);
  EXPECT_EQ(after.polarIncrement, 30.0);
  EXPECT_EQ(after.gridSnapSpacing, 25.0);
}

TEST_F(DwgImportTest, CoverageFileAddsOmittedEntitiesAndDiagnostics) {
  struct Case {
    std::string coverage;
    std::string status;
    std::uint64_t unsupported;
    std::vector<std::string> partial;
    std::size_t diagnostics;
  };
  // 100 minus 60 gives 40 omitted entities and there are 40 lines to match, each over 600 bytes.
  // This one case so meets both limits: 32 lines are kept, and each is cut to 450 bytes.
  std::string forty = "100 60\n";
  for (int i = 0; i < 40; ++i)
    forty += "handle " + std::to_string(i) + std::string(600, 'z') + "\n";
  const Case cases[] = {
      {"100 97\nH1 omitted\n",
       "PARTIAL",
       3,
       {"DWG bridge partial entity coverage: 97/100 normalized; 3 omitted (see per-handle "
        "diagnostics below)"},
       1},
      {"97 100\nH1 omitted\n", "PASS", 0, {}, 0},
      {forty,
       "PARTIAL",
       40,
       {"DWG bridge partial entity coverage: 60/100 normalized; 40 omitted (see per-handle "
        "diagnostics below)"},
       32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coverage.substr(0, 10));
    const StagingFileBuilder builder = stagingFile(threeLines(), false, test::uniqueSourceHash());
    useBridge(stagingBridge(builder));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // bridge runs. Opening it truncates, so each case replaces the coverage of the one before.
    std::ofstream(programs / "template.kvdwg.coverage") << c.coverage;
    Document target;
    ASSERT_TRUE(import(target)) << error;
    EXPECT_EQ(report.statusText(), c.status);
    EXPECT_EQ(report.unsupportedGeometricEntities, c.unsupported);
    EXPECT_EQ(warningsStartingWith("DWG bridge partial entity coverage: "), c.partial);
    const auto objects = warningsStartingWith("DWG object: ");
    // The second case has more normalized entities than the total, so its diagnostic line is
    // ignored and the status stays PASS.
    EXPECT_EQ(objects.size(), c.diagnostics);
    for (const std::string& w : objects)
      EXPECT_LE(w.size(), std::string("DWG object: ").size() + 450);
  }
}

// A staged record that draws nothing (a multileader without lines or text) is left out as the
// bridge leaves out what it cannot stage: counted, and named in a warning.
TEST_F(DwgImportTest, AStagedRecordThatDrawsNothingIsLeftOutAndNamed) {
  StagingFileBuilder b;
  b.version = 28;
  b.sourceHash = test::uniqueSourceHash();
  b.layerCount = 1;
  // Both records are announced and staged. Only the line reaches the store, so the count of 1 at
  // the end comes from the import and not from the header.
  b.entityCount = 2;
  b.scales().layer("0").u32(0);
  b.prefix(1, 0, -1, "10").pt(0, 0).pt(10, 0).noSource();
  b.prefix(17, 0, -1, "11").f64(1).f64(2.5).f64(1).i32(1).u8(1).u32(0).noSource();
  useBridge(stagingBridge(b));
  Document target;
  ASSERT_TRUE(import(target)) << error;
  EXPECT_EQ(report.statusText(), "PARTIAL");
  EXPECT_EQ(report.unsupportedGeometricEntities, 1u);
  EXPECT_EQ(warningsStartingWith("DWG object: "),
            (std::vector<std::string>{"DWG object: handle=11 type=MULTILEADER reason=MULTILEADER "
                                      "shows no leader line and no text"}));
  ASSERT_TRUE(target.semanticStore);
  EXPECT_EQ(target.semanticStore->entityCount(), 1u);
}

TEST_F(DwgImportTest, AStagingFileOfAnotherRequestFailsAndLeavesTheTargetAlone) {
  StagingFileBuilder builder = stagingFile(threeLines(), false, test::uniqueSourceHash());
  builder.requestId = 12345;
  useBridge(stagingBridge(builder, true));
  Document target;
  // The target holds a line so that clearing it would show in the image comparison, as an empty
  // document could not tell.
  addLine(target, {0, 0}, {3, 3});
  const std::vector<std::uint8_t> before = nativeImage(target);
  EXPECT_FALSE(import(target));
  EXPECT_EQ(error, "DWG staging request ID mismatch");
  EXPECT_FALSE(report.passed);
  EXPECT_EQ(nativeImage(target), before);
  // at(0) throws when no folder was noted, so the test also fails if the bridge was never started.
  EXPECT_FALSE(std::filesystem::exists(folders().at(0)));
}

TEST_F(DwgImportTest, ADrawingWithoutRootsPasses) {
  // A staging file with a layer and no entities is a valid empty drawing and not a failed decode.
  useBridge(stagingBridge(stagingFile({}, false, test::uniqueSourceHash())));
  Document target;
  ASSERT_TRUE(import(target)) << error;
  EXPECT_NE(std::find(report.checks.begin(), report.checks.end(),
                      "PASS: zero host semantic roots accepted; XREF/paper-space/blank DWG "
                      "domains remain valid"),
            report.checks.end());
}

TEST_F(DwgImportTest, AFarOutlierInflatesTheBoundsRatio) {
  std::vector<Line> lines;
  // Lays out 20 columns and 10 rows of short diagonals. The last one, i = 199, runs from (19, 9)
  // to (20, 10), so the whole grid covers 20 by 10 units and the full bounds equal the dense ones.
  for (int i = 0; i < 200; ++i)
    lines.push_back({{double(i % 20), double(i / 20)}, {i % 20 + 1.0, i / 20 + 1.0}});
  useBridge(stagingBridge(stagingFile(lines, false, test::uniqueSourceHash())));
  Document near;
  ASSERT_TRUE(import(near)) << error;
  EXPECT_EQ(report.boundsInflationRatio, 1.0);
  // One short line a million units away stretches the full bounds, while the dense bounds keep to
  // the grid. The ratio between them must therefore pass 4 and raise the warning.
  lines.push_back({{1e6, 1e6}, {1e6 + 1, 1e6 + 1}});
  useBridge(stagingBridge(stagingFile(lines, false, test::uniqueSourceHash())));
  Document far;
  ASSERT_TRUE(import(far)) << error;
  EXPECT_GT(report.boundsInflationRatio, 4.0);
  const auto inflated =
      warningsStartingWith("DWG full bounds inflated versus dense interactive fit by ");
  ASSERT_EQ(inflated.size(), 1u);
  EXPECT_NE(inflated[0].find("x; Zoom Extents uses dense bounds"), std::string::npos);
}

// 200 lines: enough linework for the software compute device to take the scene.
std::vector<Line> gridOfLines() {
  // The grid is the same as in the test above with half-length diagonals, so i = 199 ends at
  // (19.5, 9.5).
  std::vector<Line> lines;
  for (int i = 0; i < 200; ++i)
    lines.push_back({{double(i % 20), double(i / 20)}, {i % 20 + 0.5, i / 20 + 0.5}});
  return lines;
}

TEST_F(DwgImportTest, EagerSceneCompilesWithinTheLimitAndDefersBeyondIt) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    const char* disableGpu;
    const char* mode;
    const char* backend;
  };
  // The drawing has 200 lines, so a limit of 199 is one too few and the scene is deferred, while a
  // limit of 0 asks for none. Disabling compute does not prevent the scene: it is still built in
  // full, by the CPU.
  const Case cases[] = {
      {"within the limit", 1'000'000, "0", "full", "Software direct compositor (rebased FP32)"},
      {"below the linework", 199, "0", "deferred", "optional deferred"},
      {"compute disabled", 1'000'000, "1", "full", "CPU/fallback"},
      {"no eager scene", 0, "0", "cpu_resident", "CPU semantic/vector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so the setting of one case does not reach the next.
    const test::ScopedVariable gpu("KALVENOR_DISABLE_GPU_COMPUTE", c.disableGpu);
    options.eagerGpuSceneLeafLimit = c.limit;
    useBridge(stagingBridge(stagingFile(gridOfLines(), false, test::uniqueSourceHash())));
    Document target;
    ASSERT_TRUE(import(target)) << error;
    EXPECT_EQ(report.gpuSceneMode, c.mode);
    EXPECT_EQ(report.gpuSceneBackend, c.backend);
    const bool compiled = std::string(c.mode) == "full";
    ASSERT_EQ(target.dwgGpuScene != nullptr, compiled);
    const std::string fullCheck =
        "PASS: GPU-lane DWG prototypes/instances compiled into a bounded full-resident scene "
        "cache with Morton/BVH metadata";
    EXPECT_EQ(std::count(report.checks.begin(), report.checks.end(), fullCheck), compiled ? 1 : 0);
    // The other modes leave dwgGpuScene null, so the statistics below must not be read for them.
    if (!compiled) continue;
    const compute::DwgGpuSceneCache& scene = *target.dwgGpuScene;
    EXPECT_EQ(report.gpuScenePrototypes, scene.stats.keptPrototypes);
    // Each line gives one instance and two vertices, hence 200 and 400. A binary tree with 200
    // leaves has 199 inner nodes, which makes 399 BVH nodes.
    EXPECT_EQ(report.gpuSceneInstances, 200u);
    EXPECT_EQ(report.gpuSceneVertices, 400u);
    EXPECT_EQ(report.gpuSceneBvhNodes, 399u);
    EXPECT_EQ(report.gpuSceneHostBytes, scene.stats.hostBytes);
    EXPECT_EQ(report.gpuSceneDeviceBytes, scene.stats.deviceBytes);
    // Full mode alone does not mean the device did the work: with compute disabled the same counts
    // are reached and this flag is false.
    EXPECT_EQ(report.gpuSceneCompiledOnGpu, std::string(c.disableGpu) == "0");
  }
}

TEST_F(DwgImportTest, RecoveryRoadTakesDwgreadWhenTheBridgeFails) {
  // The backend is still the bridge, so the import tries it first and turns to dwgread after it
  // has failed.
  useBridge(failingBridge());
  useDwgread(fakeDwgread(true).c_str());
  Document target;
  ASSERT_TRUE(import(target)) << error;
  // The recovered import clears the error text. What went wrong in the bridge is kept as a warning
  // in the report instead.
  EXPECT_EQ(error, "");
  EXPECT_EQ(report.backendCode, kDwgBackendDwgread);
  EXPECT_EQ(report.backend, "LibreDWG compatibility recovery / DXF interchange");
  EXPECT_TRUE(report.compatibilityRecoveryUsed);
  EXPECT_EQ(report.statusText(), "PARTIAL");
  EXPECT_TRUE(report.canonicalDxf.empty());
  EXPECT_EQ(report.source, source);
  const auto primary = warningsStartingWith("Primary DWG decode failed: ");
  ASSERT_EQ(primary.size(), 1u);
  EXPECT_GT(primary[0].size(), std::string("Primary DWG decode failed: ").size());
  ASSERT_EQ(dxfImports.size(), 1u);
  EXPECT_EQ(dxfImports[0].first.filename(), "vendor_compatibility.dxf");
  // The base folder is that of the DWG source and not the temporary one that holds the converted
  // DXF.
  EXPECT_EQ(dxfImports[0].second, dir.path());
  EXPECT_FALSE(std::filesystem::exists(dxfImports[0].first.parent_path()));
  EXPECT_EQ(target.store.lines.size(), 1u);
  EXPECT_TRUE(target.sourceLink);
}

// Without a second decoder the import fails with what is wrong for the user, and the report
// keeps what each decoder said.
TEST_F(DwgImportTest, RecoveryRoadWithoutDwgreadSaysWhatIsWrongAndKeepsTheDetails) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"the decoder could not read the file",
       "printf '{\"phase\":\"decode\"}' > \"$8\"\n"
       "printf 'DWG decode failed: LibreDWG error 2048\\n' > \"${10}\"\nexit 1",
       "Cannot read plan.DwG: the file is damaged or not a DWG drawing"},
      {"packages missing", "printf 'DWG bridge packages are missing: x\\n' > \"${10}\"\nexit 150",
       "Cannot read plan.DwG: the DWG reader's Node.js packages are missing: run scripts/run.sh "
       "once"},
      {"out of memory", "exit 151", "Cannot read plan.DwG: the DWG reader ran out of memory"},
      {"another fault", "printf 'decoder exploded\\n' > \"${10}\"\nexit 3",
       "Cannot read plan.DwG: the DWG reader failed: decoder exploded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The distance from the start of the array is the index of the case, which gives each program
    // a file name of its own.
    useBridge(writeProgram(std::string("bridge-") + std::to_string(&c - cases), c.body));
    Document target;
    addLine(target, {0, 0}, {3, 3});
    const std::vector<std::uint8_t> before = nativeImage(target);
    EXPECT_FALSE(import(target));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(report.passed);
    // The decoder's raw message belongs to the diagnostics, so it must be found in the JSON report
    // and not among the warnings.
    EXPECT_TRUE(warningsStartingWith("bridge_failure").empty());
    const std::string json = reportJson();
    EXPECT_NE(json.find("\"bridge_failure: DWG bridge failed (exit "), std::string::npos) << json;
    EXPECT_NE(json.find("\"compatibility decoder: Independent LibreDWG dwgread decoder not "
                        "installed or configured\""),
              std::string::npos);
    EXPECT_EQ(nativeImage(target), before);
  }
}

TEST_F(DwgImportTest, CompatibilityRoadWithoutBridge) {
  // dwgread is the chosen backend here and no bridge is tried, yet the result still counts as
  // compatibility recovery and so stays PARTIAL.
  backend = kDwgBackendDwgread;
  useDwgread(fakeDwgread(true).c_str());
  Document target;
  ASSERT_TRUE(import(target)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(report.backend, "LibreDWG / DXF compatibility interchange");
  EXPECT_TRUE(report.compatibilityRecoveryUsed);
  EXPECT_EQ(report.statusText(), "PARTIAL");
  EXPECT_NE(reportJson().find("\"status\": \"PARTIAL\""), std::string::npos);
  EXPECT_EQ(dxfImports.at(0).first.filename(), "compatibility.dxf");
  EXPECT_EQ(target.store.lines.size(), 1u);
  EXPECT_EQ(target.draftingSettings().snapMaster, 0);
}

// A snapshot that cannot be taken is a warning: the import goes on to its converter.
TEST_F(DwgImportTest, ASnapshotFailureIsOnlyAWarning) {
  backend = kDwgBackendDwgread;
  useDwgread(fakeDwgread(true).c_str());
  // The real folder must exist before the link to it. A .kalvgit that is a link leading elsewhere
  // is refused as a repository of another user, so no snapshot is taken and sourceLink stays
  // empty.
  std::filesystem::create_directories(dir / "elsewhere/.kalvgit");
  std::filesystem::create_directory_symlink(dir / "elsewhere/.kalvgit", dir / ".kalvgit");
  Document target;
  ASSERT_TRUE(import(target)) << error;
  EXPECT_EQ(warningsStartingWith("Original source snapshot: "),
            std::vector<std::string>{"Original source snapshot: Repository owned by another "
                                     "user: " +
                                     dir.path().string()});
  EXPECT_FALSE(target.sourceLink);

  // A source that is no regular file is refused before any road or snapshot reads it.
  std::filesystem::create_directory(dir / "folder.dwg");
  source = dir / "folder.dwg";
  EXPECT_FALSE(import(target));
  EXPECT_EQ(error, "not a regular file: " + source.string());
  // import() starts with a new report, so the warning of the first run cannot be found here, and
  // the second run must not have tried a snapshot.
  EXPECT_EQ(warningsStartingWith("Original source snapshot: "), std::vector<std::string>{});
}

TEST_F(DwgImportTest, CompatibilityRoadFailuresLeaveNoReportAndTheTargetAlone) {
  backend = kDwgBackendDwgread;
  struct Case {
    bool dwgreadSucceeds;
    bool dxfSucceeds;
    std::string error;
  };
  // The first case fails in the converter. The second gets past it and fails in the DXF import.
  // The prefix of the error tells the two stages apart.
  const Case cases[] = {
      {false, true, "Independent DWG decoder: LibreDWG dwgread conversion failed"},
      {true, false, "Independent DWG DXF import: DXF parsed but no supported model-space geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    useDwgread(fakeDwgread(c.dwgreadSucceeds).c_str());
    dxfImportSucceeds = c.dxfSucceeds;
    // As in the test without any decoder, an old PASS report must be gone after the failure.
    std::ofstream(options.reportJsonPath) << "{\"status\": \"PASS\"}";
    Document target;
    addLine(target, {0, 0}, {3, 3});
    const std::vector<std::uint8_t> before = nativeImage(target);
    EXPECT_FALSE(import(target));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(std::filesystem::exists(options.reportJsonPath));
    EXPECT_EQ(nativeImage(target), before);
  }
}

TEST_F(DwgImportTest, AThrownErrorFailsTheImportWithItsText) {
  backend = kDwgBackendDwgread;
  useDwgread(fakeDwgread(true).c_str());
  dwgImportSeam().importCanonicalDxf = [](Document&, const std::filesystem::path& dxf,
                                          const DwgImportOptions&, const std::filesystem::path&,
                                          DwgValidationReport*, std::string*) -> bool {
    // The converted file must still be there while the DXF import runs, as the working folder may
    // be removed only afterwards.
    EXPECT_TRUE(std::filesystem::exists(dxf));
    throw std::invalid_argument("invalid DIMENSION source payload");
  };
  Document target;
  EXPECT_FALSE(import(target));
  EXPECT_EQ(error, "invalid DIMENSION source payload");
  EXPECT_FALSE(report.passed);
  EXPECT_EQ(report.backendCode, kDwgBackendDwgread);
}

TEST_F(DwgImportTest, TheRealBridgeImportsATestDrawing) {
  // Missing packages skip the test, but once they are installed a missing node program is a
  // failure.
  if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  const std::filesystem::path node = findExecutableOnPath("node");
  ASSERT_FALSE(node.empty());
  source = dir / "end-to-end.dwg";
  platform::RestrictedProcess process;
  // A separate Node.js program writes the drawing to source, so it has to finish with exit code 0
  // before the import can read the file.
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process,
      {node.string(), KV_SOURCE_DIR "/tests/dwg/bridge/write_test_dwg.mjs", "end-to-end",
       source.string(), KV_DWG_BRIDGE_PROGRAM},
      dir.path()));
  ASSERT_EQ(process.wait(std::chrono::seconds(60)), 0);
  useBridge(KV_DWG_BRIDGE_PROGRAM);
  Document target;
  ASSERT_TRUE(import(target)) << error;
  EXPECT_TRUE(report.passed);
  ASSERT_TRUE(target.semanticStore);
  // The number of entities is left open. What matters is that the real decoder filled the semantic
  // store and left the geometry store without lines.
  EXPECT_GT(target.semanticStore->entityCount(), 0u);
  EXPECT_EQ(target.store.lines.size(), 0u);
}

// A written drawing of 300 entities compiles its scene on the software device during the import.
TEST_F(DwgImportTest, TheRealBridgeCompilesAnEagerScene) {
  if (!std::filesystem::exists(KV_SOURCE_DIR "/dwg/bridge/node_modules"))
    KV_SKIP_WITHOUT_PEER() << "the bridge's packages are not installed (npm ci in dwg/bridge)";
  const std::filesystem::path node = findExecutableOnPath("node");
  ASSERT_FALSE(node.empty());
  source = dir / "many.dwg";
  platform::RestrictedProcess process;
  ASSERT_TRUE(platform::launchRestrictedProcess(
      process,
      {node.string(), KV_SOURCE_DIR "/tests/dwg/bridge/write_test_dwg.mjs", "entities-300",
       source.string(), KV_DWG_BRIDGE_PROGRAM},
      dir.path()));
  ASSERT_EQ(process.wait(std::chrono::seconds(60)), 0);
  useBridge(KV_DWG_BRIDGE_PROGRAM);
  // Set explicitly so that a value from the caller's environment cannot turn compute off and
  // change the backend.
  const test::ScopedVariable gpu("KALVENOR_DISABLE_GPU_COMPUTE", "0");
  options.eagerGpuSceneLeafLimit = 1'000'000;
  Document target;
  ASSERT_TRUE(import(target)) << error;
  EXPECT_EQ(report.gpuSceneMode, "full");
  EXPECT_EQ(report.gpuSceneBackend.rfind("Software ", 0), 0u) << report.gpuSceneBackend;
  // A lower bound, since not each of the 300 entities has to become an instance. The exact number
  // is compared with the scene itself below.
  EXPECT_GE(report.gpuSceneInstances, 96u);
  ASSERT_TRUE(target.dwgGpuScene);
  EXPECT_EQ(report.gpuSceneInstances, target.dwgGpuScene->stats.instances);
  EXPECT_EQ(std::count(report.checks.begin(), report.checks.end(),
                       "PASS: GPU-lane DWG prototypes/instances compiled into a bounded "
                       "full-resident scene cache with Morton/BVH metadata"),
            1);
}

// The functions an import starts with are the real ones: a canonical DXF written by the DXF
// writer comes back through importDxfFile.
TEST(DwgImportDefaults, ImportDxfFileUsesTheCanonicalDxfImport) {
  // Uses no fixture, so the seam keeps its defaults and importDxfFile is called directly.
  test::TempDir dir;
  Document written;
  Vec2 from{1, 2};
  Vec2 to{5, 7};
  written.store.addLine(from, to, EntityStyle{});
  std::string error;
  ASSERT_TRUE(written.exportDxf(dir / "plan.dxf", &error)) << error;

  Document target;
  DwgValidationReport report;
  ASSERT_TRUE(importDxfFile(target, dir / "plan.dxf", DwgImportOptions{}, &report, &error))
      << error;
  // The order of the ends is checked too: a line that came back reversed would have the same shape
  // but fail here.
  ASSERT_EQ(target.store.entityIds().size(), 1u);
  const auto line = target.store.findLine(target.store.entityIds().front());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->a, from);
  EXPECT_EQ(line->b, to);
}

}  // namespace
}  // namespace kv
