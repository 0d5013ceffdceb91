// The reference pass of native DWG imports on fake drawings that a stand-in bridge maps to
// staging files built in code: cycles, shared children, overlays, non-DWG files, the depth
// budget, failed nested conversions, relative recorded paths, and the sources and legacy graft
// the import makes of them.
#include "dwg/xref_discovery/native_xref_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/dwg_semantic_store.h"
#include "dwg/import/dwg_import.h"
#include "dwg/staging/dwg_staging_document.h"
#include "dwg/staging_reader/dwg_staging_reader.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_trace/xref_trace.h"
#include "tests/dwg/support/fake_dwg_bridge.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"
#include "xref/xref_registry.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

struct Ref {
  std::string name;
  std::string path;
  bool overlay = false;
};

// Layer "0", one reference definition per ref with one model-space INSERT each, and some LINEs.
test::StagingFileBuilder drawing(const std::vector<Ref>& refs, int lines) {
  test::StagingFileBuilder b;
  b.version = 27;
  b.sourceHash = test::uniqueSourceHash();
  b.layerCount = 1;
  // The counts have to match the records written below: one definition for each reference, and one
  // INSERT for each reference plus the lines.
  b.definitionCount = std::uint32_t(refs.size());
  b.entityCount = refs.size() + std::uint64_t(lines);
  b.scales().layer("0");
  // Records go out in sequence, so layers, definitions and entities keep this order. The handles
  // start with A for INSERTs, B for definitions and C for lines, which keeps them apart within one
  // file.
  for (std::size_t i = 0; i < refs.size(); ++i)
    b.referenceBlock(refs[i].name, "B" + std::to_string(i + 1), refs[i].path, refs[i].overlay);
  b.u32(0);
  // The INSERT's target is the index of the definition written in the same position above.
  for (std::size_t i = 0; i < refs.size(); ++i)
    b.insert(std::int32_t(i), double(i) * 10.0, 0.0, "A" + std::to_string(i + 1));
  for (int i = 0; i < lines; ++i)
    b.prefix(1, 0, -1, "C" + std::to_string(i + 1)).pt(i, 0).pt(i, 5).noSource();
  return b;
}

class XrefGraphTest : public ::testing::Test {
 protected:
  // The templates folder has to exist before a test adds a drawing, since staging files are
  // written into it. The bridge variable is held in an optional because its value depends on a
  // folder known only once the fixture exists.
  void SetUp() override {
    std::filesystem::create_directory(programs / "templates");
    bridge.emplace("KALVENOR_DWG_BRIDGE",
                   test::mappedStagingBridge(programs.path(), programs / "templates").c_str());
  }

  // A drawing file the probe accepts at dir/relative, and the staging file the bridge gives
  // for it.
  std::filesystem::path addDrawing(const std::string& relative, const std::vector<Ref>& refs,
                                   int lines = 1, bool foreignRequestId = false) {
    const std::filesystem::path path = dir / relative;
    std::filesystem::create_directories(path.parent_path());
    test::writeProbeableDwg(path);
    test::StagingFileBuilder b = drawing(refs, lines);
    b.requestId = 99;
    // The staging file is found by the drawing's file name alone, so drawings in one test need
    // different names even when they are in different folders.
    const std::filesystem::path templ =
        programs / "templates" / (path.filename().string() + ".kvdwg");
    b.writeTo(templ);
    // Staging files are written with request ID 99 throughout. Without the marker such a file
    // loads; with it, the nested load ends in a request ID mismatch, which is how a test gets a
    // failed conversion.
    if (foreignRequestId) test::writeFileBytes(templ.string() + ".keep", "");
    return path;
  }

  // Reads the host's staging file and resolves its references.
  bool resolve(const std::filesystem::path& host) {
    std::string message;
    const std::filesystem::path templ =
        programs / "templates" / (host.filename().string() + ".kvdwg");
    // The host's staging file is read directly and not through the bridge, so the host does not
    // appear in bridgeInputs unless the reference pass itself asks for it.
    if (!readDwgStagingFile(templ, staging, &message)) {
      ADD_FAILURE() << message;
      return false;
    }
    // The tree, report, cache and error are fixture members, so a test can look at them after the
    // call. They also carry over if a test resolves more than once.
    return resolveNativeXrefGraph(staging, host, options, tree, report, &cache, &error);
  }

