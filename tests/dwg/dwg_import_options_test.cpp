// Import option defaults and the progress relay.
#include "dwg/dwg_import_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv {
namespace {

// Pins the values a default-built options object carries, then follows progress reports from
// reportProgress to the caller's callable. Each report becomes one DwgImportProgress event, with
// its fraction and worker count adjusted on the way. Without a callable the report is dropped. A
// changed default fails here first and has to be changed in both places.
TEST(DwgImportOptions, DefaultsMatchWhatEveryCallerStartsFrom) {
  const DwgImportOptions options;
  EXPECT_TRUE(options.dwgValidationFollows);
  EXPECT_TRUE(options.snapshotOriginal);
  EXPECT_EQ(options.reservedFlag2, 1);
  EXPECT_EQ(options.reservedFlag3, 0);
  EXPECT_EQ(options.tolerance0, 1e-6);
  EXPECT_EQ(options.tolerance1, 0.01);
  EXPECT_TRUE(options.reportJsonPath.empty());
  EXPECT_TRUE(options.resolveXrefs);
  EXPECT_FALSE(options.legacyXrefGraft);
  EXPECT_TRUE(options.xrefSearchRoots.empty());
  EXPECT_EQ(options.xrefPathIndexDepth, 3u);
  EXPECT_EQ(options.xrefDepthBudget, 256u);
  EXPECT_EQ(options.xrefUniqueAssetBudget, 0u);
  EXPECT_EQ(options.xrefPlacementUseBudget, 0u);
  EXPECT_EQ(options.xrefLoadBudget, 0u);
  EXPECT_EQ(options.xrefTraceLineBudget, 4096u);
  EXPECT_TRUE(options.parallelDecode);
  EXPECT_TRUE(options.shuffleDecode);
  EXPECT_EQ(options.decodeWorkers, 0u);
  EXPECT_EQ(options.parallelDecodeThreshold, 512u);
  EXPECT_EQ(options.bridgeTimeoutMs, 0u);
  EXPECT_EQ(options.eagerGpuSceneLeafLimit, 0u);
  EXPECT_FALSE(options.progress);
}

// Samples a few of the other fields, enough to show that giving a path does not bypass the
// defaults.
TEST(DwgImportOptions, ReportPathConstructorKeepsTheOtherDefaults) {
  const DwgImportOptions options("/drawings/a.dwg.kalvenor.validation.json");
  EXPECT_EQ(options.reportJsonPath, "/drawings/a.dwg.kalvenor.validation.json");
  EXPECT_EQ(options.xrefTraceLineBudget, 4096u);
  EXPECT_TRUE(options.parallelDecode);
  EXPECT_EQ(options.parallelDecodeThreshold, 512u);
}

TEST(ReportProgress, ClampsFractionRaisesWorkersAndMovesTheMessage) {
  std::vector<DwgImportProgress> events;
  DwgImportOptions options;
  options.progress = [&](const DwgImportProgress& e) { events.push_back(e); };
  // Above the range on purpose: 1.7 arrives as 1.0, and 0 workers arrive as 1. The next call
  // covers the lower end, where -0.2 becomes 0.0 and 4 workers stay 4.
  options.reportProgress(3, 5, 10, 1.7, 0, "Parallel geometry decode");
  options.reportProgress(1, 0, 0, -0.2, 4, "Parsing canonical DXF");
  // NaN compares false with both limits, so it passes through the clamp; a callable has to expect
  // it.
  options.reportProgress(6, 0, 1, std::numeric_limits<double>::quiet_NaN(), 2, "x");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].phase, 3);
  EXPECT_EQ(events[0].step, 5u);
  EXPECT_EQ(events[0].total, 10u);
  EXPECT_EQ(events[0].fraction, 1.0);
  EXPECT_EQ(events[0].workers, 1u);
  EXPECT_EQ(events[0].message, "Parallel geometry decode");
  EXPECT_EQ(events[1].fraction, 0.0);
  EXPECT_EQ(events[1].workers, 4u);
  EXPECT_TRUE(std::isnan(events[2].fraction));
}

TEST(ReportProgress, WithoutCallableDoesNothing) {
  const DwgImportOptions options;
  options.reportProgress(7, 1, 1, 2.0, 0, "done");  // must neither crash nor throw
  DwgImportOptions copy = options;
  int calls = 0;
  // Only the copy gets a callable. The original must stay silent afterwards, so the two objects
  // share no callable.
  copy.progress = [&](const DwgImportProgress&) { ++calls; };
  options.reportProgress(7, 1, 1, 1.0, 1, "done");
  EXPECT_EQ(calls, 0);
  copy.reportProgress(7, 1, 1, 1.0, 1, "done");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kv
