// The command usage table: smoothing, ranking, the timer on every way out of a token, and one
// table per document.
#include "commands/records/command_usage_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

TEST(CommandUsageTable, FirstSampleIsTheAverageThenLaterOnesWeighFifteenPercent) {
  CommandUsageTable table;
  table.record("LINE", 40.0);
  EXPECT_EQ(table.entries["LINE"].calls, 1u);
  EXPECT_DOUBLE_EQ(table.entries["LINE"].smoothedMicroseconds, 40.0);
  table.record("LINE", 100.0);
  EXPECT_EQ(table.entries["LINE"].calls, 2u);
  // The old average keeps 85 percent: 0.85 * 40 + 0.15 * 100 = 49. The zero sample that follows
  // brings it to 0.85 * 49 = 41.65.
  EXPECT_DOUBLE_EQ(table.entries["LINE"].smoothedMicroseconds, 0.85 * 40.0 + 0.15 * 100.0);
  table.record("LINE", 0.0);
  EXPECT_DOUBLE_EQ(table.entries["LINE"].smoothedMicroseconds, 0.85 * (0.85 * 40.0 + 0.15 * 100.0));
  // A zero first sample still counts as the first.
  table.record("MOVE", 0.0);
  table.record("MOVE", 20.0);
  // 0.85 * 0 + 0.15 * 20 = 3. If an average of zero were taken to mean that no sample exists yet,
  // the result would be 20.
  EXPECT_DOUBLE_EQ(table.entries["MOVE"].smoothedMicroseconds, 3.0);
}

TEST(CommandUsageTable, RanksByCallsHighestFirst) {
  CommandUsageTable table;
  EXPECT_TRUE(table.ranked().empty());
  // The names arrive interleaved and with three different counts, so the expected order follows
  // from the counts alone and no tie has to be settled.
  for (const char* name : {"MOVE", "LINE", "LINE", "COPY", "LINE", "MOVE"})
    table.record(name, 1.0);
  const std::vector<CommandUsageRecord> records = table.ranked();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].name, "LINE");
  EXPECT_EQ(records[0].calls, 3u);
  EXPECT_EQ(records[1].name, "MOVE");
  EXPECT_EQ(records[1].calls, 2u);
  EXPECT_EQ(records[2].name, "COPY");
  EXPECT_DOUBLE_EQ(records[2].smoothedMicroseconds, 1.0);
}

TEST(CommandUsageTimer, RecordsOnceOnStopAndOnEveryWayOut) {
  CommandUsageTable table;
  {
    CommandUsageTimer timer(table, "LINE");
    timer.stop();
    EXPECT_EQ(table.entries["LINE"].calls, 1u);
    // Neither this second stop nor the destructor at the end of the block may add a call, so the
    // count stays at 1.
    timer.stop();
  }
  EXPECT_EQ(table.entries["LINE"].calls, 1u);
  EXPECT_GE(table.entries["LINE"].smoothedMicroseconds, 0.0);
  try {
    CommandUsageTimer timer(table, "MOVE");
    // Nothing calls stop here. Unwinding destroys the timer before the handler runs, and the
    // destructor makes the record.
    throw std::runtime_error("branch failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(table.entries["MOVE"].calls, 1u);
}

TEST(CommandUsageTable, HandledTokensCountPerDocumentRefusedOnesToo) {
  Document first;
  Document second;
  CommandRuntime runtime(first);
  ASSERT_TRUE(runtime.startCommand("GRIDCENTER").ok);
  EXPECT_FALSE(runtime.handleToken("x").ok);  // no point: refused, still counted
  // The replacement handler accepts whatever it gets and records nothing itself, so the second
  // count has to come from handleToken, which wraps the branch.
  runtime.branches["GRIDCENTER"].handleToken = [](CommandRuntime&, const std::string&) {
    return CommandReply{};
  };
  EXPECT_TRUE(runtime.handleToken("1,1").ok);
  EXPECT_EQ(first.commandUsage.entries["GRIDCENTER"].calls, 2u);
  EXPECT_TRUE(second.commandUsage.entries.empty());

  // Copying a document copies the counts it has so far. From then on the two tables are separate:
  // the runtime works on the first document, so its third token leaves the copy at 2.
  const Document copy(first);
  EXPECT_EQ(copy.commandUsage.entries.at("GRIDCENTER").calls, 2u);
  runtime.handleToken("2,2");
  EXPECT_EQ(first.commandUsage.entries["GRIDCENTER"].calls, 3u);
  EXPECT_EQ(copy.commandUsage.entries.at("GRIDCENTER").calls, 2u);
}

}  // namespace
}  // namespace kv
