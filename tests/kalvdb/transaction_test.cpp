// Transactions: the single writer, appends, commit durability and the metadata chain.
#include "kalvdb/transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "kalvdb/database.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/storage/checkpoint.h"
#include "tests/kalvdb/kalvdb_test_support.h"
#include "tests/support/temp_dir.h"

namespace kalvdb {
namespace {

using kalvdb::test::kCache;
using test::thrownMessage;

// Drives a two-column database through begin, append and commit and checks what each step leaves
// in memory and on disk. Appended rows stay private to the transaction until commit publishes a
// new state; snapshots taken before that keep the old one. A small commit goes to the journal file
// next to the database, while a large one writes a checkpoint and removes the journal, so many
// tests tell the two apart by whether that file exists. In the fixture, path is built from dir and
// db from path, so the members must stay in this order.
struct TransactionFixture {
  kv::test::TempDir dir;
  std::filesystem::path path = dir / "t.kdb";
  Database db = open(path, {{"i", ColumnType::Int64}, {"u", ColumnType::UInt64}}, kCache);

  std::shared_ptr<const detail::State> published() const { return db.core()->load(); }
};

// The argument types choose the alternatives of Value, signed first and unsigned second, which
// must match the fixture's columns because append does not convert.
std::vector<Value> row(std::int64_t i, std::uint64_t u) {
  return {i, u};
}

TEST(Transaction, OnlyOneAtATimeAlsoOnTheSameThread) {
  TransactionFixture f;
  // Held in an optional so that the test can destroy the handle at a chosen point, separately from
  // committing it.
  std::optional<Transaction> first = f.db.begin();
  EXPECT_EQ(thrownMessage<std::runtime_error>([&] { f.db.begin(); }),
            "another transaction is active");
  std::string fromOtherThread;
  // Joined at once, so the string is complete before it is read and the first transaction is still
  // open while the other thread tries.
  std::thread([&] {
    fromOtherThread = thrownMessage<std::runtime_error>([&] { f.db.begin(); });
  }).join();
  EXPECT_EQ(fromOtherThread, "another transaction is active");
  first->commit();
  EXPECT_NO_THROW(f.db.begin());  // committed: the writer lock is free, the handle still lives
  // By now commit has given up the lock and another transaction has come and gone. Destroying the
  // old handle must not disturb the next begin.
  first.reset();
  EXPECT_NO_THROW(f.db.begin());
}

// A chunk holds 4096 rows, so 4097 rows fill one and start a second. Row 4096 is the first row of
// chunk 1, and reading it by id crosses that boundary. append returns the id at once, before the
// commit.
TEST(Transaction, RowIdsAndChunks) {
  TransactionFixture f;
  Transaction tx = f.db.begin();
  for (std::uint64_t r = 0; r < 4097; ++r) {
    ASSERT_EQ(tx.append(row(static_cast<std::int64_t>(r), r)), r);
  }
  tx.commit();
  const auto state = f.published();
  ASSERT_EQ(state->chunks.size(), 2u);
  EXPECT_EQ(state->chunks[0]->live.size(), 4096u);
  EXPECT_EQ(state->chunks[1]->live.size(), 1u);
  EXPECT_EQ(std::get<std::uint64_t>(f.db.snapshot().get(4096, 1)), 4096u);
}

TEST(Transaction, RejectedRowsChangeNothing) {
  TransactionFixture f;
  Transaction tx = f.db.begin();
  tx.append(row(1, 1));
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] {
              tx.append({std::int64_t{1}, std::uint64_t{2}, std::uint64_t{3}});
            }),
            "row width mismatch");
  // The value 1 would fit the signed column, but it is passed as unsigned, and the type alone is
  // enough to refuse it.
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] {
              tx.append({std::uint64_t{1}, std::uint64_t{2}});
            }),
            "column type mismatch");
  EXPECT_EQ(thrownMessage<std::invalid_argument>([&] {
              tx.append({std::int64_t{1}, 2.0});
            }),
            "column type mismatch");
  // Getting id 1 here shows that none of the three refused rows used up an id or left a partial
  // row.
  EXPECT_EQ(tx.append(row(2, 2)), 1u);
  tx.commit();
  EXPECT_EQ(f.db.snapshot().rowCount(), 2u);
}

