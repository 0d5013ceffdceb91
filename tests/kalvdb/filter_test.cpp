// Snapshot reads and the filter: validation, comparisons per type, pruning and worker counts.
#include "kalvdb/snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "kalvdb/database.h"
#include "kalvdb/exec/derived_column.h"
#include "kalvdb/exec/order_key.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb {
namespace {

using kalvdb::test::kCache;
using test::thrownMessage;
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinI64 = std::numeric_limits<std::int64_t>::min();

// Tests that repeat one query under different options pass this, so that a result kept from an
// earlier call cannot stand in for a fresh run.
QueryOptions noCache() {
  QueryOptions options;
  options.useCache = false;
  return options;
}

TEST(Filter, ValidationOrder) {
  kv::test::TempDir dir;
  Database db = open(dir / "t.kdb", {{"i", ColumnType::Int64}}, kCache);
  const Snapshot s = db.snapshot();
  // badCompare stays wrong in all three calls while the other arguments are put right one at a
  // time, so the message shows which check runs first: column 1 does not exist, then 1.0 is a
  // double for an Int64 column, then the comparison is what is left to reject.
  const auto badCompare = static_cast<Compare>(3);
  EXPECT_EQ(thrownMessage<std::out_of_range>([&] { s.filter(1, badCompare, 1.0); }),
            "invalid vector subscript");
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { s.filter(0, badCompare, 1.0); }),
            "column type mismatch");
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { s.filter(0, badCompare, std::int64_t{1}); }),
            "invalid comparison");
}

TEST(Filter, GetChecksRowsAndColumns) {
  kv::test::TempDir dir;
  Database db = open(dir / "t.kdb", {{"i", ColumnType::Int64}}, kCache);
  Transaction tx = db.begin();
  tx.append({std::int64_t{-4}});
  tx.commit();
  const Snapshot s = db.snapshot();
  EXPECT_EQ(std::get<std::int64_t>(s.get(0, 0)), -4);
  EXPECT_EQ(thrownMessage<std::out_of_range>([&] { s.get(1, 0); }), "missing or deleted row");
  EXPECT_EQ(thrownMessage<std::out_of_range>([&] { s.get(0, 1); }), "invalid vector subscript");
}

// Rows over two full chunks and a partial one, with values chosen so that every comparison
// has matches in some chunks and none in others.
struct NumberFixture {
  // dir stands before db because db's initializer uses it, and because members are destroyed in
  // reverse order, which closes the database before the directory object goes.
  kv::test::TempDir dir;
  Database db = open(
      dir / "t.kdb",
      {{"i", ColumnType::Int64}, {"u", ColumnType::UInt64}, {"d", ColumnType::Double}}, kCache);
  // The three vectors mirror the stored cells and are indexed by row id, so expected() can work
  // out answers without asking the database.
  std::vector<std::int64_t> ints;
  std::vector<std::uint64_t> uints;
  std::vector<double> doubles;

  NumberFixture() {
    std::mt19937_64 random(7);
    Transaction tx = db.begin();
    for (std::uint64_t r = 0; r < 2 * 4096 + 1000; ++r) {
      const std::int64_t chunk = static_cast<std::int64_t>(r >> 12);
      // Each chunk gets its own narrow band: -500..-401 in chunk 0, 500..599 in chunk 1 and
      // 1500..1599 in chunk 2. Greater than 540 therefore misses chunk 0, splits chunk 1 and takes
      // all of chunk 2.
      const std::int64_t i = chunk * 1000 - 500 + static_cast<std::int64_t>(random() % 100);
      // Row 5 holds the largest unsigned value and the other rows hold 0..49, so Greater 48 must
      // find the 49s and row 5.
      const std::uint64_t u = r == 5 ? ~std::uint64_t{0} : random() % 50;
      const double specials[] = {std::nan(""), -0.0, 0.0, -1.0, 2.5};
      // Every seventh row takes a special value in turn: row 0 is NaN, row 7 is -0.0, row 14 is
      // 0.0, row 35 is NaN again. The other cells are i / 8, which stays at least 50 away from
      // zero, so zeros and 2.5 come from the specials alone.
      const double d = r % 7 == 0 ? specials[(r / 7) % 5] : static_cast<double>(i) / 8;
      tx.append({i, u, d});
      ints.push_back(i);
      uints.push_back(u);
      doubles.push_back(d);
    }
    tx.commit();
  }

  // A plain scan in row order, which is why the ids come out ascending. The built-in operators
  // supply the floating-point rules: NaN matches nothing and -0.0 equals 0.0. A compare that is
  // neither Equal nor Greater counts as Less.
  template <typename T>
  static std::vector<std::uint64_t> expected(const std::vector<T>& cells, Compare compare, T v) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t r = 0; r < cells.size(); ++r) {
      const bool hit = compare == Compare::Equal     ? cells[r] == v
                       : compare == Compare::Greater ? cells[r] > v
                                                     : cells[r] < v;
      if (hit) ids.push_back(r);
    }
    return ids;
  }
};

