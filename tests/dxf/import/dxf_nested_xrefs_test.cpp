// The reference walk of the import: tree nodes, cycles, repeated files, overlays, DWG
// references with and without a converter, and relocated paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "dwg/convert/dwg_backend.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dwg/xref_trace/xref_trace.h"
#include "dxf/import/dxf_import.h"
#include "dxf/import/dxf_nested_xrefs.h"
#include "dxf/parsed_dxf.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "tests/dxf/import/dxf_drawing_text.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "xref/xref_tree.h"

namespace kv {
namespace {

using test::dxfText;

// A drawing with one line and a reference block per (name, flags, path).
std::string drawingWithReferences(
    const std::vector<std::tuple<std::string, std::string, std::string>>& references,
    bool withLine = true) {
  // Each reference becomes a block with its flags in group 70 and its path in group 1. The path is
  // written as given, so a test can pass relative, dotted or Windows paths.
  test::DxfDrawingText drawing;
  for (const auto& [name, flags, path] : references)
    drawing.blocks += test::dxfBlock(name, {{70, flags}, {1, path}, {10, "0"}, {20, "0"}});
  drawing.entities = withLine ? test::lineRecord("0", "1") : std::string();
  // Without references and without a line the drawing would hold nothing at all, so a line is
  // added even when withLine is false.
  if (drawing.blocks.empty() && drawing.entities.empty())
    drawing.entities = test::lineRecord("0", "1");
  return drawing.text();
}

// Gathers everything one import gives back. Each test uses a new one, so counters and traces in
// the report start from nothing.
struct Walk {
  bool ok = false;
  std::string error;
  DwgValidationReport report;
  Document document;
};

// Runs the import with default options and leaves the outcome in walk. Callers check ok before
// they look at the tree or the report.
void importFile(Walk& walk, const std::filesystem::path& path) {
  DwgImportOptions options;
  walk.ok = importCanonicalDxf(walk.document, path, options, {}, &walk.report, &walk.error);
}

// Counts lines, not occurrences: a line that holds the needle twice adds one. Comparing the result
// with 1 therefore catches a message that was reported twice as well as one that is missing.
std::size_t countContaining(const std::vector<std::string>& lines, const std::string& needle) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
    return line.find(needle) != std::string::npos;
  }));
}

// Three outcomes of a scan: a DXF with an upper-case extension is parsed, a text file is refused
// by name, and a file that does not exist gives an error and no parsed result.
TEST(DxfNestedXrefs, ScanReadsDxfByExtensionAndRefusesOtherFiles) {
  test::TempDir dir;
  const auto upper = test::writeFile(dir / "PART.DXF", drawingWithReferences({}));
  const auto text = test::writeFile(dir / "notes.txt", "x");
  const XrefScanResult parsed = scanNestedXref(upper);
  ASSERT_NE(parsed.parsed, nullptr) << parsed.error;
  // The one record is the line that drawingWithReferences adds when it is given no references.
  EXPECT_EQ(parsed.parsed->records.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(upper));  // its own output: never removed
  const XrefScanResult refused = scanNestedXref(text);
  EXPECT_EQ(refused.parsed, nullptr);
  EXPECT_EQ(refused.error, "nested xref is not DWG/DXF: " + text.string());
  const XrefScanResult missing = scanNestedXref(dir / "gone.dxf");
  EXPECT_EQ(missing.parsed, nullptr);
  EXPECT_FALSE(missing.error.empty());
}