TEST(Transaction, ClosedAfterCommitAndWhenEmpty) {
  TransactionFixture f;
  Transaction tx = f.db.begin();
  tx.commit();
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { tx.append(row(1, 1)); }),
            "transaction is closed");
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { tx.commit(); }), "transaction is closed");
  Transaction moved = f.db.begin();
  // Moving hands the open transaction to the target and leaves the source closed, so using the
  // source afterwards gives a defined error.
  Transaction target = std::move(moved);
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { moved.commit(); }), "transaction is closed");
  Transaction empty;
  EXPECT_EQ(thrownMessage<std::logic_error>([&] { empty.append(row(1, 1)); }),
            "transaction is closed");
}

TEST(Transaction, CommitWithoutRowsRaisesTheGenerationDurably) {
  TransactionFixture f;
  Transaction tx = f.db.begin();
  tx.commit();
  EXPECT_EQ(f.published()->generation, 1u);
  // Even without rows the commit writes a journal record, and this is the size of the whole file.
  EXPECT_EQ(std::filesystem::file_size(f.dir / "t.kdb.journal"), 64u);
  // Both handles are dropped before the file is opened again, so the generation read below comes
  // from the disk and not from shared memory.
  f.db = Database();
  tx = Transaction();
  EXPECT_EQ(open(f.path, {}, kCache).core()->load()->generation, 1u);
}

TEST(Transaction, SnapshotsKeepTheirState) {
  TransactionFixture f;
  Transaction first = f.db.begin();
  first.append(row(-1, 1));
  first.commit();
  const Snapshot before = f.db.snapshot();
  Transaction second = f.db.begin();
  second.append(row(-2, 2));
  // Taken while a row is appended but not committed, so it must still count one row.
  const Snapshot during = f.db.snapshot();
  second.commit();
  const Snapshot after = f.db.snapshot();
  EXPECT_EQ(before.rowCount(), 1u);
  EXPECT_EQ(during.rowCount(), 1u);
  EXPECT_EQ(after.rowCount(), 2u);
  // Id 1 exists only in the later state. The older snapshot reports it as missing instead of
  // looking at the newest rows.
  EXPECT_EQ(thrownMessage<std::out_of_range>([&] { before.get(1, 0); }), "missing or deleted row");
  EXPECT_EQ(std::get<std::int64_t>(after.get(1, 0)), -2);
  // The committed chunk was copied, not written in place.
  EXPECT_NE(before.state()->chunks[0], after.state()->chunks[0]);
  EXPECT_EQ(before.state()->chunks[0]->live.size(), 1u);
}

TEST(Transaction, DestroyedWithoutCommitLeavesEverythingAsItWas) {
  TransactionFixture f;
  Transaction first = f.db.begin();
  first.append(row(1, 1));
  first.commit();
  const auto checkpoint = test::readFileBytes(f.path);
  const auto journal = test::readFileBytes(f.dir / "t.kdb.journal");
  {
    // The inner block ends the transaction's life, so its destructor has run before the files are
    // compared and the lock is tried.
    Transaction abandoned = f.db.begin();
    abandoned.append(row(2, 2));
  }
  EXPECT_EQ(f.db.snapshot().rowCount(), 1u);
  EXPECT_EQ(test::readFileBytes(f.path), checkpoint);
  EXPECT_EQ(test::readFileBytes(f.dir / "t.kdb.journal"), journal);
  EXPECT_NO_THROW(f.db.begin());
}

