/*
 * Checks the text and values that report how external references were searched for, resolved and
 * loaded, mostly by comparing whole strings, so a changed separator or field order fails a test.
 * The search roots and the choice of backend are driven through environment variables, each set
 * for one scope only. The other tests fill a resolution, a traversal guard or a validation report
 * by hand and look at the line, warning or check that comes out. Several of them reuse one object
 * through successive steps, so the order of their statements matters.
 */
#include "dwg/xref_trace/xref_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dwg/convert/dwg_backend.h"
#include "dwg/validation/dwg_validation_report.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "xref/reference_paths.h"
#include "xref/xref_path_resolution.h"
#include "xref/xref_traversal_guard.h"

namespace kv {
namespace {

TEST(XrefTrace, SearchRootsFromTheEnvironmentAreTrimmedAndSplit) {
  struct Case {
    const char* value;
    std::vector<std::filesystem::path> roots;
  };
  // A null value stands for an unset variable. In the third case the pieces are " ", "C:\refs ", "
  // \t" and "D:\more\t": the blank ones are dropped, the others trimmed, and the drive colon does
  // not split. The last case shows that duplicates are kept in order.
  for (const Case& c : {Case{nullptr, {}}, Case{"", {}},
                        Case{" ;C:\\refs ; \t;D:\\more\t", {"C:\\refs", "D:\\more"}},
                        Case{"/a;/a", {"/a", "/a"}}}) {
    test::ScopedVariable variable("KALVENOR_XREF_PATHS", c.value);
    EXPECT_EQ(xrefSearchRootsFromEnvironment(), c.roots) << (c.value ? c.value : "unset");
  }
}

TEST(XrefTrace, ResolutionLineWritesOnlyThePiecesItHas) {
  XrefResolution missing;
  missing.status = XrefResolutionStatus::MISSING;
  // Backslashes in the recorded path come out as slashes. The attempts list is written even when
  // empty, while the resolved path and the recovery matches are left out.
  EXPECT_EQ(formatXrefResolutionTraceLine("W", "C:\\x\\w.dwg", "/host", missing),
            "definition=W recorded=C:/x/w.dwg host=/host status=MISSING method=NONE attempts=[]");
  XrefResolution found;
  found.status = XrefResolutionStatus::AMBIGUOUS;
  found.method = XrefResolutionMethod::FILENAME_RECOVERY;
  found.tried = {"/a/w.dwg", "/b/w.dwg"};
  found.candidates = {"/a/w.dwg", "/b/w.dwg"};
  EXPECT_EQ(formatXrefResolutionTraceLine("W", "w.dwg", "/h", found),
            "definition=W recorded=w.dwg host=/h status=AMBIGUOUS method=FILENAME_RECOVERY "
            "attempts=[/a/w.dwg; /b/w.dwg] recoveryMatches=[/a/w.dwg; /b/w.dwg]");
  // The same object goes on with its method and attempts unchanged. Clearing the candidates is
  // what removes `recoveryMatches` from the next line.
  found.status = XrefResolutionStatus::RESOLVED;
  found.resolvedPath = "/a/w.dwg";
  found.candidates.clear();
  EXPECT_EQ(formatXrefResolutionTraceLine("W", "w.dwg", "/h", found),
            "definition=W recorded=w.dwg host=/h status=RESOLVED method=FILENAME_RECOVERY "
            "resolved=/a/w.dwg attempts=[/a/w.dwg; /b/w.dwg]");
  EXPECT_EQ(formatXrefLoadTraceLine("a.dxf", "/r/a.dxf", "LOADED", 12, 3),
            "definition=a.dxf resolved=/r/a.dxf result=LOADED childEntities=12 "
            "childDefinitions=3");
}

TEST(XrefTrace, StopReasonCopiesTheGuardAndWarnsOnABudgetStop) {
  XrefTraversalGuard guard(4, 0, 1, 0, 16);
  guard.traceRoot("root");
  // The first placement is admitted and the second refused. The refused one is not counted, so the
  // report shows one use and one budget stop.
  EXPECT_TRUE(guard.admitPlacements(1, 0, "first"));
  EXPECT_FALSE(guard.admitPlacements(1, 0, "second"));
  DwgValidationReport report;
  xrefTraversalStopReason(&report, guard);
  EXPECT_EQ(report.xrefTraversalStopReason, "PLACEMENT_USES");
  EXPECT_EQ(report.xrefTraversalPlacementUses, 1u);
  EXPECT_EQ(report.xrefTraversalBudgetStops, 1u);
  EXPECT_EQ(report.xrefTraversalTrace, guard.trace);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0], "XREF traversal stopped by safety budget: PLACEMENT_USES");
  xrefTraversalStopReason(nullptr, guard);  // no report: nothing to do
}

TEST(XrefTrace, StatusSummaryOnlyAfterDiscovery) {
  DwgValidationReport report;
  // With nothing discovered the call must add no check, which the second call on the same report
  // would otherwise hide.
  report.addXrefStatusSummary();
  EXPECT_TRUE(report.checks.empty());
  report.xrefsDiscovered = 3;
  report.xrefsResolved = 2;
  report.xrefsMissing = 1;
  report.addXrefStatusSummary();
  ASSERT_EQ(report.checks.size(), 1u);
  EXPECT_EQ(report.checks[0],
            "PARTIAL: Xref resolution/load status 2/3 resolved, 1 missing, 0 load-failed, 0 "
            "cyclic, 0 ambiguous, guard=NONE");
}

TEST(XrefTrace, SourceIdentityIsTheFileIdentityElseThePathKey) {
  test::TempDir dir;
  const auto file = dir / "a.dxf";
  std::ofstream(file) << "x";
  // The file has to exist here, as only an existing file gets a key with the "dev:" prefix.
  // Another spelling of its path gives the same key, a missing file falls back to the path key,
  // and an empty path gives an empty key.
  EXPECT_TRUE(sourceIdentityKey(file).starts_with("dev:"));
  EXPECT_EQ(sourceIdentityKey(dir / "." / "a.dxf"), sourceIdentityKey(file));
  EXPECT_EQ(sourceIdentityKey(dir / "Missing.dxf"), canonicalPathKey(dir / "Missing.dxf"));
  EXPECT_EQ(sourceIdentityKey({}), "");
}

TEST(XrefTrace, BackendIsDwgreadOrNoneWithoutTheBridge) {
  // An installed bridge is chosen in spite of the settings below, so the other two outcomes could
  // not be seen.
  if (selectDwgBackend() == kDwgBackendBridge) GTEST_SKIP() << "the DWG bridge is installed";
  test::TempDir dir;
  const auto stub = dir / "dwgread";
  std::ofstream(stub) << "#!/bin/sh\n";
  {
    // The variable holds only to the end of this block. The stub is an ordinary file that was
    // given no execute permission, and naming it is enough for the selection.
    test::ScopedVariable named("KALVENOR_DWGREAD", stub.c_str());
    EXPECT_EQ(selectDwgBackend(), kDwgBackendDwgread);
  }
  test::ScopedVariable off("KALVENOR_DWGREAD", "");
  EXPECT_EQ(selectDwgBackend(), kDwgBackendNone);
}

}  // namespace
}  // namespace kv
