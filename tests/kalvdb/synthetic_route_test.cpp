// Synthetic routes: equality filters on large signed columns answered through the hash routes,
// and the recent-rows route that keeps a base route usable after small commits.
#include "kalvdb/exec/synthetic_route.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "kalvdb/database.h"
#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/filter.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/state_builder.h"
#include "tests/support/temp_dir.h"

namespace kalvdb::detail {
namespace {

// Checks equality filters on large columns against a brute-force scan and confirms through the
// filter report whether a route or a scan gave the answer. A shared column of 1.2 million rows,
// built once, serves the larger tests; the others build small or threshold-sized states of their
// own. The base route is also inspected directly, entry by entry. The last test goes through a
// real database: a query first gets the base route built, then a small commit must keep it and add
// a recent-rows route for the new rows.
constexpr std::uint64_t kRows = 1'200'000;
constexpr std::int64_t kCrowded = 7;            // held by kCrowdedRows rows
constexpr std::uint64_t kCrowdedRows = 70'000;  // more than one block's 16-bit offsets reach

// 1.2 million random values, each of about 200,000 distinct ones held by a few rows, one value
// held by 70,000 rows, and some erased rows. Built once for the suite.
class RouteColumn : public testing::Test {
 protected:
  // Runs once before the first test of the suite, and the tests then only read the shared data.
  // The fixed seed makes each run use the same column.
  static void SetUpTestSuite() {
    std::mt19937_64 random(20261216);
    values_ = new std::vector<std::int64_t>(kRows);
    for (std::uint64_t r = 0; r < kRows; ++r) {
      (*values_)[r] = static_cast<std::int64_t>(random() % 200'000) - 100'000;
      // Moves chance hits on the crowded value to 8, so that only the rows filled in below hold
      // it.
      if ((*values_)[r] == kCrowded) (*values_)[r] = 8;
    }
    // The last row written is 69,999 * 17 = 1,189,983, below kRows, so the modulo never wraps and
    // exactly 70,000 different rows are set.
    for (std::uint64_t i = 0; i < kCrowdedRows; ++i)
      (*values_)[(i * 17) % kRows] = kCrowded;
    erased_ = new std::vector<std::uint64_t>;
    // Rows 3, 9976, 19949 and so on, 121 in all, which leaves 1,199,879 live rows.
    for (std::uint64_t r = 3; r < kRows; r += 9973)
      erased_->push_back(r);
    state_ = new std::shared_ptr<State>(test::signedState(*values_, *erased_));
  }
  static void TearDownTestSuite() {
    delete state_;
    delete erased_;
    delete values_;
  }

  static std::vector<std::int64_t>* values_;
  static std::vector<std::uint64_t>* erased_;
  static std::shared_ptr<State>* state_;
};

std::vector<std::int64_t>* RouteColumn::values_ = nullptr;
std::vector<std::uint64_t>* RouteColumn::erased_ = nullptr;
std::shared_ptr<State>* RouteColumn::state_ = nullptr;

// With the cache off, the reported path is how this very call found its rows and not a stored
// earlier result.
QueryOptions uncachedWithWorkers(std::uint32_t workers) {
  QueryOptions options;
  options.useCache = false;
  options.workerCount = workers;
  return options;
}

TEST(RouteBucket, StaysWithinTheGeometry) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 10000; ++i) {
    const auto value = static_cast<std::int64_t>(random());
    const RouteBucket where = routeBucket(value);
    ASSERT_LT(where.bucket, kRouteBuckets);
    ASSERT_LT(where.tag, 16);
    ASSERT_EQ(where.bucket, routeBucket(value).bucket);
  }
}

TEST_F(RouteColumn, EqualityMatchesBruteForceThroughTheRoutes) {
  const State& state = **state_;
  // Held by at least one erased row, which the result must leave out even though its cell still
  // matches.
  const std::int64_t erasedValue = (*values_)[(*erased_)[5]];
  for (std::uint32_t workers : {1u, 0u}) {
    // Column values lie from -100,000 to 99,999. Both ends are asked for, and the last two values
    // fall outside, so they must give an empty result while still going through the route.
    for (std::int64_t value :
         {std::int64_t{0}, std::int64_t{-100'000}, std::int64_t{99'999}, std::int64_t{123},
          kCrowded, erasedValue, std::int64_t{5'000'000}, INT64_MIN}) {
      SCOPED_TRACE(testing::Message() << "workers " << workers << " value " << value);
      FilterReport report;
      const auto rows =
          runFilter(state, 0, Compare::Equal, value, uncachedWithWorkers(workers), &report);
      EXPECT_EQ(report.path, FilterPath::Route);
      EXPECT_EQ(rows, test::bruteForce(*values_, *erased_, Compare::Equal, value));
    }
  }
}

TEST_F(RouteColumn, BaseRouteHoldsEveryLiveRowInBucketOrder) {
  const State& state = **state_;
  const auto route = buildBaseRoute(state, 0);
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(route->tagged);
  EXPECT_EQ(route->rows.size(), state.liveCount);
  // The crowded value's block spans more rows than 16-bit offsets reach.
  const RouteBucket crowded = routeBucket(kCrowded);
  EXPECT_NE(route->overflowIndex[crowded.bucket / kRouteSlotsPerBlock], kNoOverflow);
  const RouteRun run = route->lookup(kCrowded);
  std::uint64_t tagged = 0;
  for (std::size_t i = 0; i < run.entries.size(); ++i) {
    // The low 28 bits of an entry are the row and the top 4 bits the tag. Strictly rising rows
    // also mean that no row appears twice in a run.
    if (i > 0) {
      ASSERT_LT(run.entries[i - 1] & 0x0FFFFFFF, run.entries[i] & 0x0FFFFFFF);
    }
    tagged += (run.entries[i] >> 28) == run.tag;
  }
  // Only a lower bound: other values may share the bucket and tag, and at most 121 of the 70,000
  // crowded rows were erased, so at least 69,879 must remain.
  EXPECT_GE(tagged, kCrowdedRows - std::size(*erased_));
}

TEST_F(RouteColumn, OtherComparisonsAndDisabledRoutesScan) {
  const State& state = **state_;
  QueryOptions options = uncachedWithWorkers(1);
  options.useSyntheticRoutes = false;
  FilterReport report;
  auto rows = runFilter(state, 0, Compare::Equal, std::int64_t{123}, options, &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_EQ(rows, test::bruteForce(*values_, *erased_, Compare::Equal, 123));
  // Routes are enabled here, yet a Less filter still has to scan, because only equality is
  // answered by hashing.
  rows = runFilter(state, 0, Compare::Less, std::int64_t{-99'990}, uncachedWithWorkers(1), &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_EQ(rows, test::bruteForce(*values_, *erased_, Compare::Less, -99'990));
}

TEST(RouteThreshold, FewerThanAMillionLiveRowsBuildNoBaseRoute) {
  std::vector<std::int64_t> values(kMinRouteRows);
  for (std::uint64_t r = 0; r < values.size(); ++r)
    values[r] = static_cast<std::int64_t>((r * 2654435761u) % 1'000'003);
  const auto atLimit = test::signedState(values);
  EXPECT_NE(buildBaseRoute(*atLimit, 0), nullptr);
  // Erasing a single row is enough to fall below the limit, since live rows are counted and not
  // the column's length.
  const auto below = test::signedState(values, {17});
  EXPECT_EQ(buildBaseRoute(*below, 0), nullptr);
  FilterReport report;
  const std::int64_t value = values[500];
  const auto rows = runFilter(*below, 0, Compare::Equal, value, uncachedWithWorkers(1), &report);
  EXPECT_EQ(report.path, FilterPath::Scan);
  EXPECT_FALSE(routesWorthwhile(*below, *getDerivedColumn(*below, 0), 0));
  EXPECT_EQ(rows, test::bruteForce(values, {17}, Compare::Equal, value));
}

TEST(RecentRoute, LeavesOutErasedAndUnknownRows) {
  const auto state = test::signedState({5, 6, 5, 7, 5}, {2});
  // Row 2 is erased and row 9 lies past the five rows, so both are dropped. Row 3 is live but was
  // not asked for and must not appear either.
  const auto route = buildRecentRoute(*state, 0, {0, 1, 2, 4, 9});
  ASSERT_NE(route, nullptr);
  std::set<std::uint32_t> rows;
  for (const auto& [bucket, row] : route->pairs)
    rows.insert(row);
  EXPECT_EQ(rows, (std::set<std::uint32_t>{0, 1, 4}));
  const auto run = route->lookup(5);
  // Rows 0, 2 and 4 hold 5, but the erased row 2 is missing; the other two come back in row order.
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].second, 0u);
  EXPECT_EQ(run[1].second, 4u);
  EXPECT_TRUE(route->lookup(8).empty());
}