TEST(Transaction, LargeTransactionsFallBackToFreshMetadataAndACheckpoint) {
  TransactionFixture f;
  {
    // This small commit creates the journal first. Without it, the missing journal at the end
    // would not show that the checkpoint removed it.
    Transaction small = f.db.begin();
    small.append(row(0, 0));
    small.commit();
  }
  ASSERT_TRUE(std::filesystem::exists(f.dir / "t.kdb.journal"));
  Transaction tx = f.db.begin();
  // By the estimate given in the next test, two columns cost 16 + 8 × 2 = 32 bytes a row, about
  // 3.2 MB in all. That is far below 16 MiB, so the number of rows is what forces the checkpoint
  // here.
  for (std::uint64_t r = 0; r < 100'001; ++r)
    tx.append(row(1, r));
  tx.commit();
  const auto state = f.published();
  EXPECT_EQ(state->derived->depth, 0);
  EXPECT_FALSE(state->derived->parent);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "t.kdb.journal"));
  // The small commit was generation 1 and this one is 2. With the journal gone, the checkpoint
  // alone has to carry both.
  EXPECT_EQ(readCheckpoint(f.path, kCache)->generation, 2u);
}

TEST(Transaction, MutationBytesBeyondSixteenMebibytesWriteACheckpoint) {
  kv::test::TempDir dir;
  // 1024 columns: each append is estimated at 16 + 8 × 1024 = 8,208 bytes, so 2,044 rows stay
  // within 16 MiB and the 2,045th passes it.
  std::vector<ColumnSpec> columns = test::u64Columns(1024);
  Database db = open(dir / "t.kdb", columns, kCache);
  const std::vector<Value> wide(1024, Value(std::uint64_t{5}));
  {
    Transaction tx = db.begin();
    // 2,044 × 8,208 is 16,777,152 bytes, 64 below 16 MiB (16,777,216). One more row makes
    // 16,785,360 and passes it.
    for (int r = 0; r < 2044; ++r)
      tx.append(wide);
    tx.commit();
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "t.kdb.journal"));
  Transaction tx = db.begin();
  for (int r = 0; r < 2045; ++r)
    tx.append(wide);
  tx.commit();
  EXPECT_FALSE(std::filesystem::exists(dir / "t.kdb.journal"));
  // The checkpoint holds the whole table, 2,044 journaled rows plus 2,045 new ones, and not just
  // the last transaction.
  EXPECT_EQ(readCheckpoint(dir / "t.kdb", kCache)->rowCount, 4089u);
}

TEST(Transaction, SmallCommitsChainMetadataUpToDepthEight) {
  TransactionFixture f;
  for (int depth = 1; depth <= 9; ++depth) {
    SCOPED_TRACE(depth);
    Transaction tx = f.db.begin();
    tx.append(row(depth, 0));
    // Read before the commit, because the commit replaces the published metadata and this pointer
    // is what the new parent is compared with.
    const auto previous = f.published()->derived;
    tx.commit();
    const auto metadata = f.published()->derived;
    if (depth <= 8) {
      EXPECT_EQ(metadata->depth, depth);
      EXPECT_EQ(metadata->parent, previous);
      EXPECT_EQ(metadata->touchedChunks, std::vector<std::uint64_t>{0});
      // Only the rows of this commit are listed, not those of its ancestors: the commit at depth 3
      // touches row 2 alone.
      EXPECT_EQ(metadata->touchedRows, std::vector<std::uint64_t>{std::uint64_t(depth - 1)});
    } else {
      // The ninth commit would pass depth 8, so it starts again at depth 0 without a parent, which
      // keeps the chain short.
      EXPECT_EQ(metadata->depth, 0);
      EXPECT_FALSE(metadata->parent);
      EXPECT_TRUE(metadata->touchedRows.empty());
    }
  }
}

TEST(Transaction, CommitOverTheCarryOverLimitStartsFreshMetadata) {
  TransactionFixture f;
  // 150 rows: the limit is max(150 / 100, 1) = 1, so two appended rows are too many.
  Transaction tx = f.db.begin();
  // 148 rows here and two more below make the 150 of the example. The limit is taken from the row
  // count after the append.
  for (int r = 0; r < 148; ++r)
    tx.append(row(r, 0));
  tx.commit();
  Transaction two = f.db.begin();
  two.append(row(1, 1));
  two.append(row(2, 2));
  two.commit();
  EXPECT_EQ(f.published()->derived->depth, 0);
  // With 151 rows the limit is still 1, so a single row is carried over and the chain begins again
  // at depth 1.
  Transaction one = f.db.begin();
  one.append(row(3, 3));
  one.commit();
  EXPECT_EQ(f.published()->derived->depth, 1);
}