// Flag 4 marks an external reference and 12 is 4 + 8, where 8 makes it an overlay. Both files
// exist and both nodes end up as loaded, yet the walk opens just the attachment, so two references
// are resolved with one traversal load.
TEST(DxfNestedXrefs, AttachmentIsScannedAndOverlayOnlyRecorded) {
  test::TempDir dir;
  test::writeFile(dir / "a.dxf", drawingWithReferences({}));
  test::writeFile(dir / "o.dxf", drawingWithReferences({}));
  const auto host = test::writeFile(
      dir / "host.dxf", drawingWithReferences({{"A", "4", "a.dxf"}, {"O", "12", "o.dxf"}}));
  Walk walk;
  importFile(walk, host);
  ASSERT_TRUE(walk.ok) << walk.error;
  ASSERT_EQ(walk.document.xrefTree.nodes.size(), 2u);
  for (const auto& node : walk.document.xrefTree.nodes)
    EXPECT_EQ(node.kind, kXrefNodeLoaded);
  EXPECT_EQ(walk.report.xrefsDiscovered, 2u);
  EXPECT_EQ(walk.report.xrefsResolved, 2u);
  EXPECT_EQ(walk.report.xrefTraversalLoads, 1u);
  ASSERT_EQ(walk.report.xrefLoadTrace.size(), 1u);
  EXPECT_NE(walk.report.xrefLoadTrace[0].find("result=LOADED"), std::string::npos);
  EXPECT_NE(walk.report.xrefLoadTrace[0].find("definition=a.dxf"), std::string::npos);
  // Ties the two fields together in both directions: a backend is named exactly when at least one
  // query was made, whichever way the paths were found.
  EXPECT_EQ(walk.report.xrefPathIndexBackend != "NONE", walk.report.xrefPathIndexQueries > 0);
  ASSERT_NE(walk.document.xrefTreeDb, nullptr);
  // The node count in the message matches the two nodes of the tree, so the overlay that was not
  // scanned is in the database too.
  EXPECT_EQ(countContaining(walk.report.checks, "PASS: XREF compact DB round-trip 2 nodes"), 1u);
  EXPECT_EQ(countContaining(walk.report.checks, "PASS: Xref resolution/load status 2/2 resolved"),
            1u);
}

TEST(DxfNestedXrefs, CycleIsBlockedBelowTheSecondFile) {
  test::TempDir dir;
  const auto a = test::writeFile(dir / "a.dxf", drawingWithReferences({{"B", "4", "b.dxf"}}));
  test::writeFile(dir / "b.dxf", drawingWithReferences({{"A", "4", "a.dxf"}}));
  Walk walk;
  importFile(walk, a);
  ASSERT_TRUE(walk.ok) << walk.error;
  const auto& nodes = walk.document.xrefTree.nodes;
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].kind, kXrefNodeLoaded);
  EXPECT_EQ(nodes[1].kind, kXrefNodeCycle);
  EXPECT_EQ(nodes[1].parentId, nodes[0].id);
  EXPECT_EQ(walk.report.xrefsCycles, 1u);
  // The warning names the file that closes the loop, here the host, by its identity key and not by
  // the path text in the block.
  EXPECT_EQ(countContaining(walk.report.warnings, "Xref cycle blocked: " + sourceIdentityKey(a)),
            1u);
  EXPECT_EQ(countContaining(walk.report.xrefLoadTrace, "result=CYCLE_BLOCKED"), 1u);
}

// The two paths differ as text, part.dxf and ./part.dxf, but lead to the same file, so the match
// cannot rest on comparing strings. Both references keep a node; the second one skips the
// expansion.
TEST(DxfNestedXrefs, FileAttachedTwiceIsScannedAndExpandedOnce) {
  test::TempDir dir;
  test::writeFile(dir / "part.dxf", drawingWithReferences({}));
  const auto host =
      test::writeFile(dir / "host.dxf",
                      drawingWithReferences({{"P1", "4", "part.dxf"}, {"P2", "4", "./part.dxf"}}));
  Walk walk;
  importFile(walk, host);
  ASSERT_TRUE(walk.ok) << walk.error;
  EXPECT_EQ(walk.document.xrefTree.nodes.size(), 2u);
  EXPECT_EQ(walk.report.xrefTraversalLoads, 1u);
  EXPECT_EQ(countContaining(walk.report.xrefLoadTrace, "result=LOADED"), 1u);
  EXPECT_EQ(countContaining(walk.report.xrefTraversalTrace, "EXPAND_ONCE_SKIP"), 1u);
}

// Finding a file and reading it are counted apart: the node is loaded because the DWG exists,
// while the scan that needs a converter is recorded as a failed load. The import as a whole still
// succeeds.
TEST(DxfNestedXrefs, DwgWithoutConverterIsResolvedButNotScanned) {
  if (selectDwgBackend() == kDwgBackendBridge) GTEST_SKIP() << "the DWG bridge is installed";
  test::TempDir dir;
  test::ScopedVariable noDwgread("KALVENOR_DWGREAD", "");
  const auto dwg = test::writeFile(dir / "site.dwg", "AC1032");
  const auto host =
      test::writeFile(dir / "host.dxf", drawingWithReferences({{"S", "4", "site.dwg"}}));
  Walk walk;
  importFile(walk, host);
  ASSERT_TRUE(walk.ok) << walk.error;
  ASSERT_EQ(walk.document.xrefTree.nodes.size(), 1u);
  EXPECT_EQ(walk.document.xrefTree.nodes[0].kind, kXrefNodeLoaded);
  EXPECT_EQ(walk.report.xrefsLoadFailed, 1u);
  // The warning holds the canonical path, which can differ from the one written here when the
  // temporary folder lies behind a symbolic link. canonical() needs an existing file, so this
  // comes after the DWG is written.
  const std::string expected =
      "Xref resolved but nested scan skipped: " + std::filesystem::canonical(dwg).string() +
      " (no DWG backend available to inspect nested xref)";
  EXPECT_EQ(countContaining(walk.report.warnings, expected), 1u);
}

