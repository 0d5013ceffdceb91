// Tests of the reference walk's budgets, cycle and expand-once tests and trace.
#include "xref/xref_traversal_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

using Stop = XrefTraversalStopKind;

// Drives the guard that a walk over nested references consults before it enters a file. A walk
// begins with traceRoot, which counts the root as an asset and opens the ancestry; enter then runs
// the checks for one reference, and leave takes an entered file off the ancestry again. Cycles and
// repeated files are only skipped, while the first exceeded budget makes the guard refuse whatever
// follows. For unique assets, placements and loads a limit of 0 means no limit, whereas depth and
// trace lines are raised to at least 1.
XrefTraversalGuard guard(std::uint32_t depth = 256, std::uint64_t unique = 0,
                         std::uint64_t placements = 0, std::uint64_t loads = 0,
                         std::uint64_t lines = 4096) {
  return XrefTraversalGuard(depth, unique, placements, loads, lines);
}

// Walks one attached reference the way the importers do; true when the file was entered.
bool enter(XrefTraversalGuard& g, const std::string& identity, std::uint32_t depth) {
  // Tested before admission, so a file that is still open above costs no load.
  if (g.isOnAncestry(identity)) {
    g.traceCycle(identity, depth, "");
    return false;
  }
  // Admission goes first, so a refused file leaves no LOAD line.
  if (!g.admitAsset(identity, depth, "") || !g.traceLoad(identity, depth, "")) return false;
  // The expand-once test remembers the file and fails on its second visit. traceCycle then puts it
  // on the ancestry, so after a true result the caller owes a leave.
  return g.traceExpandOnceSkip(identity, depth, "") && g.traceCycle(identity, depth, "");
}

TEST(XrefTraversalGuardTest, ZeroLimitsAreRaisedToOne) {
  XrefTraversalGuard g = guard(0, 0, 0, 0, 0);
  EXPECT_EQ(g.maxDepth, 1u);
  EXPECT_EQ(g.maxTraceLines, 1u);
  ASSERT_TRUE(g.traceRoot("A"));
  EXPECT_TRUE(g.admitPlacements(1, 1, ""));
  EXPECT_TRUE(g.admitAsset("B", 1, ""));
  // Depth 2 exceeds the raised limit of 1, and deepestDepth records it although the request is
  // refused.
  EXPECT_FALSE(g.admitPlacements(1, 2, ""));
  EXPECT_EQ(g.stopReason, Stop::DEPTH);
  EXPECT_EQ(g.deepestDepth, 2u);
  // Only the ROOT line survives a one-line trace.
  EXPECT_EQ(g.trace, std::vector<std::string>{"ROOT identity=A"});
  // The stop is counted even though its line found no room in the trace.
  EXPECT_EQ(g.budgetStops, 1u);
}

TEST(XrefTraversalGuardTest, UniqueAssetBudgetCountsTheRoot) {
  XrefTraversalGuard g = guard(256, 1);
  // An empty identity can't be the root, and its refusal leaves the guard ready for a real one.
  EXPECT_FALSE(g.traceRoot(""));
  ASSERT_TRUE(g.traceRoot("A"));
  EXPECT_EQ(g.uniqueAssets, 1u);
  // Known identities are re-admitted without counting, even with the budget full.
  EXPECT_TRUE(g.admitAsset("A", 1, ""));
  EXPECT_FALSE(g.admitAsset("B", 1, ""));
  EXPECT_EQ(g.stopReason, Stop::UNIQUE_ASSETS);
  EXPECT_EQ(g.uniqueAssets, 1u);

  // With a limit of three, A, B and C fit. The second B costs nothing, which makes D the fourth.
  XrefTraversalGuard open = guard(256, 3);
  open.traceRoot("A");
  EXPECT_TRUE(open.admitAsset("B", 1, ""));
  EXPECT_TRUE(open.admitAsset("B", 1, ""));
  EXPECT_TRUE(open.admitAsset("C", 1, ""));
  EXPECT_EQ(open.uniqueAssets, 3u);
  EXPECT_FALSE(open.admitAsset("D", 1, ""));
}

TEST(XrefTraversalGuardTest, PlacementBudgetStopsWithoutCounting) {
  XrefTraversalGuard g = guard(256, 0, 10);
  g.traceRoot("A");
  ASSERT_TRUE(g.admitPlacements(8, 1, ""));
  // The copy lets both requests start from 8 uses: 8 + 2 = 10 just fits, 8 + 3 = 11 doesn't.
  XrefTraversalGuard fits = g;
  EXPECT_TRUE(fits.admitPlacements(2, 1, ""));
  EXPECT_EQ(fits.placementUses, 10u);

  EXPECT_FALSE(g.admitPlacements(3, 1, "d"));
  // A request is taken whole or not at all, so the two uses still free stay free.
  EXPECT_EQ(g.placementUses, 8u);
  EXPECT_EQ(g.stopReason, Stop::PLACEMENT_USES);
  ASSERT_EQ(g.trace.size(), 2u);
  EXPECT_EQ(g.trace[1],
            "STOP reason=PLACEMENT_USES depth=1 unique=1 placements=8 loads=0 expanded=1 "
            "ancestry=[A] detail=d");
}

TEST(XrefTraversalGuardTest, LoadBudgetAndLoadLines) {
  XrefTraversalGuard g = guard(256, 0, 0, 2);
  g.traceRoot("A");
  EXPECT_TRUE(g.traceLoad("B", 1, "ref B"));
  EXPECT_TRUE(g.traceLoad("C", 1, ""));
  EXPECT_FALSE(g.traceLoad("D", 1, ""));
  EXPECT_EQ(g.loads, 2u);
  EXPECT_EQ(g.stopReason, Stop::LOADS);
  EXPECT_EQ(g.trace[1], "LOAD depth=1 identity=B detail=ref B");
  EXPECT_EQ(g.trace[2], "LOAD depth=1 identity=C");
  // rfind from position 0 tests for a prefix, which leaves the counters in the rest of the line
  // open.
  EXPECT_EQ(g.trace[3].rfind("STOP reason=LOADS depth=1 ", 0), 0u);
}