  std::vector<std::string> bridgeInputs() const {
    std::vector<std::string> lines;
    std::istringstream in(test::readFileBytes(programs / "inputs"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(std::filesystem::path(line).filename().string());
    return lines;
  }
  static std::size_t countWith(const std::vector<std::string>& lines, const std::string& part) {
    // Counts the lines that contain the text, not its occurrences, so a line holding it twice
    // counts once.
    return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(part) != std::string::npos;
    }));
  }
  const XrefTreeDb::Node& node(std::size_t index) const { return tree.nodes.at(index); }
  static std::string portable(const std::filesystem::path& path) {
    return portablePathString(canonicalPath(path));
  }

  test::TempDir dir;
  // Declared before the bridge variable: members are destroyed in reverse order, so the variable
  // goes before the folder it points into.
  test::TempDir programs;
  std::optional<test::ScopedVariable> bridge;
  DwgImportOptions options;
  DwgStagingDocument staging;
  XrefTree tree;
  DwgValidationReport report;
  XrefStagingCache cache;
  std::string error;
};

// The host counts as open from the start, so the reference back to it is already a cycle: a leads
// to b, which is loaded, and b leads to a, which is recorded as a node and cut.
TEST_F(XrefGraphTest, TwoDrawingsReferencingEachOtherAreCutAtTheSecondReference) {
  const std::filesystem::path a = addDrawing("a.dwg", {{"B", "b.dwg"}});
  addDrawing("b.dwg", {{"A", "a.dwg"}});
  ASSERT_TRUE(resolve(a)) << error;
  ASSERT_EQ(tree.nodes.size(), 2u);
  EXPECT_EQ(node(0).kind, kXrefNodeLoaded);
  EXPECT_EQ(node(1).parentId, node(0).id);
  EXPECT_EQ(node(1).kind, kXrefNodeCycle);
  EXPECT_EQ(node(1).active, 0);
  EXPECT_EQ(countWith(report.xrefLoadTrace,
                      "definition=A resolved=" + portable(a) + " result=CYCLE_BLOCKED"),
            1u);
  EXPECT_EQ(report.xrefTraversalCycleSkips, 1u);
  EXPECT_EQ(report.xrefsCycles, 1u);
  // Both nodes are discovered, the cut one included, but only b is resolved.
  EXPECT_EQ(report.xrefsDiscovered, 2u);
  EXPECT_EQ(report.xrefsResolved, 1u);
  EXPECT_EQ(countWith(report.warnings, "Xref cycle blocked: " + sourceIdentityKey(a)), 1u);
  // The host is cut without being converted: b is the bridge's only input.
  EXPECT_EQ(bridgeInputs(), std::vector<std::string>{"b.dwg"});
}

TEST_F(XrefGraphTest, AChildOfTwoParentsIsStagedAndExpandedOnce) {
  const std::filesystem::path host = addDrawing("host.dwg", {{"P1", "p1.dwg"}, {"P2", "p2.dwg"}});
  addDrawing("p1.dwg", {{"C", "c.dwg"}});
  addDrawing("p2.dwg", {{"C", "c.dwg"}});
  const std::filesystem::path c = addDrawing("c.dwg", {{"D", "d.dwg"}}, 3);
  addDrawing("d.dwg", {});
  ASSERT_TRUE(resolve(host)) << error;

  const std::string child = "definition=C resolved=" + portable(c);
  // The order is depth-first: P1, then C, D, P2 and C again. That puts the first load of C at
  // index 1 and its second use at index 4.
  ASSERT_EQ(report.xrefLoadTrace.size(), 5u);
  // The 4 entities are c's three lines and its INSERT of d.
  EXPECT_EQ(report.xrefLoadTrace[1], child + " result=LOADED childEntities=4 childDefinitions=1");
  EXPECT_EQ(report.xrefLoadTrace[4],
            child + " result=CACHE_HIT childEntities=4 childDefinitions=1");
  EXPECT_EQ(report.xrefTraversalRepeatedExpansionSkips, 1u);
  // The loads are p1, c, d and p2; the second use of c is served from the cache and not counted.
  EXPECT_EQ(report.xrefTraversalLoads, 4u);
  const std::vector<std::string> inputs = bridgeInputs();
  EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "c.dwg"), 1);
  // Both uses of c are recorded; only the first one's reference to d is.
  std::size_t cNodes = 0;
  std::size_t dNodes = 0;
  for (const XrefTreeDb::Node& n : tree.nodes) {
    cNodes += n.definitionName == "C" && n.kind == kXrefNodeLoaded;
    dNodes += n.definitionName == "D";
  }
  EXPECT_EQ(cNodes, 2u);
  EXPECT_EQ(dNodes, 1u);
  // Resolved counts references and not files: P1, P2, D and C twice make 5, while the cache below
  // holds 4 files.
  EXPECT_EQ(report.xrefsResolved, 5u);
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_TRUE(cache.contains(sourceIdentityKey(c)));
}