// Counts the direct entries of the sandbox folder whose names start with "worker-". The sandbox is
// shared by the whole process, so a caller should compare two counts and not expect zero.
std::size_t requestFolderCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WorkspaceSandbox::instance().path()))
    count += entry.path().filename().string().starts_with("worker-") ? 1 : 0;
  return count;
}

// The stub writes to its fourth argument, so the test depends on the converter being called with
// the output path in that place. It ignores the DWG itself, whose content therefore does not
// matter.
TEST(DxfNestedXrefs, DwgConvertedByDwgreadIsLoadedAndItsCopyRemoved) {
  if (selectDwgBackend() == kDwgBackendBridge) GTEST_SKIP() << "the DWG bridge is installed";
  test::TempDir dir;
  // Writes a one-line DXF to the path after "-o", as dwgread would.
  const auto stub = test::writeFile(
      dir / "stub-dwgread",
      "#!/bin/sh\nprintf "
      "'0\\nSECTION\\n2\\nENTITIES\\n0\\nLINE\\n10\\n0\\n20\\n0\\n11\\n1\\n21\\n1\\n"
      "0\\nENDSEC\\n0\\nEOF\\n' > \"$4\"\n");
  ::chmod(stub.c_str(), 0700);
  // Has to be set before the import runs, since the stub is reached through this variable.
  test::ScopedVariable dwgread("KALVENOR_DWGREAD", stub.c_str());
  test::writeFile(dir / "site.dwg", "AC1032");
  const auto host =
      test::writeFile(dir / "host.dxf", drawingWithReferences({{"S", "4", "site.dwg"}}));
  // Taken before the import, so that folders left by earlier tests in the same process do not
  // count against this one.
  const std::size_t foldersBefore = requestFolderCount();
  Walk walk;
  importFile(walk, host);
  ASSERT_TRUE(walk.ok) << walk.error;
  EXPECT_EQ(walk.report.xrefsLoadFailed, 0u);
  ASSERT_EQ(walk.report.xrefLoadTrace.size(), 1u);
  // The single child entity is the LINE printed by the stub, which shows that the converted file
  // was really read.
  EXPECT_NE(walk.report.xrefLoadTrace[0].find("result=LOADED childEntities=1"), std::string::npos);
  EXPECT_EQ(requestFolderCount(), foldersBefore);
}

// Neither Windows path exists as written. The tail xref\wall.dxf matches a file below the host's
// folder, so W is found there. The name door.dxf fits both one/ and two/, and the import leaves D
// unresolved instead of picking one of them.
TEST(DxfNestedXrefs, RelocatedAndAmbiguousReferencesAndReferenceOnlyDrawings) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "xref");
  test::writeFile(dir / "xref" / "wall.dxf", drawingWithReferences({}));
  std::filesystem::create_directories(dir / "one");
  std::filesystem::create_directories(dir / "two");
  test::writeFile(dir / "one" / "door.dxf", drawingWithReferences({}));
  test::writeFile(dir / "two" / "door.dxf", drawingWithReferences({}));
  // No line of its own: the references alone make the import succeed.
  const auto host = test::writeFile(
      dir / "host.dxf",
      drawingWithReferences(
          {{"W", "4", "C:\\Jobs\\Site\\xref\\wall.dxf"}, {"D", "4", "C:\\Old\\door.dxf"}}, false));
  Walk walk;
  importFile(walk, host);
  ASSERT_TRUE(walk.ok) << walk.error;
  EXPECT_EQ(walk.report.entities, 0u);
  EXPECT_EQ(walk.report.xrefsResolved, 1u);
  EXPECT_EQ(walk.report.xrefsAmbiguous, 1u);
  EXPECT_EQ(countContaining(walk.report.xrefSearchTrace, "method=RELOCATED_RELATIVE"), 1u);
  EXPECT_EQ(countContaining(walk.report.warnings,
                            "Ambiguous Xref filename recovery blocked: C:\\Old\\door.dxf"),
            1u);
  // One reference of two is resolved, which gives a partial status although the import itself
  // succeeded.
  EXPECT_EQ(walk.report.xrefStatusText(), "PARTIAL");
}

}  // namespace
}  // namespace kv