TEST(XrefTraversalGuardTest, AfterTheFirstStopNothingCountsOrTraces) {
  XrefTraversalGuard g = guard(1);
  g.traceRoot("A");
  EXPECT_FALSE(g.admitAsset("B", 2, ""));
  ASSERT_EQ(g.stopReason, Stop::DEPTH);
  const XrefTraversalGuard before = g;
  // These calls would all fit their own limits, so the refusals come from the earlier stop alone.
  EXPECT_FALSE(g.admitPlacements(1, 1, ""));
  EXPECT_FALSE(g.admitAsset("C", 1, ""));
  EXPECT_FALSE(g.traceLoad("C", 1, ""));
  EXPECT_FALSE(g.traceCycle("C", 1, ""));
  EXPECT_FALSE(g.traceExpandOnceSkip("C", 1, ""));
  EXPECT_EQ(g.stopReason, Stop::DEPTH);
  EXPECT_EQ(g.placementUses, before.placementUses);
  EXPECT_EQ(g.uniqueAssets, before.uniqueAssets);
  EXPECT_EQ(g.loads, before.loads);
  EXPECT_EQ(g.budgetStops, before.budgetStops);
  EXPECT_EQ(g.deepestDepth, before.deepestDepth);
  EXPECT_EQ(g.trace, before.trace);
  EXPECT_EQ(g.ancestry, before.ancestry);
  // A stop called directly still counts, but the first reason stays.
  g.stop(Stop::LOADS, 1, "");
  EXPECT_EQ(g.stopReason, Stop::DEPTH);
  // One stop came from admitAsset and one from the direct call; the five refused calls between
  // them added none.
  EXPECT_EQ(g.budgetStops, 2u);
}

TEST(XrefTraversalGuardTest, CycleAlongTheChainIsRefused) {
  XrefTraversalGuard g = guard();
  g.traceRoot("A");
  ASSERT_TRUE(enter(g, "B", 1));
  EXPECT_TRUE(g.isOnAncestry("A"));
  EXPECT_FALSE(enter(g, "A", 2));
  EXPECT_EQ(g.cycleSkips, 1u);
  EXPECT_EQ(g.trace.back(), "CYCLE depth=2 identity=A ancestry=[A>B]");
  // Only B was entered. The refused A was not added a second time, so it needs no leave.
  g.leave("B");
  EXPECT_FALSE(g.isOnAncestry("B"));
  EXPECT_EQ(g.ancestry, std::vector<std::string>{"A"});
  EXPECT_EQ(g.stopReason, Stop::NONE);
}

TEST(XrefTraversalGuardTest, AFileIsExpandedOncePerImport) {
  XrefTraversalGuard g = guard();
  g.traceRoot("A");
  ASSERT_TRUE(enter(g, "B", 1));
  // B goes off the ancestry but stays in the set of expanded files, which is what refuses it below
  // C.
  g.leave("B");
  ASSERT_TRUE(enter(g, "C", 1));
  // B again, below C: not a cycle, but not walked again either.
  EXPECT_FALSE(g.isOnAncestry("B"));
  EXPECT_FALSE(enter(g, "B", 2));
  EXPECT_EQ(g.repeatedExpansionSkips, 1u);
  EXPECT_EQ(g.cycleSkips, 0u);
  EXPECT_EQ(g.trace.back(), "EXPAND_ONCE_SKIP depth=2 identity=B expanded=3");
  EXPECT_EQ(g.deepestDepth, 2u);
}

TEST(XrefTraversalGuardTest, LongChainsShowTheirLastTwelveEntries) {
  XrefTraversalGuard g = guard();
  g.traceRoot("n1");
  // The root and twelve more entries make 13, one more than a trace line shows.
  for (int i = 2; i <= 13; ++i)
    ASSERT_TRUE(g.traceCycle("n" + std::to_string(i), i - 1, ""));
  EXPECT_FALSE(g.traceCycle("n5", 13, ""));
  EXPECT_EQ(g.trace.back(),
            "CYCLE depth=13 identity=n5 ancestry=[...>n2>n3>n4>n5>n6>n7>n8>n9>n10>n11>n12>n13]");
  // leave removes the last entry when it matches, else the first occurrence.
  g.leave("n3");
  EXPECT_EQ(g.ancestry.size(), 12u);
  // The chain is now n1, n2, n4: later entries move up to close the gap.
  EXPECT_EQ(g.ancestry[2], "n4");
}

TEST(XrefTraversalGuardTest, BudgetNames) {
  EXPECT_STREQ(XrefTraversalGuard::budgetName(Stop::NONE), "NONE");
  EXPECT_STREQ(XrefTraversalGuard::budgetName(Stop::DEPTH), "DEPTH");
  EXPECT_STREQ(XrefTraversalGuard::budgetName(Stop::UNIQUE_ASSETS), "UNIQUE_ASSETS");
  EXPECT_STREQ(XrefTraversalGuard::budgetName(Stop::PLACEMENT_USES), "PLACEMENT_USES");
  EXPECT_STREQ(XrefTraversalGuard::budgetName(Stop::LOADS), "LOADS");
  // A value outside the enumeration still gets a printable name.
  EXPECT_STREQ(XrefTraversalGuard::budgetName(static_cast<Stop>(9)), "UNKNOWN");
}

}  // namespace
}  // namespace kv