// A small commit keeps the base route and covers exactly its new rows with the recent-rows
// route, built by the commit itself.
TEST(RecentRoute, SmallCommitSharesTheBaseRouteAndCoversTheNewRows) {
  kv::test::TempDir dir;
  std::vector<std::int64_t> values(kMinRouteRows + 4096);
  for (std::uint64_t r = 0; r < values.size(); ++r)
    values[r] = static_cast<std::int64_t>((r * 2654435761u) % 500'009);
  test::writeDatabase(dir / "r.kdb", *test::signedState(values));
  Database db = open(dir / "r.kdb", {}, 8'388'608);
  const Snapshot before = db.snapshot();
  FilterReport report;
  const std::int64_t present = values[1234];
  // Run for its side effect: the base route has to exist before the commit, or there would be
  // nothing for the new state to share.
  runFilter(*before.state(), 0, Compare::Equal, present, uncachedWithWorkers(1), &report);
  ASSERT_EQ(report.path, FilterPath::Route);
  const auto previous = getDerivedColumn(*before.state(), 0);

  // Mixes a value already in the base rows, added twice, with -1, which no base row holds because
  // those values are all non-negative.
  const std::vector<std::int64_t> added = {present, -1, present};
  {
    Transaction tx = db.begin();
    for (std::int64_t v : added)
      tx.append({v});
    tx.commit();
  }
  const Snapshot after = db.snapshot();
  const auto column = getDerivedColumn(*after.state(), 0);
  // Checked before any filter runs on the new snapshot, so the routes can only have been prepared
  // by the commit.
  ASSERT_TRUE(column->routesReady.load());
  // Compares pointers: the new column must share the old route object, not hold an equal copy.
  EXPECT_EQ(column->baseRoute, previous->baseRoute);
  ASSERT_NE(column->recentRoute, nullptr);
  const std::uint64_t first = values.size();
  EXPECT_EQ(column->pendingRows, (std::vector<std::uint64_t>{first, first + 1, first + 2}));
  std::set<std::uint32_t> covered;
  for (const auto& [bucket, row] : column->recentRoute->pairs)
    covered.insert(row);
  EXPECT_EQ(covered, (std::set<std::uint32_t>{static_cast<std::uint32_t>(first),
                                              static_cast<std::uint32_t>(first + 1),
                                              static_cast<std::uint32_t>(first + 2)}));

  // Extends the expected data so that the brute-force search also covers the committed rows.
  values.insert(values.end(), added.begin(), added.end());
  // The first value needs matches from both routes, -1 only from the recent one, and the third
  // comes from a base row.
  for (std::int64_t value : {present, std::int64_t{-1}, values[77]}) {
    SCOPED_TRACE(value);
    const auto rows =
        runFilter(*after.state(), 0, Compare::Equal, value, uncachedWithWorkers(1), &report);
    EXPECT_EQ(report.path, FilterPath::Route);
    EXPECT_EQ(rows, test::bruteForce(values, {}, Compare::Equal, value));
  }
}

}  // namespace
}  // namespace kalvdb::detail
