// Filters answered by the rule chart, chunks dropped by manifolds, and what a commit carries
// over of a column's summaries, manifolds and chart.
#include <gtest/gtest.h>

#include <thread>

#include "kalvdb/database.h"
#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/filter.h"
#include "kalvdb/exec/rule_chart.h"
#include "kalvdb/exec/rule_manifold.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/state_builder.h"
#include "tests/support/temp_dir.h"

namespace kalvdb::detail {
namespace {

constexpr std::uint64_t kFilterChunk = 4096;

// (1,2,3) + k * 7 in chunk k, over 40 chunks and a partial one, with a few exceptions.
struct ChartColumn {
  std::vector<std::int64_t> values;
  std::vector<std::uint64_t> erased;
  std::shared_ptr<State> state;

  // Chunk k holds 7k + 1 to 7k + 3, so apart from the exceptions each value belongs to one chunk;
  // chunk 40 has only 123 rows, with 281 to 283. Row 70000 is both an exception and erased, which
  // is why a query for -99 must find no row.
  ChartColumn() {
    const std::uint64_t rows = 40 * kFilterChunk + 123;
    values.resize(rows);
    for (std::uint64_t r = 0; r < rows; ++r)
      values[r] = static_cast<std::int64_t>((r % kFilterChunk) % 3 + 1 + 7 * (r / kFilterChunk));
    values[5000] = 36;    // chunk 5's value, held in chunk 1
    values[70000] = -99;  // a value no model row holds
    values[90001] = 3;
    erased = {4, 8192 + 2, 70000};
    state = test::signedState(values, erased);
  }
};

// The cache is off so that each run is answered by the chart, the manifolds or a scan instead of
// an earlier result.
QueryOptions withWorkers(std::uint32_t workers) {
  QueryOptions options;
  options.useCache = false;
  options.workerCount = workers;
  return options;
}

TEST(ChartFilter, EqualityMatchesBruteForceThroughTheChart) {
  const ChartColumn column;
  for (std::uint32_t workers : {1u, 0u}) {
    // 36 sits in chunk 5 and, as an exception, in row 5000; 3 is also in row 90001. 282 and 283
    // are in the partial chunk. 0 and 1000 occur nowhere, but the chart still answers, with no
    // rows.
    for (std::int64_t value : {1, 2, 3, 9, 36, 37, -99, 282, 283, 0, 1000}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " value " << value);
      FilterReport report;
      const auto rows =
          runFilter(*column.state, 0, Compare::Equal, value, withWorkers(workers), &report);
      EXPECT_EQ(report.path, FilterPath::Chart);
      EXPECT_EQ(rows, test::bruteForce(column.values, column.erased, Compare::Equal, value));
    }
  }
}

TEST(ChartFilter, RangesMatchBruteForceAndWideOnesFallBackToTheScan) {
  const ChartColumn column;
  struct Case {
    Compare compare;
    std::int64_t value;
    FilterPath path;
  };
  // Less 10 takes little more than chunk 0 and two thirds of chunk 1, about 4 % of the rows, and
  // Greater 270 only chunks 39 and 40. Greater 100 and Less 200 cover about 63 % and 72 %, so the
  // chart declines and the scan takes over.
  const Case cases[] = {
      {Compare::Less, 10, FilterPath::Chart}, {Compare::Greater, 270, FilterPath::Chart},
      {Compare::Less, 0, FilterPath::Chart},  {Compare::Greater, 100, FilterPath::Scan},
      {Compare::Less, 200, FilterPath::Scan},
  };
  for (std::uint32_t workers : {1u, 0u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " compare "
                                      << static_cast<int>(c.compare) << " value " << c.value);
      FilterReport report;
      const auto rows =
          runFilter(*column.state, 0, c.compare, c.value, withWorkers(workers), &report);
      EXPECT_EQ(report.path, c.path);
      EXPECT_EQ(rows, test::bruteForce(column.values, column.erased, c.compare, c.value));
    }
  }
}