TEST(Filter, EveryPathAndWorkerCountGivesTheSameAscendingIds) {
  NumberFixture f;
  const Snapshot s = f.db.snapshot();
  std::vector<QueryOptions> modes;
  for (std::int32_t mode : {0, 1, 2, 7}) {
    // With 9192 rows there are three chunks, so these counts cover zero, fewer workers than
    // chunks, as many, and far more.
    for (std::uint32_t workers : {0u, 1u, 2u, 3u, 64u}) {
      QueryOptions options = noCache();
      options.executionMode = mode;
      options.workerCount = workers;
      modes.push_back(options);
    }
  }
  struct Query {
    std::uint64_t column;
    Compare compare;
    Value value;
  };
  // The literals are typed explicitly because the type held by a Value must match the column's
  // type, or filter throws. Equal 12345 lies outside all the bands and must return an empty list.
  const Query queries[] = {
      {0, Compare::Equal, std::int64_t{-450}},
      {0, Compare::Greater, std::int64_t{540}},
      {0, Compare::Less, std::int64_t{-420}},
      {0, Compare::Equal, std::int64_t{12345}},
      {1, Compare::Equal, std::uint64_t{7}},
      {1, Compare::Greater, std::uint64_t{48}},
      {1, Compare::Less, std::uint64_t{2}},
      {2, Compare::Less, -1.0},
      {2, Compare::Greater, 2.5},
      {2, Compare::Equal, 2.5},
  };
  for (const Query& q : queries) {
    std::vector<std::uint64_t> want;
    // The variant index equals the column index in this fixture: 0 is signed, 1 unsigned, 2
    // double. A query that paired them wrongly would make std::get throw.
    if (q.column == 0) want = f.expected(f.ints, q.compare, std::get<0>(q.value));
    if (q.column == 1) want = f.expected(f.uints, q.compare, std::get<1>(q.value));
    if (q.column == 2) want = f.expected(f.doubles, q.compare, std::get<2>(q.value));
    for (const QueryOptions& options : modes) {
      SCOPED_TRACE(testing::Message()
                   << "column " << q.column << " compare " << static_cast<int>(q.compare)
                   << " mode " << options.executionMode << " workers " << options.workerCount);
      EXPECT_EQ(s.filter(q.column, q.compare, q.value, options), want);
    }
  }
}

TEST(Filter, DoubleZerosAndNaN) {
  NumberFixture f;
  const Snapshot s = f.db.snapshot();
  const std::vector<std::uint64_t> positive = s.filter(2, Compare::Equal, 0.0, noCache());
  const std::vector<std::uint64_t> negative = s.filter(2, Compare::Equal, -0.0, noCache());
  // Without this check two empty results would also compare equal and the test would prove
  // nothing. The two zeros have different bit patterns, so a bitwise comparison would separate
  // them.
  EXPECT_FALSE(positive.empty());
  EXPECT_EQ(positive, negative);
  for (std::uint64_t r : positive)
    EXPECT_EQ(std::get<double>(s.get(r, 2)), 0.0);
  for (Compare compare : {Compare::Equal, Compare::Greater, Compare::Less}) {
    EXPECT_TRUE(s.filter(2, compare, std::nan(""), noCache()).empty());
  }
  // NaN cells are never returned, whatever the comparison.
  const auto below = s.filter(2, Compare::Less, std::numeric_limits<double>::infinity());
  const auto above = s.filter(2, Compare::Greater, -std::numeric_limits<double>::infinity());
  for (std::uint64_t r : below)
    EXPECT_FALSE(std::isnan(f.doubles[r]));
  EXPECT_EQ(below, above);
  // The fixture holds no infinities, so both queries must return all rows but the NaN ones: 1314
  // special rows contain 263 NaNs, which leaves 8929 of 9192.
  EXPECT_EQ(below.size(),
            static_cast<std::size_t>(std::count_if(f.doubles.begin(), f.doubles.end(),
                                                   [](double d) { return !std::isnan(d); })));
}