TEST_F(XrefGraphTest, AnOverlayIsRecordedButNotDescendedInto) {
  const std::filesystem::path host = addDrawing("host.dwg", {{"O", "o.dwg", true}});
  addDrawing("o.dwg", {{"X", "x.dwg"}});
  addDrawing("x.dwg", {});
  // The overlay's own file is still converted, since the host refers to it directly. Its reference
  // to x is neither followed nor counted as discovered.
  ASSERT_TRUE(resolve(host)) << error;
  ASSERT_EQ(tree.nodes.size(), 1u);
  EXPECT_EQ(node(0).kind, kXrefNodeLoaded);
  EXPECT_EQ(node(0).overlay, 1);
  EXPECT_EQ(report.xrefsResolved, 1u);
  EXPECT_EQ(report.xrefsDiscovered, 1u);
  EXPECT_EQ(bridgeInputs(), std::vector<std::string>{"o.dwg"});
}

TEST_F(XrefGraphTest, ReferencesThatCannotBeStaged) {
  const std::filesystem::path host =
      addDrawing("host.dwg", {{"D", "d.dxf"}, {"M", "m.dwg"}, {"G", "gone.dwg"}, {"N", ""}}, 0);
  // The file has to exist, so that the reference is found and then turned down for not being a
  // DWG. The temporary stream is closed at the end of this statement, before the file is looked
  // for.
  std::ofstream(dir / "d.dxf") << "0\nEOF\n";
  const std::filesystem::path m = addDrawing("m.dwg", {}, 1, true);
  // The pass succeeds although none of the four references loads: a bad reference becomes a node
  // and a warning, not an error for the host.
  ASSERT_TRUE(resolve(host)) << error;

  ASSERT_EQ(tree.nodes.size(), 4u);
  EXPECT_EQ(node(0).kind, kXrefNodeLoadFailed);
  EXPECT_EQ(node(1).kind, kXrefNodeLoadFailed);
  EXPECT_EQ(node(2).kind, kXrefNodeMissing);
  // A reference with no recorded path has its own kind, yet it is counted with the missing ones: G
  // and N make the 2 missing, D and M the 2 failed loads.
  EXPECT_EQ(node(3).kind, kXrefNodeUnresolved);
  EXPECT_EQ(countWith(report.xrefLoadTrace, "result=UNSUPPORTED_EXTENSION"), 1u);
  EXPECT_EQ(countWith(report.xrefLoadTrace,
                      "definition=M resolved=" + portable(m) + " result=LOAD_FAILED"),
            1u);
  EXPECT_EQ(
      countWith(report.warnings, "Resolved Xref is not a DWG and cannot enter DirectBridge tree: " +
                                     portable(dir / "d.dxf")),
      1u);
  EXPECT_EQ(countWith(report.warnings, "Xref bridge failed: " + portable(m) +
                                           " (nested XREF staging request ID mismatch)"),
            1u);
  EXPECT_EQ(countWith(report.warnings,
                      "Missing Xref: gone.dwg (host " + portablePathString(dir.path()) + ")"),
            1u);
  EXPECT_EQ(countWith(report.warnings, "XREF block has no recorded path: N"), 1u);
  EXPECT_EQ(countWith(report.xrefSearchTrace, "definition=N recorded= status=INVALID attempts=[]"),
            1u);
  EXPECT_EQ(report.xrefsLoadFailed, 2u);
  EXPECT_EQ(report.xrefsMissing, 2u);
  EXPECT_EQ(report.xrefsResolved, 0u);
  // A failed load leaves nothing in the cache that a later reference could mistake for a staged
  // drawing.
  EXPECT_TRUE(cache.empty());
}