TEST(Transaction, FailedCommitStaysOpenAndPublishesNothing) {
  TransactionFixture f;
  Transaction tx = f.db.begin();
  tx.append(row(7, 7));
  // A folder where the journal belongs makes the journal append fail.
  std::filesystem::create_directory(f.dir / "t.kdb.journal");
  const std::string message = thrownMessage<std::system_error>([&] { tx.commit(); });
  EXPECT_TRUE(test::startsWith(message, "open journal")) << message;
  EXPECT_EQ(f.published()->generation, 0u);
  EXPECT_EQ(f.db.snapshot().rowCount(), 0u);
  // The failed transaction still holds the writer lock, so nobody else can write until it is
  // committed or destroyed.
  EXPECT_EQ(thrownMessage<std::runtime_error>([&] { f.db.begin(); }),
            "another transaction is active");
  std::filesystem::remove(f.dir / "t.kdb.journal");
  // The same transaction is committed again with the row it kept. The generation becomes 1 and not
  // 2, so the failed attempt used none up.
  tx.commit();
  EXPECT_EQ(f.published()->generation, 1u);
  EXPECT_EQ(f.db.snapshot().rowCount(), 1u);
}

// When a failed append left bytes in the journal that could not be cut off, the next commit
// replaces the journal by a checkpoint instead of appending behind the fragment.
TEST(Transaction, UncutJournalFragmentMakesTheNextCommitACheckpoint) {
  TransactionFixture f;
  {
    Transaction tx = f.db.begin();
    tx.append(row(1, 1));
    tx.commit();
  }
  // Set by hand to stand for an append whose remains could not be cut off. The commit before it is
  // needed so that there is a journal to replace.
  f.db.core()->journalNeedsCheckpoint = true;
  Transaction tx = f.db.begin();
  tx.append(row(2, 2));
  tx.commit();
  EXPECT_FALSE(std::filesystem::exists(f.dir / "t.kdb.journal"));
  // The checkpoint must clear the flag. If it stayed set, the third commit would write a
  // checkpoint too and no journal would appear.
  EXPECT_FALSE(f.db.core()->journalNeedsCheckpoint);
  EXPECT_EQ(readCheckpoint(f.path, kCache)->rowCount, 2u);
  Transaction next = f.db.begin();
  next.append(row(3, 3));
  next.commit();
  EXPECT_TRUE(std::filesystem::exists(f.dir / "t.kdb.journal"));  // journaling again
}

TEST(Transaction, ReadersRunWhileCommitsArePublished) {
  TransactionFixture f;
  std::atomic<bool> done{false};
  std::atomic<int> checks{0};
  const auto reader = [&] {
    while (!done) {
      // The filter and the row count both use this one snapshot, so they agree however many
      // commits are published in between. Ids stay below 200, so the bound of a million lets every
      // row through.
      const Snapshot s = f.db.snapshot();
      // Every committed row has u equal to its id, so the ids below the row count match.
      const auto ids = s.filter(1, Compare::Less, std::uint64_t{1'000'000});
      // A failed ASSERT returns from the lambda, which ends only this reader. The writer and the
      // other thread go on.
      ASSERT_EQ(ids.size(), s.rowCount());
      for (std::uint64_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ids[i], i);
      ++checks;
    }
  };
  std::thread first(reader);
  std::thread second(reader);
  for (std::uint64_t r = 0; r < 200; ++r) {
    Transaction tx = f.db.begin();
    tx.append(row(static_cast<std::int64_t>(r), r));
    tx.commit();
  }
  // Must come before the joins, since the readers loop until they see it and would otherwise never
  // return.
  done = true;
  first.join();
  second.join();
  EXPECT_GT(checks.load(), 0);
  EXPECT_EQ(f.db.snapshot().rowCount(), 200u);
}

}  // namespace
}  // namespace kalvdb
