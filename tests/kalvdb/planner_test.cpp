// The filter planner: selectivity sampling, the worker cost model, and every execution mode and
// parallel strategy giving exactly the serial result.
#include "kalvdb/exec/planner.h"

#include <gtest/gtest.h>

#include <random>

#include "kalvdb/exec/filter.h"
#include "kalvdb/exec/parallel_scan.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/runtime/runtime.h"
#include "tests/kalvdb/state_builder.h"

namespace kalvdb::detail {
namespace {

// Rows per chunk. It sizes the data, marks where chunk 1 begins and turns a chunk and a position
// into a row id, so it has to agree with the chunk size of the states under test.
constexpr std::uint64_t kChunk = 4096;

// Draws values in [0, distinct) from a fixed seed, so every run sees the same data. distinct is a
// divisor and must not be zero.
std::vector<std::int64_t> randomValues(std::uint64_t rows, std::uint64_t distinct,
                                       std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::int64_t> values(rows);
  for (auto& v : values)
    v = static_cast<std::int64_t>(random() % distinct);
  return values;
}

// The worker count expected when the caller sets no limit. With 16 hardware threads, a capacity of
// 8 and 161 chunks it gives 8. hardware_concurrency may return 0 when the number is unknown, hence
// the floor of 1.
std::uint32_t allWorkers(std::uint64_t chunks) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>({std::max(1u, std::thread::hardware_concurrency()),
                               Runtime::instance()->capacity(), chunks}));
}

TEST(Planner, SelectivityBuckets) {
  struct Case {
    double fraction;
    std::size_t bucket;
  };
  // Fractions outside 0 to 1 must still give a usable bucket: -1 lands in the first and 5 in the
  // last, like 0 and 1.0.
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.004, 0}, Case{0.007, 1}, Case{0.2, 3},
                        Case{0.375, 3}, Case{0.65, 4}, Case{0.9, 6}, Case{1.0, 6}, Case{5, 6}}) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(selectivityBucket(c.fraction), c.bucket);
  }
  EXPECT_EQ(sizeClass(1'999'999), 0u);
  EXPECT_EQ(sizeClass(2'000'000), 1u);
  EXPECT_EQ(sizeClass(7'999'999), 1u);
  EXPECT_EQ(sizeClass(8'000'000), 2u);
}