TEST_F(XrefGraphTest, ADepthBudgetOfOneStopsAtTheFirstReferenceInsideAChild) {
  for (const std::uint32_t budget : {0u, 1u}) {
    SCOPED_TRACE(budget);
    // The tree and report are cleared for each budget, because the checks below expect the counts
    // of a single pass.
    tree = {};
    report = {};
    options.xrefDepthBudget = budget;
    const std::filesystem::path host = addDrawing("host.dwg", {{"B", "b.dwg"}});
    addDrawing("b.dwg", {{"C", "c.dwg"}});
    addDrawing("c.dwg", {});
    // Running out of depth is not an error: the pass returns true with the tree built so far and a
    // stop reason. A budget of 0 acts like 1, so the host's own references are recorded in both
    // rounds.
    ASSERT_TRUE(resolve(host)) << error;
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(node(0).definitionName, "B");
    EXPECT_EQ(report.xrefTraversalStopReason, "DEPTH");
    EXPECT_EQ(countWith(report.warnings, "XREF traversal stopped by safety budget: DEPTH"), 1u);
    EXPECT_EQ(report.xrefTraversalBudgetStops, 1u);
  }
  // Read after the loop, because the log grows over both rounds, and c must not have been asked
  // for in either.
  const std::vector<std::string> inputs = bridgeInputs();
  EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "c.dwg"), 0);
}

TEST_F(XrefGraphTest, TopLevelRecordedPathsBecomeRelativeToTheHost) {
  const std::filesystem::path host = addDrawing("host.dwg", {{"X", "x\\b.dwg"}, {"Y", "y/c.dwg"}});
  addDrawing("x/b.dwg", {});
  addDrawing("y/c.dwg", {});
  ASSERT_TRUE(resolve(host)) << error;
  // Only X is rewritten, since its recorded path has a backslash. Y already has the wanted form
  // and leaves no trace line.
  EXPECT_EQ(countWith(report.xrefSearchTrace, "normalized_relative="), 1u);
  EXPECT_EQ(report.xrefSearchTrace.back(), "definition=X normalized_relative=x/b.dwg");
  // The pass changes the host's staging document itself, so what is stored later carries the
  // relative path, as the tree node does.
  EXPECT_EQ(staging.blocks.at(0).referencePath, "x/b.dwg");
  EXPECT_EQ(staging.blocks.at(1).referencePath, "y/c.dwg");
  EXPECT_EQ(node(0).recordedPath, "x/b.dwg");
  // Comparing the two conditions holds with or without a path index: the backend is NONE exactly
  // when there are no rows.
  EXPECT_EQ(report.xrefPathIndexBackend == "NONE", report.xrefPathIndexRows == 0);
}

// An import of a drawing named relative to the working folder rewrites the same paths.
TEST_F(XrefGraphTest, ARelativeHostPathIsTakenFromTheWorkingFolder) {
  addDrawing("host.dwg", {{"X", "x\\b.dwg"}});
  addDrawing("x/b.dwg", {});
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // The result is kept and asserted only after the working folder is restored. A failed assertion
  // returns at once and would leave the process, and later tests, in the temporary folder.
  const bool resolved = resolve("host.dwg");
  std::filesystem::current_path(working);
  ASSERT_TRUE(resolved) << error;
  EXPECT_EQ(staging.blocks.at(0).referencePath, "x/b.dwg");
  EXPECT_EQ(report.xrefsResolved, 1u);
}