TEST(Filter, ExtremesAndPruning) {
  NumberFixture f;
  const Snapshot s = f.db.snapshot();
  // Both comparisons are strict, so nothing lies beyond the type's limits. Rewriting > v as >= v +
  // 1 would overflow here.
  EXPECT_TRUE(s.filter(0, Compare::Greater, kMaxI64, noCache()).empty());
  EXPECT_TRUE(s.filter(0, Compare::Less, kMinI64, noCache()).empty());
  EXPECT_EQ(s.filter(1, Compare::Equal, ~std::uint64_t{0}, noCache()),
            std::vector<std::uint64_t>{5});
  // A value below every chunk's minimum: every chunk is dropped by its summary.
  EXPECT_TRUE(s.filter(0, Compare::Equal, std::int64_t{-100000}, noCache()).empty());
  // The filters above ran on column 0 of this same state, so its summaries should be filled in by
  // now. The ready flag is checked before the summary is compared with one computed afresh from
  // the chunk.
  const auto derived = detail::getDerivedColumn(*s.state(), 0);
  for (std::uint64_t chunk = 0; chunk < 3; ++chunk) {
    EXPECT_TRUE(derived->chunks[chunk].summaryReady.load());
    EXPECT_EQ(derived->chunks[chunk].summary,
              detail::computeChunkSummary(*s.state()->chunks[chunk], 0));
  }
}

TEST(Filter, ErasedRowsAreNeverReturned) {
  kv::test::TempDir dir;
  detail::State state;
  state.columns = {{"i", ColumnType::Int64}};
  auto chunk = detail::makeEmptyChunk(state.columns);
  // Rows alternate 0 and 1 and every third row is dead, which makes 44 dead rows from 0 to 129. Of
  // the 65 odd rows 22 are multiples of 3, leaving 43 hits. Dead rows such as 3 still store a 1,
  // so the live flag alone keeps them out.
  for (std::int64_t r = 0; r < 130; ++r) {
    std::get<0>(chunk->values[0]).push_back(r % 2);
    chunk->live.push_back(r % 3 == 0 ? 0 : 1);
  }
  state.chunks.push_back(chunk);
  state.rowCount = 130;
  state.liveCount = 130 - 44;
  detail::attachFreshDerivedData(state, kCache);
  const Snapshot s(std::make_shared<const detail::State>(state));
  for (std::int32_t mode : {1, 2, 7}) {
    QueryOptions options = noCache();
    options.executionMode = mode;
    const auto ids = s.filter(0, Compare::Equal, std::int64_t{1}, options);
    EXPECT_EQ(ids.size(), 43u);
    for (std::uint64_t r : ids)
      EXPECT_TRUE(r % 2 == 1 && r % 3 != 0) << r;
  }
}

TEST(OrderKey, OrderMatchesTheColumnTypes) {
  EXPECT_LT(detail::orderKeyI64(kMinI64), detail::orderKeyI64(-1));
  // A plain cast to unsigned would fail here, because -1 would become the largest value.
  EXPECT_LT(detail::orderKeyI64(-1), detail::orderKeyI64(0));
  EXPECT_LT(detail::orderKeyI64(0), detail::orderKeyI64(kMaxI64));
  const double ordered[] = {
      -std::numeric_limits<double>::infinity(), -1e300, -1.0, -1e-300, 0.0, 1e-300, 1.0,
      std::numeric_limits<double>::infinity()};
  // Comparing neighbours is enough, since a strict order carries over from pair to pair.
  for (std::size_t i = 1; i < std::size(ordered); ++i) {
    EXPECT_LT(*detail::orderKeyDouble(ordered[i - 1]), *detail::orderKeyDouble(ordered[i]));
  }
  EXPECT_EQ(detail::orderKeyDouble(-0.0), detail::orderKeyDouble(0.0));
  // Zero sits at the midpoint of the unsigned range, leaving room for negative keys below it and
  // positive ones above.
  EXPECT_EQ(*detail::orderKeyDouble(0.0), std::uint64_t{1} << 63);
  EXPECT_FALSE(detail::orderKeyDouble(std::nan("")));
}

TEST(ChunkSummary, CoversLiveNonNaNCells) {
  const std::vector<ColumnSpec> columns{{"d", ColumnType::Double}};
  auto chunk = detail::makeEmptyChunk(columns);
  const double cells[] = {std::nan(""), 4.0, -2.0, 100.0};
  const std::uint8_t live[] = {1, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    std::get<2>(chunk->values[0]).push_back(cells[i]);
    chunk->live.push_back(live[i]);
  }
  // The live cells with a key are 4.0 and -2.0. The dead 100.0 would widen the span if it were
  // counted, and span is the distance from the lowest key to the highest, not the highest key
  // itself.
  const detail::ChunkSummary summary = detail::computeChunkSummary(*chunk, 0);
  EXPECT_EQ(summary.present, 1);
  EXPECT_EQ(summary.minKey, *detail::orderKeyDouble(-2.0));
  EXPECT_EQ(summary.span, *detail::orderKeyDouble(4.0) - *detail::orderKeyDouble(-2.0));
  chunk->live = {1, 0, 0, 0};  // only the NaN is live
  EXPECT_EQ(detail::computeChunkSummary(*chunk, 0).present, 0);
}

}  // namespace
}  // namespace kalvdb
