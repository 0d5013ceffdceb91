// Derived column metadata: one shared column per state, summaries kept and carried over.
#include "kalvdb/exec/derived_column.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "kalvdb/database.h"
#include "kalvdb/internal/state.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb::detail {
namespace {

using test::thrownMessage;

TEST(DerivedColumn, MissingMetadataIsALogicError) {
  State state;
  state.columns = {{"v", ColumnType::Int64}};
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { getDerivedColumn(state, 0); }),
            "missing V3 derived metadata authority");
  // Metadata for no chunks and one column: column 0 can be had, while column 1 fails with the same
  // message as missing metadata.
  state.derived = makeFreshMetadata(0, 1);
  EXPECT_NO_THROW(getDerivedColumn(state, 0));
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { getDerivedColumn(state, 1); }),
            "missing V3 derived metadata authority");
}

TEST(DerivedColumn, ConcurrentCallersShareOneColumn) {
  State state;
  state.columns = {{"v", ColumnType::Int64}};
  state.derived = makeFreshMetadata(0, 1);
  std::shared_ptr<DerivedColumn> a;
  std::shared_ptr<DerivedColumn> b;
  // Both threads may find the column not yet created. Each writes its own pointer, and the joins
  // make both safe to compare.
  std::thread first([&] { a = getDerivedColumn(state, 0); });
  std::thread second([&] { b = getDerivedColumn(state, 0); });
  first.join();
  second.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, getDerivedColumn(state, 0));
}

TEST(DerivedColumn, SummaryOutsideTheCoveredChunksNeverDropsAChunk) {
  State state;
  state.columns = {{"v", ColumnType::Int64}};
  state.chunks.push_back(makeEmptyChunk(state.columns));
  state.derived = makeFreshMetadata(0, 1);  // covers no chunk
  DerivedColumn& column = *getDerivedColumn(state, 0);
  // Chunk 0 exists but the metadata does not cover it, and chunk 7 does not exist at all. Both get
  // the full range, which can rule out no value, so a filter still has to scan the chunk.
  EXPECT_EQ(chunkSummary(state, column, 0, 0), kFullRangeSummary);
  EXPECT_EQ(chunkSummary(state, column, 7, 0), kFullRangeSummary);
}

TEST(DerivedColumn, CommitCarriesSummariesOfUntouchedChunksOver) {
  kv::test::TempDir dir;
  Database db = open(dir / "t.kdb", {{"i", ColumnType::Int64}}, 1 << 20);
  {
    Transaction tx = db.begin();
    // Fills chunks 0 to 2 and puts 10 rows, ids 12288 to 12297, in chunk 3, leaving it room for
    // the next commit's row.
    for (std::int64_t r = 0; r < 3 * 4096 + 10; ++r)
      tx.append({r});
    tx.commit();
  }
  const Snapshot before = db.snapshot();
  EXPECT_TRUE(before.filter(0, Compare::Equal, std::int64_t{-1}).empty());  // builds summaries
  {
    Transaction tx = db.begin();
    tx.append({std::int64_t{-1}});  // lands in chunk 3
    tx.commit();
  }
  const Snapshot after = db.snapshot();
  ASSERT_EQ(after.state()->derived->touchedChunks, std::vector<std::uint64_t>{3});
  const auto previous = getDerivedColumn(*before.state(), 0);
  const auto column = getDerivedColumn(*after.state(), 0);
  for (std::uint64_t chunk = 0; chunk < 3; ++chunk) {
    // Nothing has filtered the new snapshot yet, so a ready summary here can only have been
    // carried over by the commit.
    EXPECT_TRUE(column->chunks[chunk].summaryReady.load());
    EXPECT_EQ(column->chunks[chunk].summary, previous->chunks[chunk].summary);
  }
  // Must be checked before the filter below, which builds this summary. Had the old one been kept,
  // its range of 12288 to 12297 would exclude -1 and the filter would miss row 12298.
  EXPECT_FALSE(column->chunks[3].summaryReady.load());
  // The touched chunk's summary is rebuilt on use and sees the new row.
  EXPECT_EQ(after.filter(0, Compare::Equal, std::int64_t{-1}),
            std::vector<std::uint64_t>{3 * 4096 + 10});
  EXPECT_TRUE(column->chunks[3].summaryReady.load());
  EXPECT_EQ(column->chunks[3].summary, computeChunkSummary(*after.state()->chunks[3], 0));
}

}  // namespace
}  // namespace kalvdb::detail