TEST_F(XrefGraphTest, TheLegacyGraftPutsEachChildUnderItsDefinition) {
  const std::filesystem::path host = addDrawing("host.dwg", {{"B", "b.dwg"}}, 2);
  addDrawing("b.dwg", {{"C", "c.dwg"}}, 3);
  addDrawing("c.dwg", {}, 4);
  options.legacyXrefGraft = true;
  ASSERT_TRUE(resolve(host)) << error;
  // b's three lines and its INSERT of c, plus c's four lines under b's copy of c's definition.
  EXPECT_EQ(report.xrefSourceEntities, 4u + 8u);
  // The sum 4 + 8 fits two grafts from the bottom up: c's 4 lines go into b, then b's 8 entities,
  // those 4 among them, go into the host. The host ends with 3 + 8 entities, so c's lines are
  // there once although they were copied twice.
  EXPECT_EQ(report.xrefGraftedEntities, report.xrefSourceEntities);
  ASSERT_EQ(staging.entities.size(), 3u + 8u);
  std::size_t underB = 0;
  for (const DwgStagedEntity& e : staging.entities)
    underB += e.ownerDefinition == 0;
  // Only b's own entities, three lines and an INSERT, are owned by B. The lines of c are under the
  // definition that was copied along with b.
  EXPECT_EQ(underB, 4u);
}

TEST_F(XrefGraphTest, GraftFailures) {
  const std::filesystem::path host = addDrawing("host.dwg", {{"B", "b.dwg"}});
  addDrawing("b.dwg", {});
  // The tree and cache are filled without a graft, so the graft can then be called by hand with
  // one input spoiled at a time.
  ASSERT_TRUE(resolve(host)) << error;
  DwgStagingDocument copy = staging;
  // With an empty cache the tree names a file that has no staged drawing. That is an error and not
  // an empty graft, which would lose the child's geometry in silence.
  EXPECT_FALSE(graftXrefGraph(copy, tree, 0, {}, report, &error));
  EXPECT_EQ(error, "XREF tree has no cached child staging graph: " + portable(dir / "b.dwg"));
  // The target definition is found by its source handle. The name B is unchanged and is used just
  // for the message, so a matching name does not save the graft.
  copy.blocks.at(0).sourceHandle = "FF";
  EXPECT_FALSE(graftXrefGraph(copy, tree, 0, cache, report, &error));
  EXPECT_EQ(error, "XREF tree target definition vanished before graft: B");
}

TEST_F(XrefGraphTest, TheImportRegistersOneSourcePerFile) {
  const std::filesystem::path host =
      addDrawing("plan.dwg", {{"B1", "b.dwg"}, {"B2", "b.dwg"}, {"C", "c.dwg"}});
  addDrawing("b.dwg", {{"C", "c.dwg"}});
  addDrawing("c.dwg", {});
  Document target;
  ASSERT_TRUE(DwgImport::importFile(target, host, options, &report, &error)) << error;
  const std::shared_ptr<XrefRegistry> registry = target.activeXrefRegistry();
  ASSERT_TRUE(registry);
  // Sources are kept for each file, not each reference: B1 and B2 share b.dwg, and both uses of C
  // share c.dwg.
  EXPECT_EQ(registry->sources().size(), 2u);
  // b twice and c twice: at the top and inside b.
  EXPECT_EQ(target.xrefTree.nodes.size(), 4u);
  EXPECT_EQ(report.xrefsResolved, 4u);
  EXPECT_EQ(countWith(report.checks, "PASS: linked XREF source geometry remains document-owned"),
            1u);
  EXPECT_EQ(countWith(report.checks, "PASS: XREF compact DB round-trip 4 nodes"), 1u);
}

TEST_F(XrefGraphTest, TheLegacyGraftImportChecksThatNoEntityWasLost) {
  const std::filesystem::path host = addDrawing("plan.dwg", {{"B", "b.dwg"}});
  addDrawing("b.dwg", {}, 3);
  options.legacyXrefGraft = true;
  Document target;
  ASSERT_TRUE(DwgImport::importFile(target, host, options, &report, &error)) << error;
  // With the legacy graft the child's entities are copied into the host's own store, so no
  // registry of linked sources is set up.
  EXPECT_FALSE(target.activeXrefRegistry());
  EXPECT_EQ(countWith(report.checks,
                      "PASS: legacy XREF source graph copied without entity loss (3 entities)"),
            1u);
  ASSERT_TRUE(target.semanticStore);
  // The host's line and INSERT make 2, and b's lines add 3. The INSERT stays, because the lines
  // were put under the definition it places.
  EXPECT_EQ(target.semanticStore->staging().entities.size(), 2u + 3u);
}

}  // namespace
}  // namespace kv