TEST(ChartFilter, OptionsTurnTheChartOff) {
  const ChartColumn column;
  QueryOptions options = withWorkers(1);
  options.useRuleChart = false;
  FilterReport report;
  const auto rows = runFilter(*column.state, 0, Compare::Equal, std::int64_t{9}, options, &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_EQ(rows, test::bruteForce(column.values, column.erased, Compare::Equal, 9));
}

TEST(ChartFilter, ConcurrentCallersShareOneChart) {
  const ChartColumn column;
  const auto derived = getDerivedColumn(*column.state, 0);
  ChartPtr a;
  ChartPtr b;
  // Each thread writes its own pointer and is joined before the comparison, so the test itself
  // adds no data race. Equal pointers mean that both callers got one object, not two equal charts.
  std::thread first([&] { a = ruleChart(*column.state, *derived, 0); });
  std::thread second([&] { b = ruleChart(*column.state, *derived, 0); });
  first.join();
  second.join();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
}

TEST(ManifoldFilter, PeriodicChunksWithoutTheValueAreDropped) {
  // Chunks repeat (1, 5, 3) + 100 k: 4 lies inside every chunk 0 summary but in no pattern.
  std::vector<std::int64_t> values(6 * kFilterChunk);
  for (std::uint64_t r = 0; r < values.size(); ++r) {
    const std::int64_t pattern[] = {1, 5, 3};
    values[r] = pattern[(r % kFilterChunk) % 3] + 100 * static_cast<std::int64_t>(r / kFilterChunk);
  }
  values[3 * kFilterChunk + 10] = 304;  // chunk 3 holds the value once, as an exception
  const auto state = test::signedState(values);
  QueryOptions options = withWorkers(1);
  options.useRuleChart = false;
  FilterReport report;
  // Chunks 1 to 5 start at 101 or more, so their summaries rule out 4. Chunk 0 spans 1 to 5 and
  // passes that test; its pattern (1, 5, 3) then shows that 4 is absent, and nothing is left to
  // scan.
  auto rows = runFilter(*state, 0, Compare::Equal, std::int64_t{4}, options, &report);
  EXPECT_EQ(report.path, FilterPath::Empty);
  EXPECT_EQ(report.chunksPruned, 5u);
  EXPECT_EQ(report.chunksDroppedByManifold, 1u);
  EXPECT_TRUE(rows.empty());

  // 304 lies between 301 and 305 but not in chunk 3's pattern. The manifold has to find it among
  // its exceptions, or the row would be lost.
  rows = runFilter(*state, 0, Compare::Equal, std::int64_t{304}, options, &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_EQ(report.chunksDroppedByManifold, 0u);
  EXPECT_EQ(rows, std::vector<std::uint64_t>{3 * kFilterChunk + 10});

  options.useChunkManifolds = false;
  rows = runFilter(*state, 0, Compare::Equal, std::int64_t{4}, options, &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_EQ(report.chunksDroppedByManifold, 0u);
  EXPECT_TRUE(rows.empty());
}

// All values are even, so 3 is absent although it lies within chunk 0's range of 0 to 8190. The
// manifold does not use the step to rule it out, and chunk 0 is scanned without a match.
TEST(ManifoldFilter, ArithmeticChunksAreNeverDropped) {
  std::vector<std::int64_t> values(2 * kFilterChunk);
  for (std::uint64_t r = 0; r < values.size(); ++r)
    values[r] = 2 * static_cast<std::int64_t>(r);
  const auto state = test::signedState(values);
  FilterReport report;
  const auto rows = runFilter(*state, 0, Compare::Equal, std::int64_t{3}, withWorkers(1), &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_EQ(report.chunksDroppedByManifold, 0u);
  EXPECT_TRUE(rows.empty());
}

TEST(DerivedCarryOver, CommitToChunkThreeSharesTheOtherChunksButNotTheChart) {
  // Declared before db and so destroyed after it: the database is closed while its directory still
  // exists.
  kv::test::TempDir dir;
  Database db = open(dir / "t.kdb", {{"v", ColumnType::Int64}}, 1 << 20);
  {
    Transaction tx = db.begin();
    for (std::uint64_t r = 0; r < 3 * kFilterChunk + 10; ++r)
      tx.append({static_cast<std::int64_t>((r % kFilterChunk) % 3 + 1 + 10 * (r / kFilterChunk))});
    tx.commit();
  }
  const Snapshot before = db.snapshot();
  QueryOptions options = withWorkers(1);
  FilterReport report;
  before.filter(0, Compare::Equal, std::int64_t{12}, options);  // builds manifolds and chart
  runFilter(*before.state(), 0, Compare::Greater, std::int64_t{0}, options, &report);
  ASSERT_EQ(report.path, FilterPath::Scan);  // the chart declines: summaries are built
  const auto previous = getDerivedColumn(*before.state(), 0);
  ASSERT_TRUE(previous->chartReady.load());
  ASSERT_NE(previous->chart, nullptr);
  {
    Transaction tx = db.begin();
    tx.append({std::int64_t{32}});  // row 12298, position 10 of chunk 3: on its pattern
    tx.commit();
  }
  const Snapshot after = db.snapshot();
  ASSERT_EQ(after.state()->derived->touchedChunks, std::vector<std::uint64_t>{3});
  // Read before any query runs on the new snapshot: a filter builds missing parts on use and would
  // hide what the commit itself carried over.
  const auto column = getDerivedColumn(*after.state(), 0);
  for (std::uint64_t chunk = 0; chunk < 3; ++chunk) {
    SCOPED_TRACE(chunk);
    ASSERT_TRUE(column->chunks[chunk].summaryReady.load());
    EXPECT_EQ(column->chunks[chunk].summary, previous->chunks[chunk].summary);
    ASSERT_TRUE(column->chunks[chunk].manifoldReady.load());
    EXPECT_NE(column->chunks[chunk].manifold, nullptr);
    EXPECT_EQ(column->chunks[chunk].manifold, previous->chunks[chunk].manifold);  // same object
  }
  // Chunk 3 gained a row, so its summary and manifold no longer describe it. The chart spans all
  // chunks and goes out of date with any one of them.
  EXPECT_FALSE(column->chunks[3].summaryReady.load());
  EXPECT_FALSE(column->chunks[3].manifoldReady.load());
  EXPECT_FALSE(column->chartReady.load());
  // Rebuilt on use: the new row extends chunk 3's pattern, so a new chart answers.
  EXPECT_EQ(runFilter(*after.state(), 0, Compare::Equal, std::int64_t{32}, options, &report),
            (std::vector<std::uint64_t>{3 * kFilterChunk + 1, 3 * kFilterChunk + 4,
                                        3 * kFilterChunk + 7, 3 * kFilterChunk + 10}));
  EXPECT_EQ(report.path, FilterPath::Chart);
  // The filter above filled in this same column object, so its chart is now the rebuilt one.
  EXPECT_NE(column->chart, previous->chart);
}

}  // namespace
}  // namespace kalvdb::detail