TEST(Planner, WorkerCostModel) {
  struct Case {
    std::uint64_t rows;
    std::uint64_t chunks;
    double upper;
    std::uint32_t most;
    std::uint32_t workers;
  };
  // 10,000,000 rows fill 2441.4 chunks of 4096, hence 2442. The limit is 524,288 rows, or 128 full
  // chunks: one row below it a selective scan stays serial, and exactly at it the upper bound of
  // 1.0 keeps the count at one.
  const Case cases[] = {
      {524'287, 128, 0.01, 8, 1},      // too few rows
      {10'000'000, 1, 0.01, 8, 1},     // one chunk
      {10'000'000, 2442, 0.01, 1, 1},  // one worker allowed
      {10'000'000, 2442, 0.01, 8, 8},  // selective: every worker pays
      {10'000'000, 2442, 0.01, 3, 3},  // capped by the caller
      {524'288, 128, 1.0, 8, 1},       // everything matches: merging costs more than it saves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.most << " workers");
    EXPECT_EQ(chooseWorkerCount(c.rows, c.chunks, c.upper, 1.0, c.most), c.workers);
  }
}

TEST(Planner, SamplingIsRepeatableAndBounded) {
  const auto values = randomValues(20 * kChunk, 10, 3);
  const auto state = test::signedState(values);
  std::vector<std::uint64_t> chunks(20);
  std::iota(chunks.begin(), chunks.end(), 0);
  const Value value(std::int64_t{4});
  const ScanRequest request{*state, *Runtime::instance(), 0, Compare::Less, value,
                            chunks, 20 * kChunk};
  const SelectivityEstimate a = estimateSelectivity(request, 1);
  const SelectivityEstimate b = estimateSelectivity(request, 1);
  EXPECT_EQ(a.samples, 256u);
  EXPECT_EQ(a.fraction, b.fraction);
  EXPECT_EQ(a.upper, b.upper);
  EXPECT_EQ(a.clustering, b.clustering);
  // About 40 % match; the interval holds the observed share.
  EXPECT_GT(a.fraction, 0.3);
  // With 256 samples and a true share of 0.4 the standard error is about 0.03, so 0.3 to 0.5
  // leaves roughly three of them on each side.
  EXPECT_LT(a.fraction, 0.5);
  EXPECT_GT(a.upper, a.fraction);
  EXPECT_GT(a.confidence, 0.0);
  EXPECT_LT(a.clustering, 0.0125);  // uniform data does not cluster

  // No row holds -1, so no sample can match and the fraction is exactly zero. The upper bound may
  // stay above zero, because 256 misses prove nothing about the other rows.
  const Value none(std::int64_t{-1});
  const ScanRequest empty{*state, *Runtime::instance(), 0, Compare::Equal, none,
                          chunks, 20 * kChunk};
  const SelectivityEstimate zero = estimateSelectivity(empty, 1);
  EXPECT_EQ(zero.fraction, 0.0);
  EXPECT_LT(zero.upper, 0.05);
}

TEST(Planner, AutomaticModeStaysSerialForSmallScans) {
  struct Case {
    std::uint64_t rows;
    bool estimated;
  };
  // 3 chunks are 12,288 rows, too few to be sampled; 100 chunks are 409,600 rows, which are
  // sampled but still lie below the parallel limit.
  for (const Case& c : {Case{3 * kChunk, false}, Case{100 * kChunk, true}}) {
    SCOPED_TRACE(c.rows);
    const auto values = randomValues(c.rows, 50, 9);
    const auto state = test::signedState(values);
    QueryOptions options;
    options.useCache = false;
    FilterReport report;
    const auto rows = runFilter(*state, 0, Compare::Less, std::int64_t{20}, options, &report);
    ASSERT_EQ(report.path, FilterPath::Scan);
    EXPECT_EQ(report.plan.estimated, c.estimated);
    EXPECT_EQ(report.plan.workers, 1u);  // below 524,288 candidate rows
    EXPECT_EQ(report.plan.strategy, ScanStrategy::Serial);
    EXPECT_EQ(rows, test::bruteForce(values, {}, Compare::Less, 20));
  }
}

// Data of 160 chunks (enough rows for automatic mode to go parallel) whose matches cluster in
// some chunks, with erased rows.
struct ModeColumn {
  std::vector<std::int64_t> values;
  std::vector<std::uint64_t> erased;
  std::shared_ptr<State> state;

  ModeColumn() {
    // 655,437 rows: 160 full chunks and a last one of 77 rows, so that work split by chunks also
    // has to cope with a short end.
    values = randomValues(160 * kChunk + 77, 1000, 11);
    for (std::uint64_t r = 0; r < values.size(); ++r) {
      // Chunks 3, 10, 17 and so on are left with values 0 to 9. Less 5 matches about half of their
      // rows but only 0.5 % of the others.
      if ((r / kChunk) % 7 == 3) values[r] %= 10;  // dense matches for small values
    }
    for (std::uint64_t r = 5; r < values.size(); r += 1013)
      erased.push_back(r);
    // Built last, when values and erased are final: the tests compute the expected rows from these
    // two vectors, so the state has to hold the same data.
    state = test::signedState(values, erased);
  }
};

// Options that leave the scan to the planner: no cache, no routes.
QueryOptions scanOptions() {
  QueryOptions options;
  options.useCache = false;
  options.useSyntheticRoutes = false;
  return options;
}

TEST(Planner, EveryModeAndStrategyGivesTheSerialResult) {
  const ModeColumn column;
  const std::uint64_t chunks = column.state->chunks.size();
  struct Case {
    const char* name;
    std::int32_t executionMode;
    std::uint8_t morselMode;
    std::uint8_t materializeMode;
    ScanStrategy parallel;  // the strategy when more than one worker runs
    ScanKernel kernel;
  };
  // The two serial cases set morselMode and materializeMode to 2 as well, which must not bring in
  // more workers. The vectors case differs from the bitmap prefix case just in materializeMode.
  const Case cases[] = {
      {"static ranges", 2, 0, 0, ScanStrategy::StaticRanges, ScanKernel::Bitmap},
      {"morsels", 2, 2, 0, ScanStrategy::Morsels, ScanKernel::Bitmap},
      {"bitmap prefix", 2, 1, 2, ScanStrategy::BitmapPrefix, ScanKernel::Bitmap},
      {"vectors", 2, 1, 1, ScanStrategy::StaticRanges, ScanKernel::Bitmap},
      {"serial direct", 1, 2, 2, ScanStrategy::Serial, ScanKernel::Direct},
      {"serial bitmap", 9, 2, 2, ScanStrategy::Serial, ScanKernel::Bitmap},
  };
  struct Query {
    Compare compare;
    std::int64_t value;
  };
  // Greater 990 can match only in the chunks that kept values up to 999, while Equal 3 and Less 5
  // match mostly in the dense ones.
  const Query queries[] = {{Compare::Equal, 3}, {Compare::Less, 5}, {Compare::Greater, 990}};
  for (const Case& c : cases) {
    for (std::uint32_t workers : {1u, 0u}) {
      for (const Query& q : queries) {
        SCOPED_TRACE(testing::Message() << c.name << ", workers " << workers << ", compare "
                                        << static_cast<int>(q.compare));
        QueryOptions options = scanOptions();
        options.executionMode = c.executionMode;
        options.morselMode = c.morselMode;
        options.materializeMode = c.materializeMode;
        options.workerCount = workers;
        FilterReport report;
        const auto rows = runFilter(*column.state, 0, q.compare, q.value, options, &report);
        ASSERT_EQ(report.path, FilterPath::Scan);
        EXPECT_EQ(rows, test::bruteForce(column.values, column.erased, q.compare, q.value));
        // Only mode 2 without a worker limit can run in parallel, and on a machine with one usable
        // worker even that expects 1 and so Serial.
        const std::uint32_t expected =
            c.executionMode == 2 && workers == 0 ? allWorkers(chunks) : 1;
        EXPECT_EQ(report.plan.workers, expected);
        EXPECT_EQ(report.plan.strategy, expected > 1 ? c.parallel : ScanStrategy::Serial);
        EXPECT_EQ(report.plan.kernel, c.kernel);
        // With the mode given explicitly the plan is made without sampling the column.
        EXPECT_FALSE(report.plan.estimated);
      }
    }
  }
}

// Automatic mode may plan anything that its learned statistics suggest; the rows stay the same
// whatever ran before in this process.
TEST(Planner, AutomaticModeOnLargeScansGivesTheSerialResult) {
  const ModeColumn column;
  // Less 2 matches about 3 % of the rows and Less 300 about 40 %, so a selective and a broad scan
  // are both planned.
  for (std::int64_t bound : {2, 300}) {
    const auto expected = test::bruteForce(column.values, column.erased, Compare::Less, bound);
    for (std::uint32_t workers : {1u, 0u}) {
      // The second round can be planned from statistics that the first one left behind.
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "workers " << workers << ", bound " << bound);
        QueryOptions options = scanOptions();
        options.workerCount = workers;
        FilterReport report;
        const auto rows = runFilter(*column.state, 0, Compare::Less, bound, options, &report);
        ASSERT_EQ(report.path, FilterPath::Scan);
        EXPECT_TRUE(report.plan.estimated);
        EXPECT_LE(report.plan.workers, workers == 1 ? 1u : 8u);
        EXPECT_EQ(rows, expected);
      }
    }
  }
}

TEST(Planner, ParallelModeWithOneCandidateChunkScansSerially) {
  const auto values = randomValues(3 * kChunk, 100, 2);
  std::vector<std::int64_t> shifted = values;
  for (std::uint64_t r = kChunk; r < shifted.size(); ++r)
    shifted[r] += 1000;  // only chunk 0 can hold values below 100
  const auto state = test::signedState(shifted);
  QueryOptions options = scanOptions();
  options.executionMode = 2;
  FilterReport report;
  const auto rows = runFilter(*state, 0, Compare::Less, std::int64_t{50}, options, &report);
  // Chunks 1 and 2 hold 1000 to 1099, so Less 50 rules out both. The one chunk left gives work to
  // a single worker, even in mode 2.
  EXPECT_EQ(report.chunksPruned, 2u);
  EXPECT_EQ(report.plan.workers, 1u);
  EXPECT_EQ(report.plan.strategy, ScanStrategy::Serial);
  EXPECT_EQ(rows, test::bruteForce(shifted, {}, Compare::Less, 50));
}

TEST(Planner, OtherColumnTypesNeverUseBitmapPrefix) {
  auto state = std::make_shared<State>();
  state->columns = {{"u", ColumnType::UInt64}, {"d", ColumnType::Double}};
  std::mt19937_64 random(4);
  std::vector<std::uint64_t> expectedU;
  std::vector<std::uint64_t> expectedD;
  for (std::uint64_t c = 0; c < 40; ++c) {
    auto chunk = makeEmptyChunk(state->columns);
    auto& u = std::get<std::vector<std::uint64_t>>(chunk->values[0]);
    auto& d = std::get<std::vector<double>>(chunk->values[1]);
    for (std::uint64_t i = 0; i < kChunk; ++i) {
      u.push_back(random() % 100);
      d.push_back(static_cast<double>(random() % 100) / 4);
      chunk->live.push_back(1);
      // Ids are collected in ascending order because the result is compared element by element.
      // Position 5 of chunk 2 is row 8197.
      if (u.back() == 42) expectedU.push_back(c * kChunk + i);
      if (d.back() < 1.0) expectedD.push_back(c * kChunk + i);
    }
    state->chunks.push_back(std::move(chunk));
  }
  state->rowCount = state->liveCount = 40 * kChunk;
  attachFreshDerivedData(*state, 1 << 20);
  QueryOptions options;
  options.useCache = false;
  options.executionMode = 2;
  options.materializeMode = 2;
  FilterReport report;
  EXPECT_EQ(runFilter(*state, 0, Compare::Equal, std::uint64_t{42}, options, &report), expectedU);
  // The options ask for materializeMode 2, but on these column types static ranges are expected
  // instead, or Serial when only one worker is usable.
  const ScanStrategy expected =
      allWorkers(40) > 1 ? ScanStrategy::StaticRanges : ScanStrategy::Serial;
  EXPECT_EQ(report.plan.strategy, expected);
  EXPECT_EQ(runFilter(*state, 1, Compare::Less, 1.0, options, &report), expectedD);
  EXPECT_EQ(report.plan.strategy, expected);
}

}  // namespace
}  // namespace kalvdb::detail
